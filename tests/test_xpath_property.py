"""Random queries over random documents, and shapes in which a query computes
values once instead of once per candidate, answered as a plain evaluation
answered them: node for node and in order, xpath_string byte for byte,
failures in type and message."""

import os
import sys

import pytest

import _tarnwick

sys.path.insert(0, os.path.dirname(__file__))
from xpath_cases import PublicEngine, all_cases, answers, fingerprint, read  # noqa: E402

CASES = all_cases()
RECORDED = read()


def test_the_recorded_answers_belong_to_the_cases():
    assert fingerprint(CASES) == RECORDED["fingerprint"], (
        "xpath_generator.py or xpath_cases.py no longer makes the cases whose answers are recorded"
    )
    assert [len(queries) for _, queries in CASES] == [len(a) for a in RECORDED["answers"]]


@pytest.mark.parametrize("number", range(len(CASES)), ids=lambda n: f"document{n}")
def test_answers_are_as_recorded(number):
    text, queries = CASES[number]
    doc = _tarnwick.parse(text)
    for (query, element_ids), expected in zip(queries, RECORDED["answers"][number]):
        assert answers(PublicEngine, doc, query, element_ids) == expected, query
