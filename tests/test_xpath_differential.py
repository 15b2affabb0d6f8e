"""Temporary: the previous and the current XPath front end side by side on
random queries over random documents. Node lists must agree node for node and
in order, xpath_string byte for byte, and failures in type and message."""

import random
import sys
import os

import pytest

import _tarnwick

sys.path.insert(0, os.path.dirname(__file__))
from xpath_generator import random_document, random_query  # noqa: E402

DOCUMENTS = 300
QUERIES_PER_DOCUMENT = 25


def outcome(function, *arguments):
    try:
        return ("value", function(*arguments))
    except Exception as error:  # the failure itself is part of the result
        return ("error", type(error).__name__, str(error))


@pytest.mark.parametrize("seed", range(DOCUMENTS))
def test_previous_and_current_front_end_agree(seed):
    rng = random.Random(seed)
    doc = _tarnwick.parse(random_document(rng))
    elements = _tarnwick._legacy_xpath(doc, "//*")
    for _ in range(QUERIES_PER_DOCUMENT):
        query = random_query(rng)
        for previous, current in (
            (_tarnwick._legacy_xpath, _tarnwick._current_xpath),
            (_tarnwick._legacy_xpath_string, _tarnwick._current_xpath_string),
        ):
            assert outcome(current, doc, query) == outcome(previous, doc, query), query
        for element in rng.sample(elements, min(2, len(elements))):
            assert outcome(_tarnwick._current_element_xpath, doc, element, query) == outcome(
                _tarnwick._legacy_element_xpath, doc, element, query
            ), (element, query)
