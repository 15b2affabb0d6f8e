"""Predicate expressions: how their text is read (precedence, leniency, paths
held as text) and how each kind of expression keeps or drops a candidate."""

import pytest

import _tarnwick


@pytest.fixture(scope="module")
def one():
    """A document whose root is the single candidate of /x[...]."""
    return _tarnwick.parse("<x n='1' e='' s='abc'><a>1</a><b>1</b><c>2</c><d id='d1'><e>5.0</e></d><d id='d2'/></x>")


def holds(doc, predicate):
    return bool(doc.xpath(f"/x[{predicate}]"))


@pytest.mark.parametrize(
    "predicate, expected",
    [
        ("1 + 2 * 3 = 7", True),
        ("(1 + 2) * 3 = 9", True),
        ("(1 + 2 = 3", True),
        ("1 - 2 - 3 = -4", True),
        ("- 2 * 3 = -6", True),
        ("-(1 + 2) = -3", True),
        ("7 mod 3 = 1", True),
        ("7 div 2 = 3.5", True),
        ("1 or 0 and 0", True),
        ("(1 or 0) and 0", False),
        ("0 and 1 or 1", True),
        ("1 or(0)", True),
        ("'x'or'y'", True),
        ("a = b = c", True),  # "= c" is left unread
        ("a == b", True),  # the path a alone
        ("a != c", True),
        ("a <= c", True),
        ("a >= c", False),
        ("a < c", True),
        ("a > c", False),
        ("a </c", True),  # the path a alone
        ("1 +", True),  # 1 + 0 is a number: position 1
        ("2 +", False),
        ("1 -", True),
        ("1--2", True),
        ("1.2.3 = 1.2", True),
        (".5 = 0.5", True),
        ("1. = 1", True),
        ("'it''s' = 'it'", True),
        ("\"it's\" = \"it's\"", True),
        ("'abc", True),
        ("''", False),
        ("", False),  # the number 0
        ("  ", False),
        ("]", False),
        ("$x", False),
        ("*", False),
        ("* = 1", False),
        ("foo(1)", False),
        ("fn:count(a)", False),
        ("count(a)", True),  # one child a: the number 1 keeps the first candidate
        ("count(a) = 2", False),
        ("@n", True),
        ("@e", False),
        ("@missing", False),
        ("@*", True),
        ("@ n", False),  # attribute with an empty name
        ("@n.b", True),  # "@n", then ".b" unread
        ("a", True),
        ("zz", False),
        ("d/e", True),
        ("d/e = 5", True),
        ("d[2]", True),
        ("d/@id = 'd2'", True),
        ("d[@id='d2']/e", False),
        ("d [2]/@id = 'd2'", True),
        ("d/e [1]", True),  # the path d/e, then "[1]" unread
        ("/x/a", True),
        ("/ x / a = 1", True),
        ("//e = 5", True),
        ("/x/d[2][1]", True),  # "/x/d[2]", then "[1]" unread
        (".", True),
        ("..", True),
        ("./zz", True),  # the path ".", "/zz" unread
        ("order", False),
        ("7 modx", False),  # the number 7: position 7
        ("a|zz", True),  # no union inside a predicate: the path a
    ],
    ids=repr,
)
def test_predicate_text(one, predicate, expected):
    assert holds(one, predicate) is expected


def test_minus_inside_a_name_is_part_of_it():
    doc = _tarnwick.parse("<x><a-b>3</a-b><a>5</a><b>1</b></x>")
    assert holds(doc, "a-b = 3")
    assert holds(doc, "a - b = 4")


def test_keyword_operators_need_a_word_boundary():
    doc = _tarnwick.parse("<x><order/><division/><r>7</r><c/></x>")
    assert holds(doc, "order and division")
    assert [e.name for e in doc.xpath("/x/*[7 modx]")] == []
    assert [e.name for e in doc.xpath("/x/*[3 mod 5]")] == ["r"]
    assert [e.name for e in doc.xpath("/x/*[r mod 4 = 3]")] == []  # r is a child of x, not of each *
    assert holds(doc, "r mod 4 = 3")


def test_number_predicates_are_positions():
    doc = _tarnwick.parse("<r><i/><i/><i/></r>")
    count = lambda p: len(doc.xpath(f"i[{p}]"))  # noqa: E731
    assert [count(p) for p in ("1", "3", "4", "2.9", "0", "-1", "0.5", "1 + 1", "0 div 0 - 1")] == [1, 1, 0, 1, 0, 0, 0, 1, 0]


def test_predicates_apply_in_turn_with_fresh_positions():
    doc = _tarnwick.parse("<r><i k='a'/><i/><i k='b'/><i k='c'/></r>")
    assert [e.attr("k") for e in doc.xpath("i[@k][2]")] == ["b"]
    assert [e.attr("k") for e in doc.xpath("i[2][@k]")] == []
    assert [e.attr("k") for e in doc.xpath("i[@k][2][1]")] == ["b"]


def test_paths_in_predicates_start_at_the_candidate():
    doc = _tarnwick.parse("<r><g id='1'><i p='5'/></g><g id='2'><i p='7'/><i p='9'/></g></r>")
    assert [e.attr("id") for e in doc.xpath("g[i/@p = 9]")] == ["2"]
    assert [e.attr("id") for e in doc.xpath("g[i[2]]")] == ["2"]
    assert [e.attr("id") for e in doc.xpath("g[/r/g[2]/i/@p = 5]")] == []
    assert [e.attr("id") for e in doc.xpath("g[/r/g/i/@p = 5]")] == ["1", "2"]
    assert [e.attr("id") for e in doc.xpath("g[i[@p = 7]/../@id = 2]")] == ["2"]
    # A union inside a predicate text, hidden from the parser by quotes.
    assert [e.attr("id") for e in doc.xpath("g[i['['] | zz]")] == ["1", "2"]
