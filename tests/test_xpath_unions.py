"""Unions: split at top-level "|", each branch stripped and run from the same
context, the result in document order without duplicates."""

import pytest

import _tarnwick

DOC = "<r id='r'><b id='b'><a id='a1'/></b><a id='a2'/><c id='c' x='|'/></r>"


@pytest.fixture(scope="module")
def doc():
    return _tarnwick.parse(DOC)


@pytest.mark.parametrize(
    "expr, expected",
    [
        ("//a", ["a2", "a1"]),  # a single path: evaluation order
        ("//a | //a", ["a1", "a2"]),
        ("//a |", ["a1", "a2"]),
        ("|", []),
        (" | ", []),
        ("//c | //a | /r", ["r", "a1", "a2", "c"]),
        ("a | b/a", ["a1", "a2"]),
        ("\n//a", ["r"]),  # not a union: not stripped, so no steps
        ("\n//a |\r\n", ["a1", "a2"]),
        ("//*[@x='|'] | b", ["b", "c"]),
        ('//*[@x="|"]', ["c"]),
        ("//*[@x='|']", ["c"]),
        ("c[@x = '|' ] | a", ["a2", "c"]),
        ("] | a", ["r"]),  # depth below zero: no split; one path of no steps
    ],
    ids=repr,
)
def test_unions(doc, expr, expected):
    assert [e.attr("id") for e in doc.xpath(expr)] == expected


def test_union_removes_duplicates_of_a_single_branch():
    doc = _tarnwick.parse("<r><a/><a/></r>")
    assert [e.name for e in doc.xpath("/r/a/..")] == ["r", "r"]
    assert [e.name for e in doc.xpath("/r/a/.. | /r")] == ["r"]


def test_union_orders_attributes_and_text_by_position():
    doc = _tarnwick.parse("<r><e k='1'>t</e></r>")
    nodes = doc.xpath("e/text() | e/@k | e")
    assert [n.name for n in nodes] == ["e", "k", ""]
    assert nodes[2].text == "t"


def test_union_with_the_xpath_string_query(doc):
    assert doc.xpath_string("//c/@x | //b") == ""
    assert doc.xpath_string("//c/@x | //zz") == "|"
