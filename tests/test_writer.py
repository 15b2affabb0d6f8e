"""Writing documents and elements back as XML with to_xml."""

import os
import random
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

import _tarnwick as tw

DECL = '<?xml version="1.0" encoding="UTF-8"?>'


def compact(xml):
    """The root element written compactly, without the declaration."""
    return tw.parse(xml).root.to_xml(False)


# Each case: source, compact output of its root element.
ELEMENT_CASES = [
    ("empty-with-end-tag", "<a></a>", "<a/>"),
    ("empty-with-attributes", "<a x='1' y=\"2\"></a>", '<a x="1" y="2"/>'),
    ("whitespace-only-text", "<a> \n </a>", "<a> \n </a>"),
    ("text-escapes", "<a>1 > 0 & \"q\" 'p'</a>", "<a>1 &gt; 0 &amp; \"q\" 'p'</a>"),
    ("attribute-escapes", "<a v='1<2>0 \"q\" &'/>", '<a v="1&lt;2>0 &quot;q&quot; &amp;"/>'),
    ("attribute-apostrophe", '<a v="it\'s"/>', '<a v="it&apos;s"/>'),
    ("attributes-without-value", "<a b c=d/>", '<a b="" c="" d=""/>'),
    ("names-as-written", "<ns:A-b.c x:Y='1'/>", '<ns:A-b.c x:Y="1"/>'),
    ("utf8-passes", "<é ü='ß'>ω</é>", "<é ü=\"ß\">ω</é>"),
    ("cdata-in-text", "<a>x<![CDATA[<&amp;> \"]]>y</a>", "<a>x<![CDATA[<&amp;> \"]]>y</a>"),
    ("cdata-only", "<a><![CDATA[]]></a>", "<a><![CDATA[]]></a>"),
    ("cdata-unterminated", "<a><![CDATA[x&y", "<a><![CDATA[x&y]]></a>"),
    ("comments-and-pis-dropped", "<a>x<!-- c --><?p i?>y</a>", "<a>xy</a>"),
    ("mixed-content", "<a>x<b>y</b>z<c/></a>", "<a>x<b>y</b>z<c/></a>"),
]


@pytest.mark.parametrize("source, expected", [c[1:] for c in ELEMENT_CASES], ids=[c[0] for c in ELEMENT_CASES])
def test_element_compact_output(source, expected):
    assert compact(source) == expected


# An "&" that begins a well-formed reference is written as it stands; any
# other "&" is escaped.
REFERENCE_CASES = [
    ("named", "&amp;", True),
    ("named-utf8", "&é;", True),
    ("named-with-name-chars", "&a-b.c:1_;", True),
    ("decimal", "&#38;", True),
    ("hex", "&#x2F;", True),
    ("hex-lower-upper", "&#xaB;", True),
    ("bare", "& b", False),
    ("at-end", "&", False),
    ("no-semicolon", "&amp", False),
    ("empty-name", "&;", False),
    ("digit-start", "&1a;", False),
    ("space-in-name", "&a b;", False),
    ("empty-decimal", "&#;", False),
    ("empty-hex", "&#x;", False),
    ("upper-x", "&#X26;", False),
    ("bad-decimal", "&#1a;", False),
    ("bad-hex", "&#xg;", False),
]


@pytest.mark.parametrize("value, kept", [c[1:] for c in REFERENCE_CASES], ids=[c[0] for c in REFERENCE_CASES])
def test_references_are_not_escaped_twice(value, kept):
    written = value if kept else "&amp;" + value[1:]
    assert compact(f"<a>{value}</a>") == f"<a>{written}</a>"
    assert compact(f"<a v='{value}'/>") == f'<a v="{written}"/>'


def test_reference_followed_by_bare_ampersand():
    assert compact("<a>&lt;&&#60;&</a>") == "<a>&lt;&amp;&#60;&amp;</a>"


PRETTY_CASES = [
    # The declaration, the root, a text-only child, an empty child, the end tag.
    ("worked-example", "<root><a>x&gt;</a><b/></root>", "<root>\n  <a>x&gt;</a>\n  <b/>\n</root>\n"),
    ("empty-root", "<root/>", "<root/>\n"),
    ("nested", "<a><b><c>t</c></b></a>", "<a>\n  <b>\n    <c>t</c>\n  </b>\n</a>\n"),
    # Text after a child element starts a line; the end tag's indentation
    # follows the last text directly.
    ("mixed", "<a>x<b>y</b>z</a>", "<a>\nx  <b>y</b>\nz</a>\n"),
    ("mixed-nested", "<r><a>x<b/>z</a></r>", "<r>\n  <a>\nx    <b/>\nz  </a>\n</r>\n"),
    # Indentation in the source is kept and doubled by our own.
    ("already-indented", "<a>\n  <b/>\n</a>", "<a>\n\n    <b/>\n\n</a>\n"),
    ("cdata-in-element-content", "<a><![CDATA[c]]><b/></a>", "<a>\n<![CDATA[c]]>  <b/>\n</a>\n"),
    ("cdata-in-text-content", "<r><a>x<![CDATA[&amp;]]></a></r>", "<r>\n  <a>x<![CDATA[&amp;]]></a>\n</r>\n"),
]


@pytest.mark.parametrize("source, expected", [c[1:] for c in PRETTY_CASES], ids=[c[0] for c in PRETTY_CASES])
def test_pretty_output(source, expected):
    doc = tw.parse(source)
    assert doc.to_xml() == DECL + "\n" + expected
    assert doc.root.to_xml() == expected


@pytest.mark.parametrize(
    "source",
    ["", "just text", "<!-- only a comment -->", "<?pi x?>"],
    ids=["empty", "text", "comment", "pi"],
)
def test_document_without_root_gives_declaration_alone(source):
    doc = tw.parse(source)
    assert doc.to_xml() == DECL + "\n"
    assert doc.to_xml(False) == DECL
    assert doc.root.to_xml() == ""


def test_document_writes_only_the_root_subtree():
    doc = tw.parse('\ufeff<?xml version="1.0"?>\n<a>1</a>\ntail<b>2</b>')
    assert doc.to_xml(False) == DECL + "<a>1</a>"
    assert doc.to_xml() == DECL + "\n<a>1</a>\n"


def test_root_element_equals_document_without_declaration():
    source = "<r a='&amp;'>\n <x>1</x><y><z/></y>t</r>"
    doc = tw.parse(source)
    for pretty in (True, False):
        assert DECL + ("\n" if pretty else "") + doc.root.to_xml(pretty) == doc.to_xml(pretty)


def test_pretty_argument_forms():
    doc = tw.parse("<a><b/></a>")
    pretty, flat = DECL + "\n<a>\n  <b/>\n</a>\n", DECL + "<a><b/></a>"
    assert doc.to_xml() == doc.to_xml(True) == pretty
    assert doc.to_xml(False) == doc.to_xml(pretty=False) == flat
    assert doc.root.to_xml(pretty=False) == "<a><b/></a>"
    with pytest.raises(TypeError):
        doc.to_xml("no")


def test_compact_output_has_no_line_feed_outside_values():
    doc = tw.parse("<a>\n  <b v='1\n2'>x</b>\n  <c/>\n</a>")
    assert doc.to_xml(False) == DECL + "<a>\n  <b v=\"1\n2\">x</b>\n  <c/>\n</a>"


def test_long_text_value_is_written_whole():
    text = "x&<" * 30000
    out = compact(f"<a v='{text}'>{text.replace('<', '>')}</a>")
    assert out == '<a v="' + "x&amp;&lt;" * 30000 + '">' + "x&amp;&gt;" * 30000 + "</a>"


def test_non_utf8_bytes_raise_unicode_decode_error():
    doc = tw.parse(b"<a>\xff</a>")
    with pytest.raises(UnicodeDecodeError):
        doc.to_xml()
    with pytest.raises(UnicodeDecodeError):
        doc.root.to_xml(False)


def test_to_xml_registration_order():
    doc_members = [m for m in tw.Document.__dict__ if m in ("root", "xpath", "xpath_string", "to_xml", "element_count")]
    assert doc_members == [m for m in ("root", "xpath", "xpath_string", "to_xml", "element_count") if m in doc_members]
    order = ("name", "text", "attrs", "children", "attr", "xpath", "to_xml", "__repr__")
    el_members = [m for m in tw.Element.__dict__ if m in order]
    assert el_members == [m for m in order if m in el_members]
    assert "to_xml" in doc_members and "to_xml" in el_members


# --- Round trips -----------------------------------------------------------

HAND_DOCUMENTS = [
    "<a/>",
    '<?xml version="1.0"?>\n<!-- c --><a x="1" y=\'2\'>t</a>',
    "<a>1 &lt; 2 &amp;&amp; 3 &gt; 2 > 1</a>",
    "<a v=\"&quot;q&quot; 'p' &amp; &#60; &#x3E; > \"/>",
    "<a v='\"double\" &apos;single&apos;'/>",
    "<r>\n  <item id='1'>A &amp; B</item>\n  <item id='2'><![CDATA[<raw> & &amp; ]]]]></item>\n</r>",
    "<r>text <b>bold</b> tail <i>it<u>u</u></i>.</r>",
    "<r>x<!-- split -->y<?pi z?>w</r>",
    "<r><![CDATA[]]><![CDATA[a]]>b<![CDATA[&lt;]]></r>",
    "<é ü='ß &#233;'>ω &#x3C9; &amp;</é>",
    "<r a:b='1' xmlns:a='urn:x'><a:c>1</a:c></r>",
    "<r>\r\n<x>\t</x>\r\n</r>",
    "<!DOCTYPE r [<!ELEMENT r ANY>]><r>&#38;&#x26;</r>",
]


def _random_document(rng):
    names = ["a", "b", "item", "x_y", "é", "long-name.v2"]
    texts = ["plain", " ", "\n  ", "1 > 0", "&amp;", "&lt;tag&gt;", "&#60;", "&#x3E;", "'\"", "é", "a&amp;b", "]]"]
    values = ["", "v", "&amp;", ">", "&lt;", "&#34;", "&#x27;", "&quot;", "&apos;", "é", "a b", "/", "'", '"']
    parts = []

    def element(depth):
        name = rng.choice(names)
        attrs = rng.sample(["p", "q", "r_s", "t"], rng.randint(0, 3))
        parts.append("<" + name)
        for attr in attrs:
            value = "".join(rng.choice(values) for _ in range(rng.randint(0, 3)))
            quote = rng.choice("'\"")
            value = value.replace(quote, "&apos;" if quote == "'" else "&quot;")
            parts.append(f" {attr}{rng.choice(['=', ' = '])}{quote}{value}{quote}")
        if depth > 4 or rng.random() < 0.2:
            parts.append(rng.choice(["/>", " />"]))
            return
        parts.append(">")
        for _ in range(rng.randint(0, 4)):
            roll = rng.random()
            if roll < 0.4:
                parts.append(rng.choice(texts))
            elif roll < 0.5:
                parts.append("<![CDATA[" + rng.choice(["", "<x>", "&amp;", "]] >", "a&b"]) + "]]>")
            elif roll < 0.55:
                parts.append(rng.choice(["<!-- c -->", "<?p i?>"]))
            else:
                element(depth + 1)
        parts.append(f"</{name}>")

    element(0)
    return "".join(parts)


RANDOM_DOCUMENTS = [_random_document(random.Random(seed)) for seed in range(80)]
DOCUMENTS = HAND_DOCUMENTS + RANDOM_DOCUMENTS
DOCUMENT_IDS = [f"hand-{i}" for i in range(len(HAND_DOCUMENTS))] + [f"random-{i}" for i in range(len(RANDOM_DOCUMENTS))]


_REFERENCE = re.compile(r"&(#x[0-9a-fA-F]+|#[0-9]+|[A-Za-z_:][A-Za-z0-9_:.-]*);")
_PREDEFINED = {"amp": "&", "lt": "<", "gt": ">", "quot": '"', "apos": "'"}


def _decode(text):
    """Character references and the predefined entities, as XML reads them."""

    def replace(match):
        ref = match.group(1)
        if ref.startswith("#x"):
            return chr(int(ref[2:], 16))
        if ref.startswith("#"):
            return chr(int(ref[1:]))
        return _PREDEFINED.get(ref, match.group(0))

    return _REFERENCE.sub(replace, text)


def _shape(element):
    """Names, decoded attribute values and decoded text of a subtree, as our parser reads it."""
    attrs = {name: _decode(value) for name, value in element.attrs.items()}
    return (element.name, attrs, _decode(element.text), [_shape(c) for c in element.children])


def _infoset(element):
    """The same subtree as an independent, reference-decoding parser reads it."""
    return (element.tag, element.attrib, element.text or "", element.tail or "", [_infoset(c) for c in element])


@pytest.mark.parametrize("source", DOCUMENTS, ids=DOCUMENT_IDS)
def test_round_trip(source):
    ET.fromstring(source)  # the input is well-formed
    written = tw.parse(source).to_xml(False)
    again = tw.parse(written)
    assert _shape(again.root) == _shape(tw.parse(source).root)
    # Names, values, text and where the text stands, with references and
    # CDATA sections read as an XML processor reads them.
    assert _infoset(ET.fromstring(written)) == _infoset(ET.fromstring(source))
    assert again.to_xml(False) == written


@pytest.mark.parametrize("source", DOCUMENTS, ids=DOCUMENT_IDS)
def test_written_documents_validate(source):
    doc = tw.parse(source)
    assert tw.validate(doc.to_xml(False)) == []
    assert tw.validate(doc.to_xml(True)) == []


@pytest.mark.parametrize(
    "special, in_text, in_attribute",
    [("&", "&amp;", "&amp;"), ("<", None, "&lt;"), (">", "&gt;", ">"), ('"', '"', "&quot;"), ("'", "'", "&apos;")],
    ids=["amp", "lt", "gt", "quot", "apos"],
)
def test_escaping_at_every_position_of_a_long_value(special, in_text, in_attribute):
    # Long values are scanned several bytes at a time; a special byte must be
    # found wherever it falls.
    for at in range(24):
        before, after = "x" * at, "y" * (23 - at)
        value = before + special + after
        if in_text is not None:
            assert compact(f"<a>{value}</a>") == f"<a>{before}{in_text}{after}</a>"
        quote = "'" if special == '"' else '"'
        assert compact(f"<a v={quote}{value}{quote}/>") == f'<a v="{before}{in_attribute}{after}"/>'


# Lengths on either side of each width the writer copies and searches by
# (8, 16 and 32 bytes), and well beyond them.
COPY_LENGTHS = [1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 200]


@pytest.mark.parametrize("tail", ["", "<!--" + "p" * 64 + "-->"], ids=["at-end-of-source", "followed-by-more"])
@pytest.mark.parametrize("length", COPY_LENGTHS)
def test_names_and_values_of_every_length(length, tail):
    # Names and values are copied by whole words or vectors where the source
    # has the bytes to read on, by exact copies near its end; either way
    # exactly their own bytes are written. The comment after the root is not.
    name, value = "n" * length, "v" * length
    for written in (f'<{name} {name}="{value}">{value}</{name}>', f'<{name} {name}="{value}"/>', f"<{name}/>"):
        assert tw.parse(written + tail).to_xml(False) == DECL + written
    assert tw.parse(f"<a>{value}" + tail).to_xml(False) == f"{DECL}<a>{value}</a>"
    assert tw.parse(f"<a>{value}&" + tail).to_xml(False) == f"{DECL}<a>{value}&amp;</a>"
    assert tw.parse(f"<a b='{value}&'/>" + tail).to_xml(False) == f'{DECL}<a b="{value}&amp;"/>'


def test_nesting_beyond_the_limit():
    doc = tw.parse("<a>" * 300 + "x" + "</a>" * 300)
    assert doc.to_xml(False) == DECL + "<a>" * 255 + "<a/>" * 45 + "x" + "</a>" * 255
    assert tw.validate(doc.to_xml()) == []


def test_any_text_writes_a_fixed_point_that_validates():
    # Whatever the parser made of a text, the compact output reads back to
    # itself, and neither mode writes a tag-pairing problem.
    rng = random.Random(5)
    alphabet = "<>/!?-[]'\" =&;#xaAbCDATc\n\t"
    for _ in range(3000):
        source = "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 60)))
        doc = tw.parse(source)
        written = doc.to_xml(False)
        assert tw.parse(written).to_xml(False) == written, source
        assert tw.validate(written) == [] and tw.validate(doc.to_xml()) == [], source


def _escaped_items(count):
    """A document whose output is three times its source: each item's text is
    a run of '>', four bytes each once escaped. Its source, and the compact
    and pretty lines of its items."""
    items = [(f"<i n=\"{k}\" v='a<b'>" + ">" * 60 + "</i>", f'<i n="{k}" v="a&lt;b">' + "&gt;" * 60 + "</i>") for k in range(count)]
    source = "<r>" + "".join(item for item, _ in items) + "</r>"
    return source, [line for _, line in items]


def _dropped_comment(length):
    """A document whose output is a sliver of its source: comments are not written."""
    return "<r><!--" + "c" * length + "--><a/></r>", ["<a/>"]


# Outputs of megabytes that their source misjudges: the buffer is mapped at
# first for the source's length, then grows while helper threads back its
# pages ahead of the writer, or holds a few bytes of a mapping made large.
@pytest.mark.parametrize(
    "source, lines",
    [_escaped_items(60_000), _dropped_comment(12 << 20)],
    ids=["longer-than-source", "shorter-than-source"],
)
def test_large_outputs_sized_from_their_source(source, lines):
    doc = tw.parse(source)
    root_compact = "<r>" + "".join(lines) + "</r>"
    root_pretty = "<r>\n" + "".join(f"  {line}\n" for line in lines) + "</r>\n"
    for _ in range(2):  # the second time in the memory the first one left behind
        assert doc.to_xml(False) == DECL + root_compact
        assert doc.to_xml(True) == DECL + "\n" + root_pretty
        assert doc.root.to_xml(False) == root_compact
        assert doc.root.children[-1].to_xml(False) == lines[-1]
    assert tw.parse("<a>x</a>").to_xml(False) == DECL + "<a>x</a>"


# A text of megabytes written after the output has outgrown its room and
# moved to a mapping of its own, which helper threads back ahead of the writer:
# the growth that makes room for the whole text must leave the room usable for
# all of it, and the writing must go on in order past it.
@pytest.mark.parametrize("items, megabytes", [(40_000, 2), (50_000, 2), (100_000, 3)])
def test_long_text_after_the_output_has_grown(items, megabytes):
    escaped, written = "<i>" + ">" * 60 + "</i>", "<i>" + "&gt;" * 60 + "</i>"
    text = "<t>" + "x" * (megabytes << 20) + "</t>"
    doc = tw.parse("<r>" + escaped * items + text + escaped * items + "</r>")
    lines = [written] * items + [text] + [written] * items
    for _ in range(2):
        assert doc.to_xml(False) == DECL + "<r>" + "".join(lines) + "</r>"
    assert doc.to_xml(True) == DECL + "\n<r>\n" + "".join(f"  {line}\n" for line in lines) + "</r>\n"


# Compact output is written into room guessed from the source, a little more
# than the source's length: escapes that lengthen the text make it run past
# that room at every point of its last tags, where the text must move on
# without losing or repeating a byte.
@pytest.mark.parametrize("escapes", range(60, 110))
def test_output_outgrowing_its_room_at_every_point(escapes):
    name = "element-" + "n" * 40
    source = f"<{name}><b>{'>' * escapes}{'t' * 300}</b></{name}>"
    element = f"<{name}><b>{'&gt;' * escapes}{'t' * 300}</b></{name}>"
    doc = tw.parse(source)
    for _ in range(2):  # the second time in room for the length the first one had
        assert doc.to_xml(False) == DECL + element
    assert doc.root.to_xml(False) == element
    assert doc.root.children[0].to_xml(False) == element[len(name) + 2 : -len(name) - 3]


# A text that is not ASCII is written first into room for ASCII, then decoded;
# the document's later texts take another way. Both must give the same.
@pytest.mark.parametrize("where", ["start", "middle", "end"])
def test_non_ascii_output_written_again_is_unchanged(where):
    items = ["<i n='%d'>item %d</i>" % (k, k) for k in range(200)]
    items.insert({"start": 0, "middle": 100, "end": 200}[where], "<i n='\u00e9'>\u4e2d\u00e9\U0001f600</i>")
    source = "<r>" + "".join(items) + "</r>"
    expected = source.replace("'", '"')
    doc = tw.parse(source.encode())
    for _ in range(3):
        assert doc.to_xml(False) == DECL + expected
        assert doc.root.to_xml(False) == expected
        assert [child.to_xml(False) for child in doc.root.children] == [i.replace("'", '"') for i in items]


# Output shorter than its source by a little, by some and by much (comments
# are not written): the str is cut, shortened where it lies, or copied, and
# in each case is an ordinary str of exactly its text.
@pytest.mark.parametrize("comment", [0, 3000, 120_000])
def test_output_shorter_than_its_room_is_an_exact_str(comment):
    items = "".join(f"<i n='{k}'>item {k}</i>" for k in range(8000))
    source = f"<r>{items}<!--{'c' * comment}--></r>"
    expected = DECL + "<r>" + items.replace("'", '"') + "</r>"
    doc = tw.parse(source)
    for _ in range(2):
        written = doc.to_xml(False)
        assert len(written) == len(expected) and written == expected
        assert hash(written) == hash(expected) and written.encode() == expected.encode()
        assert (written + "!")[-2:] == ">!"


# Pieces written back exactly as they stand, so that a source made of them is
# its own compact text; neighbouring texts join into one.
CANONICAL_PIECES = ['<e i="{n}"/>', "<t>text {n}</t>", "x{n}", "<![CDATA[c{n} <&>]]>", "\n  ",
                    '<n a="{n}" b="&amp;"><m>v&lt;{n}</m><m/>w</n>']
WIDE_PIECES = ["<w>\u00e9{n}</w>", '<u v="\u20ac{n}"/>', "\U0001f600{n}"]


def _canonical_children(count, seed, pieces=CANONICAL_PIECES):
    rng = random.Random(seed)
    return "".join(rng.choice(pieces).format(n=k) for k in range(count))


# Large elements (of a hundred thousand records and more) are written by
# several threads where the processor has them, each writing a stretch of
# the children; the stretches must join into the one text, in order.
SHARED_CASES = {
    "children": '<r k="v">' + _canonical_children(80_000, 1) + "</r>",
    "text first": "<r>lead text" + _canonical_children(80_000, 2) + "</r>",
    "not ASCII": "<r>" + _canonical_children(80_000, 3, CANONICAL_PIECES + WIDE_PIECES) + "</r>",
    "one large child": '<r><a/><big z="1">' + _canonical_children(90_000, 4) + '</big><c x="1">tail</c>end</r>',
    "large grandchild": "<r><meta/>lead<data><rows>" + _canonical_children(90_000, 5) + '</rows><sum n="1"/></data>'
    + _canonical_children(300, 6) + "</r>",
    "text and sections only": "<r><a/><p>" + "".join(f"x{k}<![CDATA[c{k}]]>" for k in range(70_000)) + "</p><z/></r>",
    "one child each": "<r>" + "".join(f"<c>{_canonical_children(60, k)}</c>" for k in range(2500)) + "</r>",
}


@pytest.mark.parametrize("source", SHARED_CASES.values(), ids=SHARED_CASES.keys())
def test_large_elements_write_their_source_back(source):
    doc = tw.parse(source)
    inner = doc.xpath("//big")
    for _ in range(2):  # the second time in the buffers the first one left
        assert doc.to_xml(False) == DECL + source
        assert doc.root.to_xml(False) == source
        if inner:
            start = source.index("<big")
            assert inner[0].to_xml(False) == source[start : source.index("</big>") + len("</big>")]


def test_large_texts_written_in_turn_read_only_their_own():
    larger, smaller = SHARED_CASES["children"], SHARED_CASES["text first"][: -len("</r>")] + "<z/></r>"
    docs = [tw.parse(larger), tw.parse(smaller)]
    for _ in range(3):
        assert [doc.root.to_xml(False) for doc in docs] == [larger, smaller]


# The digests of the compact and pretty texts of each document in a file,
# and of its root element, as a fresh process writes them.
DIGEST_WRITTEN = r"""
import hashlib, sys
import _tarnwick
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        doc = _tarnwick.parse(f.read())
    texts = [doc.to_xml(pretty) for pretty in (False, True)] + [doc.root.to_xml(pretty) for pretty in (False, True)]
    print(" ".join(hashlib.sha256(text.encode("utf-8", "surrogatepass")).hexdigest() for text in texts))
"""


def test_large_elements_write_what_one_thread_writes(tmp_path):
    """Compact and pretty texts written by several threads are those of the
    caller's thread alone, which TARNWICK_THREADS=1 asks for."""
    paths = []
    for k, source in enumerate(SHARED_CASES.values()):
        paths.append(tmp_path / f"{k}.xml")
        paths[-1].write_text(source, encoding="utf-8")
    env = dict(os.environ, TARNWICK_THREADS="1")
    alone = subprocess.run([sys.executable, "-c", DIGEST_WRITTEN, *map(str, paths)], env=env, capture_output=True,
                           text=True)
    assert alone.returncode == 0, alone.stderr
    shared = subprocess.run([sys.executable, "-c", DIGEST_WRITTEN, *map(str, paths)], capture_output=True, text=True)
    assert shared.returncode == 0, shared.stderr
    assert shared.stdout.splitlines() == alone.stdout.splitlines()
    assert len(alone.stdout.splitlines()) == len(SHARED_CASES)
