"""Bounded nesting, long operator chains and large documents."""

import pytest

import _tarnwick


@pytest.fixture(scope="module")
def doc():
    return _tarnwick.parse("<x><b>1</b></x>")


def nested_parentheses(levels):
    return "(" * levels + "1" + ")" * levels + " = 1"


def nested_calls(levels):
    return "f(" * levels + ")" * levels + " = ''"


def nested_paths(levels):
    # x[b[b[...]]]: each level a path whose step holds a predicate.
    return "/x[" * levels + "b" + "]" * levels


@pytest.mark.parametrize("build", [nested_parentheses, nested_calls, nested_paths], ids=lambda f: f.__name__)
def test_deep_nesting_works(doc, build):
    text = build(100)
    query = f"/x[{text}]" if not text.startswith("/") else text
    assert len(doc.xpath(query)) == 1


@pytest.mark.parametrize("levels", [300, 100_000])
@pytest.mark.parametrize("build", [nested_parentheses, nested_calls, nested_paths], ids=lambda f: f.__name__)
def test_deeper_nesting_raises(doc, build, levels):
    text = build(levels)
    query = f"/x[{text}]" if not text.startswith("/") else text
    with pytest.raises(RecursionError, match="^XPath expression nested too deeply"):
        doc.xpath(query)
    with pytest.raises(RecursionError):
        doc.xpath_string(query)
    with pytest.raises(RecursionError):
        doc.root.xpath(query)


def test_nesting_of_mixed_kinds_counts_together(doc):
    assert len(doc.xpath("/x[" + "(" * 100 + "/x[" * 100 + "b" + "]" * 100 + ")" * 100 + "]")) == 1


def test_nesting_inside_a_union_branch(doc):
    with pytest.raises(RecursionError):
        doc.xpath("//b | /x[" + "(" * 1000 + "]")


def test_long_or_chain():
    items = "".join(f"<item id='{i}'/>" for i in range(1, 21))
    doc = _tarnwick.parse(f"<r>{items}</r>")
    terms = " or ".join(f"@id='{i}'" for i in range(100_000, 0, -7))
    assert [e.attr("id") for e in doc.xpath(f"//item[{terms}]")] == ["5", "12", "19"]


def test_long_sum():
    doc = _tarnwick.parse("<x/>")
    assert doc.xpath("/x[" + " + ".join(["1"] * 100_000) + " = 100000]")
    assert doc.xpath("/x[" + "1" + " - 1" * 100_000 + " = -99999]")
    assert doc.xpath("/x[" + " * ".join(["1"] * 100_000) + " = 1]")


def test_long_and_chain_inside_a_call_argument():
    doc = _tarnwick.parse("<x a='1'/>")
    terms = " and ".join(["@a"] * 100_000)
    assert doc.xpath(f"/x[{terms}]")
    assert not doc.xpath(f"/x[unknown({terms})]")


def test_large_shapes():
    items = 20_000
    doc = _tarnwick.parse("<r>" + "<item><x/></item>" * items + "<a/>" * items + "<b/>" * items + "</r>")
    assert len(doc.xpath("//item/..")) == items
    assert len(doc.xpath("//x/ancestor::*")) == 2 * items
    assert len(doc.xpath("//a | //b")) == 2 * items
    assert len(doc.xpath("//item/.. | //x/ancestor::*")) == items + 1


def test_long_chains_as_right_operands():
    # A chain of a tighter operator stands whole on the right of a looser one.
    doc = _tarnwick.parse("<x/>")
    assert doc.xpath("/x[1 = 2 or " + " and ".join(["1"] * 100_000) + "]")
    assert doc.xpath("/x[0 + " + " * ".join(["1"] * 100_000) + " = 1]")
    assert doc.xpath("/x[/x[" + " + ".join(["1"] * 100_000) + " = 100000]]")


def nested_elements(count):
    return "<a>" * count + "</a>" * count


@pytest.mark.parametrize("levels", [9, 50, 200])
def test_nested_absolute_paths_in_predicates(levels):
    # Each inner path is the same for every candidate; evaluated again for
    # each one, nine levels over ten elements took 26.7 s.
    doc = _tarnwick.parse(nested_elements(10))
    assert len(doc.xpath("//*" + "[//*" * levels)) == 10
    assert doc.xpath("//*" + "[//*" * levels + "[//zz") == []
    assert len(doc.xpath("//*" + "[//*[last() = 1]" * levels)) == 10


@pytest.fixture(scope="module")
def siblings():
    return _tarnwick.parse("<r>" + "".join(f"<i n='{k}' s='k{k}'/>" for k in range(20_000)) + "</r>")


@pytest.mark.parametrize(
    "query, expected",
    [
        ("//i[@n = //i/@n]", range(20_000)),
        ("//i[//i/@n = @n]", range(20_000)),
        ("//i[@s = //i/@s]", range(20_000)),
        ("//i[@n != //i/@n]", range(20_000)),
        ("//i[@n < //i/@n]", range(19_999)),
        ("//i[//i/@n < @n]", range(1, 20_000)),
        ("//i[@n >= //i[last()]/@n]", [19_999]),
        ("//i[@n = //i[@n > 19990]/@n]", range(19_991, 20_000)),
        ("//i[@s = //i[position() mod 1000 = 0]/@s]", range(999, 20_000, 1000)),
        ("//i[@s > //i/@s]", [k for k in range(20_000) if f"k{k}" > "k0"]),
    ],
    ids=repr,
)
def test_node_lists_compared_with_every_candidate(siblings, query, expected):
    # The list on one side is the same for every candidate of 20,000.
    assert [int(e.attr("n")) for e in siblings.xpath(query)] == list(expected)
