""""//" is evaluated by one scan of a subtree; it must give exactly what the
step-by-step reading gives: the children of each node of the subtree in turn,
duplicates and predicate positions included."""

import random

import pytest

import _tarnwick
import tarnwick


def random_document(rng, size):
    """Nested elements a, b and c, each with a unique id, and unique texts."""
    parts, depth, counter = ["<r id='r'>"], 1, 0
    for _ in range(size):
        counter += 1
        roll = rng.random()
        if roll < 0.4:
            parts.append(f"<{rng.choice('abc')} id='n{counter}'>")
            depth += 1
        elif roll < 0.7 and depth > 1:
            parts.append("</x>")  # an end tag closes the innermost element, whatever it says
            depth -= 1
        elif roll < 0.85:
            parts.append(f"<{rng.choice('abc')} id='n{counter}'/>")
        else:
            parts.append(f"t{counter}")
    return "".join(parts)


def identify(nodes):
    return [node.attr("id") or node.name or node.text for node in nodes]


# The same query with the steps kept apart by a self::node() step, which the
# single-scan evaluation does not apply to.
QUERIES = [
    ("//a", "/descendant-or-self::node()/self::node()/child::a"),
    ("//*", "/descendant-or-self::node()/self::node()/child::*"),
    ("//node()", "/descendant-or-self::node()/self::node()/child::node()"),
    ("//text()", "/descendant-or-self::node()/self::node()/child::text()"),
    ("//b[1]", "/descendant-or-self::node()/self::node()/child::b[1]"),
    ("//c[last()]", "/descendant-or-self::node()/self::node()/child::c[last()]"),
    ("//a[position() mod 2 = 0]", "/descendant-or-self::node()/self::node()/child::a[position() mod 2 = 0]"),
    ("//a//b", "/descendant-or-self::node()/self::node()/child::a/descendant-or-self::node()/self::node()/child::b"),
    ("//a/..//c", "/descendant-or-self::node()/self::node()/child::a/../descendant-or-self::node()/self::node()/child::c"),
    ("//b[c]", "/descendant-or-self::node()/self::node()/child::b[c]"),
]


# Large documents put the matches of one scan in their parents' order in
# several passes, small ones in one.
@pytest.mark.parametrize("seed, size", [*((seed, 300) for seed in range(8)), (8, 30_000), (9, 30_000)])
@pytest.mark.parametrize("fast, literal", QUERIES, ids=[q for q, _ in QUERIES])
def test_double_slash_equals_step_by_step(seed, size, fast, literal):
    doc = _tarnwick.parse(random_document(random.Random(seed), size))
    assert identify(doc.xpath(fast)) == identify(doc.xpath(literal))


def test_element_query_from_inside():
    doc = _tarnwick.parse(random_document(random.Random(99), 400))
    for element in doc.xpath("//a")[:20]:
        assert identify(element.xpath(".//b")) == identify(element.xpath("descendant-or-self::node()/self::node()/b"))


POSITION_QUERIES = [
    "//b/following-sibling::*[{}]",
    "//b/preceding-sibling::*[{}]",
    "//c/ancestor::*[{}]",
    "//a/child::node()[{}]",
    "//a/descendant::c[{}]",
    "//a/following-sibling::a[{}][1]",
]


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("position", ["1", "2", "3.7", "0", "-1", "0.5", "1 div 0"])
@pytest.mark.parametrize("query", POSITION_QUERIES)
def test_number_predicate_equals_position_test(seed, position, query):
    # A number predicate stops gathering candidates at its position; the
    # position() form gathers them all.
    doc = _tarnwick.parse(random_document(random.Random(seed), 300))
    fast = doc.xpath(query.format(position))
    literal = doc.xpath(query.format(f"position() = floor({position}) and {position} >= 1"))
    assert identify(fast) == identify(literal)


# xpath_string stops at the first node where it can: for "//x" that is the
# first child of the first parent that has one, not the first in the text.
FIRST_NODE_QUERIES = [
    *(fast for fast, _ in QUERIES),
    *(query.format("2") for query in POSITION_QUERIES),
    "//a/b", "/r/*", "//c/..", "//b[1]/text()", "//a[b]/c", "//*[@id][last()]", "//a/@id",
    "//c | //b", "//b/ancestor::*", "/r//c[1]", "//nothing", "//a[number(@id) > 3]", "//text()[2]",
]


def string_of(node):
    return tarnwick._native.string_value(node, False)


@pytest.mark.parametrize("seed", range(6))
def test_string_query_gives_the_first_node_of_the_query(seed):
    doc = _tarnwick.parse(random_document(random.Random(seed), 300))
    for query in FIRST_NODE_QUERIES:
        nodes = doc.xpath(query)
        assert doc.xpath_string(query) == (string_of(nodes[0]) if nodes else ""), query
