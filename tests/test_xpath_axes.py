"""The ten axes, what each node test selects on them, and positions counted
in each axis's own order."""

import pytest

import _tarnwick

# r
# ├─ a#a1 (x="1" y="2")
# │   ├─ b#b1 ─ text "one"
# │   └─ b#b2 ─ <![CDATA[two]]>
# ├─ "mid" (text)
# ├─ a#a2
# │   └─ c#c1 ─ d#d1
# └─ b#b3
DOC = (
    '<r id="r"><a id="a1" x="1" y="2"><b id="b1">one</b><b id="b2"><![CDATA[two]]></b></a>mid'
    '<a id="a2"><c id="c1"><d id="d1"/></c></a><b id="b3"/></r>'
)


def label(node):
    """An element's id, an attribute's name, a text's repr, "/" for the document."""
    if node.attr("id") or node.name:
        return node.attr("id") or node.name
    return repr(node.text) if node.xpath("..") else "/"


@pytest.fixture(scope="module")
def doc():
    return _tarnwick.parse(DOC)


def start(doc, name):
    (node,) = doc.xpath(f"//*[@id='{name}']")
    return node


@pytest.mark.parametrize(
    "origin, expr, expected",
    [
        ("r", "child::*", ["a1", "a2", "b3"]),
        ("r", "child::node()", ["a1", "'mid'", "a2", "b3"]),
        ("r", "child::text()", ["'mid'"]),
        ("r", "descendant::b", ["b1", "b2", "b3"]),
        ("r", "descendant::text()", ["'one'", "'two'", "'mid'"]),
        ("r", "descendant::comment()", []),
        ("a2", "descendant-or-self::*", ["a2", "c1", "d1"]),
        ("a2", "descendant-or-self::node()", ["a2", "c1", "d1"]),
        ("d1", "parent::c", ["c1"]),
        ("d1", "parent::b", []),
        ("r", "parent::*", []),
        ("r", "parent::node()", ["/"]),
        ("r", "..", ["/"]),
        ("b1", "self::b", ["b1"]),
        ("b1", "self::text()", []),
        ("a1", "attribute::node()", []),
        ("a1", "@*", ["id", "x", "y"]),
        ("d1", "ancestor::*", ["c1", "a2", "r"]),
        ("d1", "ancestor::node()", ["c1", "a2", "r", "/"]),
        ("d1", "ancestor-or-self::*", ["d1", "c1", "a2", "r"]),
        ("d1", "ancestor::*[1]", ["c1"]),
        ("d1", "ancestor::*[last]", []),
        ("a1", "following-sibling::*", ["a2", "b3"]),
        ("a1", "following-sibling::node()", ["'mid'", "a2", "b3"]),
        ("a1", "following-sibling::text()", []),
        ("a1", "following-sibling::*[1]", ["a2"]),
        ("b3", "preceding-sibling::*", ["a1", "a2"]),
        ("b3", "preceding-sibling::*[1]", ["a1"]),
        ("b3", "preceding-sibling::node()[2]", ["'mid'"]),
        ("a1", "preceding-sibling::*", []),
        ("r", "descendant::b[1]", ["b1"]),
        ("r", "a/b[1]", ["b1"]),
        ("r", "a/b[2.9]", ["b2"]),
        ("r", "a/b[0]", []),
        ("r", "a/b[-1]", []),
        ("r", "a/b[0.5]", []),
    ],
    ids=lambda v: v if isinstance(v, str) else None,
)
def test_axes(doc, origin, expr, expected):
    assert [label(n) for n in start(doc, origin).xpath(expr)] == expected


def test_positions_are_counted_per_context_node():
    doc = _tarnwick.parse("<r><b><x id='1'/><x id='2'/></b><c><x id='3'/></c></r>")
    assert [e.attr("id") for e in doc.xpath("descendant::x")] == ["1", "2", "3"]
    assert [e.attr("id") for e in doc.xpath("descendant::x[1]")] == ["1"]
    assert [e.attr("id") for e in doc.xpath("//x[1]")] == ["1", "3"]


def test_from_an_attribute():
    doc = _tarnwick.parse("<r><e a='1' b='2' c='3'/></r>")
    (a,) = doc.xpath("e/@a")
    assert [n.text for n in a.xpath("following-sibling::node()")] == ["", ""]
    assert [doc.xpath_string(p) for p in ("e/@a/following-sibling::node()", "e/@b/following-sibling::node()")] == ["2", "3"]
    for expr in ("..", "parent::node()", "ancestor::node()", "preceding-sibling::node()", "following-sibling::*"):
        assert a.xpath(expr) == [], expr


def test_cdata_is_text():
    doc = _tarnwick.parse("<r><a>x<![CDATA[<y>]]>z</a><b><![CDATA[5]]></b></r>")
    assert [n.text for n in doc.xpath("a/text()")] == ["x", "<y>", "z"]
    assert doc.xpath_string("b/text()") == "5"
    assert doc.xpath_string("a") == "x<y>z"
    assert [e.name for e in doc.xpath("/r[b/text() = 5]")] == ["r"]
    assert [e.name for e in doc.xpath("/r[a/text() = '<y>']")] == ["r"]
    assert [e.name for e in doc.xpath("*[. = 'x<y>z']")] == ["a"]
    assert len(doc.xpath("//text()")) == 4


def test_the_document_record_passes_only_node():
    doc = _tarnwick.parse("<r/>")
    assert doc.xpath("/self::node()")[0].name == ""
    assert doc.xpath("/self::*") == []
    assert [e.name for e in doc.xpath("/descendant-or-self::node()")] == ["", "r"]


def long_child_list(shape):
    """A root whose children are listed in the order they are written, and
    the document: small elements with a text and a grandchild each, texts and
    CDATA sections between them, and where the shape says so one huge child
    among small ones, which the walk over a long list must step over."""
    parts, expected = ['<r k="v">'], []

    def small(n):
        parts.append(f'<e id="e{n}" a="1">t<g id="g{n}"/></e>')
        expected.append(f"e{n}")

    for n in range(200 if shape == "huge child in the middle" else 5000):
        small(n)
        if n % 7 == 0:
            parts.append(f"x{n}")
            expected.append(f"'x{n}'")
        if n % 11 == 0:
            parts.append(f"<![CDATA[c{n}]]>")
            expected.append(f"'c{n}'")
        if shape == "huge child in the middle" and n == 100:
            parts.append('<big id="big">' + "<in><deeper/></in>" * 50_000 + "</big>")
            expected.append("big")
    parts.append("</r>")
    return _tarnwick.parse("".join(parts)), expected


@pytest.mark.parametrize("shape", ["many small children", "huge child in the middle"])
def test_long_child_lists_in_sibling_order(shape):
    doc, expected = long_child_list(shape)
    elements = [name for name in expected if not name.startswith("'")]
    assert [label(node) for node in doc.xpath("/r/node()")] == expected
    assert [label(node) for node in doc.xpath("/r/*")] == elements
    assert [node.attr("id") for node in doc.root.children] == elements
    assert [label(node) for node in doc.xpath("/r/e[last()]")] == [elements[-1]]
    assert [label(node) for node in doc.xpath("/r/text()")] == [name for name in expected if name.startswith("'")]
    # Each child's own list is short again, and the attributes are no children.
    assert [label(node) for node in doc.xpath("/r/e/node()")] == [
        item for name in elements if name.startswith("e") for item in ("'t'", "g" + name[1:])]
    assert doc.xpath("/r/@*")[0].name == "k"
