"""The package's helpers: decoding and escaping references, iterating and
climbing the element tree."""

import gc
import random
import threading
import xml.etree.ElementTree as ET

import pytest

import tarnwick

UNESCAPED = {
    "predefined entities": ("&amp; &lt; &gt; &quot; &apos;", "& < > \" '"),
    "decimal and hex references": ("&#65;&#x42;&#x00043;&#x1F600;&#233;", "ABC\U0001f600\u00e9"),
    "a decoded ampersand is not decoded again": ("&amp;amp; &amp;#65;", "&amp; &#65;"),
    "unknown entity stays": ("&nbsp;&copy;", "&nbsp;&copy;"),
    "no semicolon": ("&amp &#65 &lt", "&amp &#65 &lt"),
    "capital X is no hex reference": ("&#X41;", "&#X41;"),
    "empty references": ("&#; &#x; &;", "&#; &#x; &;"),
    "lone ampersands": ("& && a&b &", "& && a&b &"),
    "characters XML does not allow": ("&#0;&#x8;&#xD800;&#xFFFE;&#x110000;", "&#0;&#x8;&#xD800;&#xFFFE;&#x110000;"),
    "a number too long to hold": ("&#99999999999999999999999;", "&#99999999999999999999999;"),
    "white space and the last character allowed": ("&#9;&#xA;&#13;&#x10FFFF;", "\t\n\r\U0010ffff"),
    "a reference at each end": ("&lt;x&gt;", "<x>"),
    "multi-byte text around references": ("\u00e9&amp;\u4e2d", "\u00e9&\u4e2d"),
    "hex digits of both cases": ("&#xaB;&#XaB;", "\u00ab&#XaB;"),
    "empty": ("", ""),
}


@pytest.mark.parametrize(("text", "decoded"), UNESCAPED.values(), ids=UNESCAPED.keys())
def test_unescape(text, decoded):
    assert tarnwick.unescape(text) == decoded
    assert tarnwick.unescape(text.encode()) == decoded
    assert tarnwick.unescape(bytearray(text.encode())) == decoded


def test_unescape_agrees_with_a_conforming_parser_on_what_it_decodes():
    # Inside an element, a conforming parser decodes exactly these references.
    text = "a &amp; b &lt;&gt; &quot;&apos; &#65;&#x3b1;&#x1F600; end"
    assert tarnwick.unescape(text) == ET.fromstring(f"<r>{text}</r>").text


def test_unescape_of_bytes_that_are_not_utf8_raises():
    with pytest.raises(UnicodeDecodeError):
        tarnwick.unescape(b"\xff&amp;")


ESCAPED = {
    "text": ('a < b & c > "d" \'e\'', False, "a &lt; b &amp; c &gt; \"d\" 'e'"),
    "attribute": ('a < b & c > "d" \'e\'', True, "a &lt; b &amp; c &gt; &quot;d&quot; &apos;e&apos;"),
    "an existing reference is escaped again": ("&amp;", False, "&amp;amp;"),
    "other characters stay": ("\u00e9\t\n\u4e2d", True, "\u00e9\t\n\u4e2d"),
    "empty": ("", True, ""),
}


@pytest.mark.parametrize(("text", "attribute", "escaped"), ESCAPED.values(), ids=ESCAPED.keys())
def test_escape(text, attribute, escaped):
    assert tarnwick.escape(text, attribute=attribute) == escaped
    assert tarnwick.escape(text.encode(), attribute) == escaped


@pytest.mark.parametrize("attribute", [False, True], ids=["text", "attribute"])
def test_unescape_inverts_escape(attribute):
    pieces = ["&", "<", ">", '"', "'", "&amp;", "&#65;", "&#x", ";", "a", "\u00e9", " ", "]]>"]
    rng = random.Random(7)
    for _ in range(500):
        text = "".join(rng.choice(pieces) for _ in range(rng.randrange(12)))
        assert tarnwick.unescape(tarnwick.escape(text, attribute)) == text


def test_escaped_attribute_value_reads_back_through_the_parser():
    value = "x < y & \"q\" 'p' >"
    document = tarnwick.parse(f"<a v=\"{tarnwick.escape(value, attribute=True)}\" "
                              f"w='{tarnwick.escape(value, attribute=True)}'/>")
    assert [tarnwick.unescape(document.root.attr(name)) for name in ("v", "w")] == [value, value]


def test_long_text_decodes_whole():
    # Long enough to be decoded with the interpreter lock released.
    text = "x&amp;y&#233;" * 100_000
    assert tarnwick.unescape(text) == "x&y\u00e9" * 100_000
    assert tarnwick.escape(text) == text.replace("&", "&amp;")


@pytest.mark.parametrize("helper", [tarnwick.unescape, tarnwick.escape], ids=["unescape", "escape"])
def test_text_helpers_refuse_other_types(helper):
    with pytest.raises(TypeError):
        helper(42)


# ---- decoding the text of a node ------------------------------------------------

NODE_TEXT = {
    "element with text": ("<a>Tolerant Parsing &amp; You</a>", "/a", "Tolerant Parsing & You"),
    "cdata stays as written": ("<a><![CDATA[&amp; <x>]]></a>", "/a", "&amp; <x>"),
    "text and cdata": ("<a>&lt;<![CDATA[&lt;]]>&gt;</a>", "/a", "<&lt;>"),
    "no reference across a cdata boundary": ("<a>&am<![CDATA[p;]]></a>", "/a", "&amp;"),
    "cdata does not complete a reference": ("<a><![CDATA[&]]>amp;</a>", "/a", "&amp;"),
    "no reference across an element": ("<a>&a<b/>mp;</a>", "/a", "&amp;"),
    "descendants in document order": ("<a>1&#50;<b>&#51;<c>4</c></b>5</a>", "/a", "12345"),
    "attribute values are not text": ('<a x="&amp;">t</a>', "/a", "t"),
    "an attribute node": ('<a x="&lt;&amp;">t</a>', "//@x", "<&"),
    "a text node": ("<a>&#x3b1;<b/>&gt;</a>", "/a/text()", "\u03b1"),
    "a cdata node": ("<a><![CDATA[&#65;]]></a>", "/a/text()", "&#65;"),
    "empty element": ("<a/>", "/a", ""),
}


@pytest.mark.parametrize(("xml", "path", "decoded"), NODE_TEXT.values(), ids=NODE_TEXT.keys())
def test_unescape_of_a_node_decodes_it_run_by_run(xml, path, decoded):
    node = tarnwick.parse(xml).xpath(path)[0]
    assert tarnwick.unescape(node) == decoded


def test_unescape_of_a_node_matches_its_raw_text_where_nothing_is_escaped():
    document = tarnwick.parse("<a>one <b>two</b> three<![CDATA[ four]]></a>")
    assert tarnwick.unescape(document.root) == document.root.text == "one two three four"


# ---- iter and parent ---------------------------------------------------------------

TREE = "<a><b id='1'><c/>text<c id='2'><d/></c></b><c id='3'/><e:c/><C/></a>"


def names_and_ids(elements):
    return [(element.name, element.attr("id")) for element in elements]


ITERATIONS = {
    "every element": (None, "/a", [("a", ""), ("b", "1"), ("c", ""), ("c", "2"), ("d", ""), ("c", "3"),
                                   ("e:c", ""), ("C", "")]),
    "one name, case and prefix count": ("c", "/a", [("c", ""), ("c", "2"), ("c", "3")]),
    "the name as bytes": (b"c", "/a", [("c", ""), ("c", "2"), ("c", "3")]),
    "a prefixed name": ("e:c", "/a", [("e:c", "")]),
    "a subtree only": (None, "/a/b/c[2]", [("c", "2"), ("d", "")]),
    "the element itself matches": ("c", "/a/b/c[2]", [("c", "2")]),
    "no match": ("zz", "/a", []),
    "a leaf": (None, "//d", [("d", "")]),
    "a text node holds no elements": (None, "//text()", []),
    "an attribute holds no elements": (None, "//@id", []),
}


@pytest.mark.parametrize(("name", "path", "expected"), ITERATIONS.values(), ids=ITERATIONS.keys())
def test_iter(name, path, expected):
    start = tarnwick.parse(TREE).xpath(path)[0]
    assert names_and_ids(tarnwick.iter(start, name)) == expected


def test_iter_gives_what_the_descendant_axis_gives():
    document = tarnwick.parse(TREE * 3 + "<z>" + TREE + "</z>")
    for element in document.xpath("//*"):
        assert names_and_ids(tarnwick.iter(element)) == names_and_ids(element.xpath("descendant-or-self::*"))
        assert names_and_ids(tarnwick.iter(element, "c")) == names_and_ids(element.xpath("descendant-or-self::c"))


def test_iter_is_lazy_and_keeps_its_document_alive():
    iterator = tarnwick.iter(tarnwick.parse("<r>" + "<x/>" * 100_000 + "</r>").root, "x")
    gc.collect()
    first = next(iterator)
    assert first.name == "x"
    assert iter(iterator) is iterator
    assert sum(1 for _ in iterator) == 99_999
    assert next(iterator, None) is None


def test_iter_type_cannot_be_made_directly():
    iterator = tarnwick.iter(tarnwick.parse("<a/>").root)
    with pytest.raises(TypeError):
        type(iterator)()


@pytest.mark.parametrize("argument", [None, "<a/>", 1], ids=["None", "str", "int"])
def test_helpers_of_elements_refuse_other_types(argument):
    with pytest.raises(TypeError):
        tarnwick.iter(argument)
    with pytest.raises(TypeError):
        tarnwick.parent(argument)
    with pytest.raises(TypeError):
        tarnwick.iter(tarnwick.parse("<a/>").root, 3)


PARENTS = {
    "of a child": ("/a/b/c[2]", "<Element 'b'>"),
    "of a grandchild": ("//d", "<Element 'c'>"),
    "of the root": ("/a", None),
    "of an attribute": ("/a/b/c[2]/@id", "<Element 'c'>"),
    "of the first attribute": ("/a/b/@id", "<Element 'b'>"),
    "of a text node": ("//b/text()", "<Element 'b'>"),
    "of the document node": ("/", None),
}


@pytest.mark.parametrize(("path", "expected"), PARENTS.values(), ids=PARENTS.keys())
def test_parent(path, expected):
    nodes = tarnwick.parse(TREE).xpath(path)
    assert nodes, path
    found = tarnwick.parent(nodes[0])
    assert (None if found is None else repr(found)) == expected


def test_parent_of_a_node_is_the_node_the_parent_axis_gives():
    document = tarnwick.parse(TREE)
    for element in document.xpath("//*")[1:]:
        assert tarnwick.parent(element).to_xml(False) == element.xpath("..")[0].to_xml(False)


def test_parent_outlives_its_document():
    child = tarnwick.parse("<a k='v'><b/></a>").root.children[0]
    gc.collect()
    assert tarnwick.parent(child).attrs == {"k": "v"}


def test_iteration_from_several_threads():
    document = tarnwick.parse("<r>" + "<x><y/></x>" * 20_000 + "</r>")
    expected = 40_001
    counts = []

    def count():
        counts.append(sum(1 for _ in tarnwick.iter(document.root)))

    threads = [threading.Thread(target=count) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert counts == [expected] * 4
