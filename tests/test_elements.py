"""Walking a document: root, children, names, attributes, text and lifetime."""

import gc

import pytest

import _tarnwick


def test_root_and_children():
    doc = _tarnwick.parse("<a>x<b/>y<c>z</c></a>")
    root = doc.root
    assert root.name == "a"
    assert [c.name for c in root.children] == ["b", "c"]
    assert root.children[1].text == "z"


@pytest.mark.parametrize(
    "xml, text",
    [
        ("<a/>", ""),
        ("<a>x<b>y</b>z</a>", "xyz"),
        ("<a>x<!-- hidden -->y</a>", "xy"),
        ("<a>1<b>2<c>3</c>4</b><d/>5<![CDATA[6]]></a>", "123456"),
        ("<a> <b>\n</b>\t</a>", " \n\t"),
    ],
)
def test_text_joins_all_character_data_in_order(xml, text):
    assert _tarnwick.parse(xml).root.text == text


def test_text_of_a_child_is_its_own_subtree_only():
    root = _tarnwick.parse("<a>x<b>y<c>z</c></b>w<d>v</d></a>").root
    assert [c.text for c in root.children] == ["yz", "v"]


def test_attr():
    element = _tarnwick.parse('<a x="1" e="" X="2"/>').root
    assert (element.attr("x"), element.attr("X"), element.attr("e"), element.attr("missing")) == ("1", "2", "", "")
    assert "e" in element.attrs and "missing" not in element.attrs


def test_repr_inserts_name_unchanged():
    assert repr(_tarnwick.parse("<item/>").root) == "<Element 'item'>"


def test_each_access_gives_a_new_view():
    doc = _tarnwick.parse("<a/>")
    first, second = doc.root, doc.root
    assert first is not second and first != second


def test_properties_are_read_only():
    element = _tarnwick.parse("<a/>").root
    with pytest.raises(AttributeError):
        element.name = "b"
    with pytest.raises(AttributeError):
        _tarnwick.parse("<a/>").root = element


def test_elements_outlive_their_document():
    doc = _tarnwick.parse('<r id="7"><a n="1">one</a><b n="2">two<c/></b></r>')
    root = doc.root
    children = root.children
    grandchild = children[1].children[0]
    del doc
    gc.collect()
    # Reuse the freed memory as hard as possible.
    others = [_tarnwick.parse(f'<x q="{i}">{"junk" * 50}</x>' * 20) for i in range(200)]
    assert (root.name, root.attrs, root.text) == ("r", {"id": "7"}, "onetwo")
    assert [(c.name, c.attrs, c.text) for c in children] == [("a", {"n": "1"}, "one"), ("b", {"n": "2"}, "two")]
    assert repr(grandchild) == "<Element 'c'>"
    assert others[0].root.name == "x"


def test_document_lives_while_any_view_lives():
    import weakref

    doc = _tarnwick.parse("<r><a/></r>")
    ref = weakref.ref(doc)
    child = doc.root.children[0]
    del doc
    gc.collect()
    assert ref() is not None
    del child
    gc.collect()
    assert ref() is None


# Names that agree in length and at both ends, and so hash alike, must still
# read back as themselves, each time they are read, in any order.
NAMES_ALIKE = [
    "a", "b", "ab", "ba", "abc", "axc", "abcd", "abce", "abcxd", "abcyd",
    "abcdefgh", "abcdefgi", "abcdefg_h", "abcdefgxh",
    "abcdefgh_ijklmnop", "abcdefgh-ijklmnop", "abcdefgh" + "x" * 9 + "ijklmnop", "abcdefgh" + "y" * 9 + "ijklmnop",
    "\u00e9l\u00e9ment", "\u00e9l\u00e9menu",
]


@pytest.mark.parametrize("order", ["forward", "backward"])
def test_names_that_share_their_ends_stay_apart(order):
    names = NAMES_ALIKE if order == "forward" else NAMES_ALIKE[::-1]
    body = "".join(f'<{n} {n}="{n}"/>' for n in names)
    root = _tarnwick.parse(f"<r>{body}{body}</r>").root
    for _ in range(2):
        children = root.children
        assert [c.name for c in children] == names * 2
        assert [c.attrs for c in children] == [{n: n} for n in names] * 2


@pytest.mark.parametrize(
    "value",
    ["", "1", "\u00e9", "ascii only", "caf\u00e9", "x" * 9 + "\u00e9", "\u20ac" * 3, "tab\tand\nnewline", "&amp; kept"],
    ids=["empty", "one byte", "one character of two bytes", "ascii", "ascii then two bytes", "two bytes after a word",
         "three-byte characters", "controls", "reference"],
)
def test_values_and_text_read_back_exactly(value):
    root = _tarnwick.parse(f'<a v="{value}">{value}<b>{value}</b></a>'.encode()).root
    assert (root.attrs["v"], root.attr("v"), root.children[0].text, root.text) == (value, value, value, value * 2)


def test_invalid_utf8_in_a_value_raises():
    root = _tarnwick.parse(b'<a v="ok\xff">x\xfe</a>').root
    with pytest.raises(UnicodeDecodeError):
        root.attrs
    with pytest.raises(UnicodeDecodeError):
        root.text
