"""Values in predicates: reading text as numbers, arithmetic, booleans and
the comparison rules (numeric when both sides read as numbers, byte order
otherwise, existential over node lists)."""

import locale

import pytest

import _tarnwick


def holds(predicate, doc="<x/>"):
    return bool(_tarnwick.parse(doc).xpath(f"/x[{predicate}]"))


def number_of(text):
    """What valueToNumber makes of an attribute holding text, seen through
    comparisons: None for NaN."""
    doc = _tarnwick.parse(f"<x v={_quote(text)}/>")
    if doc.xpath("/x[@v + 0 != @v + 0]"):
        return None
    for candidate in (12, 7, 5, 1000, 16, -3, 0, 1.5, 255, 0.5):
        if doc.xpath(f"/x[@v + 0 = {candidate}]" if candidate >= 0 else f"/x[@v + 0 = 0 - {-candidate}]"):
            return candidate
    if doc.xpath("/x[@v + 0 > 1000000000]"):
        return "inf"
    if doc.xpath("/x[@v + 0 < 0 - 1000000000]"):
        return "-inf"
    return "other"


def _quote(text):
    return f'"{text}"' if '"' not in text else f"'{text}'"


@pytest.mark.parametrize(
    "text, expected",
    [
        ("12", 12),
        ("  12  ", 12),
        ("\n7\r", 7),
        ("12abc", 12),
        ("+5", 5),
        ("1e3", 1000),
        ("1E3x", 1000),
        ("0x10", 16),
        ("0XfF", 255),
        ("0x1p-1", 0.5),
        (" 1.5", 1.5),
        ("-3", -3),
        ("-0", 0),
        ("inf", "inf"),
        ("Infinity", "inf"),
        ("-INF", "-inf"),
        ("nan", None),
        ("NaN", None),
        ("abc", None),
        ("", None),
        ("\t", None),
        ("1e400", None),
        (".", None),
        ("-", None),
        ("e5", None),
    ],
    ids=repr,
)
def test_text_to_number(text, expected):
    assert number_of(text) == expected


@pytest.mark.parametrize(
    "predicate",
    [
        "1 div 0 > 1000000",
        "(0 - 1) div 0 > 1000000",
        "0 div 0 > 1000000",
        "5 mod 3 = 2",
        "0 - 5 mod 3 = -2",
        "5 mod 0 != 5 mod 0",
        "5.5 mod 2 = 1.5",
        "1 + '2' = 3",
        "'a' + 1 != 'a' + 1",
        "-'3' = 0 - 3",
        "-'x' != -'x'",
        "(1 = 1) + 1 = 2",
        "(1 = 2) * 5 = 0",
        "'10' > '9'",
        "'1abc' = '1xyz'",
        "'abc' < 'abd'",
        "'B' < 'a'",
        "'' = ''",
        "'a' < 'aa'",
        "0.5 != 'abc'",
        "(1 = 1) = 'true'",
        "(1 = 2) = 'false'",
        "'01' = 1",
        "' 7' = 7",
        "'0x10' = 16",
        "'inf' > 99999999",
    ],
    ids=repr,
)
def test_true_expressions(predicate):
    assert holds(predicate)


@pytest.mark.parametrize(
    "predicate",
    [
        "0.5 = 'abc'",
        "(1 = 1) = 1",
        "'a10' > 'a9'",
        "'nan' = 'nan'",
        "0 div 0 < 0",
        "'a' + 1 = 'a' + 1",
        "'abc' = 'ABC'",
        "1 = 2 or 3 = 4",
    ],
    ids=repr,
)
def test_false_expressions(predicate):
    assert not holds(predicate)


NODES = "<x n='1' m='x'><t>1</t><t>2</t><f>5.0</f><u>1</u><u>3</u></x>"


@pytest.mark.parametrize(
    "predicate, expected",
    [
        ("@n = '01'", True),
        ("@n != 'x'", True),
        ("@m = 'x'", True),
        ("t = 2", True),
        ("t = 3", False),
        ("t != 3", True),
        ("t != 1", True),  # some node differs
        ("zz = 1", False),
        ("zz != 1", False),
        ("2 = t", True),
        ("3 > t", True),
        ("t > 3", False),
        ("t < 2", True),
        ("f = 5", True),
        ("t = u", True),
        ("t = zz", False),
        ("t != u", True),
        ("u > t", True),
        ("t > u", True),  # 2 > 1
        ("t >= 4", False),
        ("t + 1 = 2", True),  # a node list reads as its first node
        ("t * u = 1", True),
        ("@* = 1", False),  # "@*" is a boolean, true: compared as text
        ("@* = 'true'", True),
    ],
    ids=repr,
)
def test_comparisons_with_nodes(predicate, expected):
    assert holds(predicate, NODES) is expected


def test_element_string_value_is_its_text():
    doc = "<x><p>a<q>b</q>c<![CDATA[d]]></p></x>"
    assert holds("p = 'abcd'", doc)
    assert holds("p/q = 'b'", doc)


def test_numbers_ignore_the_process_locale():
    previous = locale.setlocale(locale.LC_ALL)
    try:
        for name in ("de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"):
            try:
                locale.setlocale(locale.LC_ALL, name)
                break
            except locale.Error:
                continue
        assert holds("@v = 1.5", "<x v='1.5'/>")
        assert not holds("@v = 1.5", "<x v='1,5'/>")
        assert holds("1.25 * 2 = 2.5")
    finally:
        locale.setlocale(locale.LC_ALL, previous)
