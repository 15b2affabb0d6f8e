"""How the parser turns text, well-formed or not, into elements."""

import pytest

import _tarnwick
from conftest import tree


def root_of(xml):
    return _tarnwick.parse(xml).root


@pytest.mark.parametrize(
    "xml, expected",
    [
        pytest.param(
            '<?xml version="1.0"?>\n<!DOCTYPE r [<!ENTITY x "a>b"> <!ELEMENT r (#PCDATA)>]>'
            "<!-- c --><r>a<!-- <x/> -->b<?pi <y/> ?>c</r>",
            ("r", {}, "abc", []),
            id="prolog-comment-pi-doctype-leave-no-trace",
        ),
        pytest.param("<a>x</b><c/>", ("a", {}, "x", []), id="mismatched-end-tag-closes-innermost"),
        pytest.param(
            "<a><b></a>c</b>", ("a", {}, "c", [("b", {}, "", [])]), id="crossing-tags"
        ),
        pytest.param(
            "<a>one < two</a><b/>",
            ("a", {}, "one ", [("b", {}, "", [])]),
            id="stray-less-than-swallows-end-tag",
        ),
        pytest.param("<a>x<", ("a", {}, "x", []), id="lone-less-than-at-end-dropped"),
        pytest.param("<a>x<>y</a>", ("a", {}, "xy", []), id="empty-markup-dropped"),
        pytest.param("<a>x<1y>z</a>", ("a", {}, "xz", []), id="digit-after-less-than-skipped"),
        pytest.param("<a>x<!foo>z</a>", ("a", {}, "xz", []), id="unknown-declaration-skipped"),
        pytest.param("<a>x<!-- y</a>", ("a", {}, "x", []), id="unterminated-comment-runs-to-end"),
        pytest.param("<a>x<?>y</a>", ("a", {}, "x", []), id="pi-needs-question-mark-before-close"),
        pytest.param("<a>x<!DOCTYPE [", ("a", {}, "x", []), id="unterminated-doctype-ends-parse"),
        pytest.param(
            '<a><!doctype r [<!ENTITY x ">">]>t</a>', ("a", {}, "t", []), id="lowercase-doctype-counts-brackets"
        ),
        pytest.param(
            '<a><!DocType r [<!ENTITY x ">">]>t</a>',
            ("a", {}, '">]>t', []),
            id="mixed-case-doctype-ends-at-first-gt",
        ),
        pytest.param(
            "<a>&lt;&#65;&amp;&unknown;</a>", ("a", {}, "&lt;&#65;&amp;&unknown;", []), id="references-kept"
        ),
        pytest.param(
            "<a>\n  <b/>\n  <c></c>\n</a>",
            ("a", {}, "\n  \n  \n", [("b", {}, "", []), ("c", {}, "", [])]),
            id="whitespace-runs-are-text",
        ),
        pytest.param(
            "<a><b/><c /><d/ >x</a>",
            ("a", {}, " >x", [("b", {}, "", []), ("c", {}, "", []), ("d", {}, "", [])]),
            id="self-closing-forms",
        ),
        pytest.param(
            '<ελληνικά α="β">γ</ελληνικά>', ("ελληνικά", {"α": "β"}, "γ", []), id="utf8-names"
        ),
        pytest.param("\ufeff<a>t</a>", ("a", {}, "t", []), id="byte-order-mark-before-root"),
        pytest.param("<ns:a xml:lang='en'/>", ("ns:a", {"xml:lang": "en"}, "", []), id="prefixed-names"),
        pytest.param(
            "<a><![CDATA[<b>&x]]>c</a>", ("a", {}, "<b>&xc", []), id="cdata-is-text-not-markup"
        ),
        pytest.param("<a><![CDATA[abc", ("a", {}, "abc", []), id="cdata-unterminated-runs-to-end"),
        pytest.param("<a><![CDATA[]]></a>", ("a", {}, "", []), id="cdata-empty"),
    ],
)
def test_document_shape(xml, expected):
    assert tree(root_of(xml)) == expected


@pytest.mark.parametrize(
    "tag, attrs, text",
    [
        pytest.param("<a x=\"1\" y='2'>", {"x": "1", "y": "2"}, "", id="both-quotes"),
        pytest.param('<a x = "1"  y\t=\n"2">', {"x": "1", "y": "2"}, "", id="space-around-equals"),
        pytest.param("<a x>", {"x": ""}, "", id="name-without-value"),
        pytest.param("<a x=y>", {"x": "", "y": ""}, "", id="unquoted-word-is-another-attribute"),
        pytest.param("<a x=1 y='2'>", {"x": ""}, "1 y='2'>", id="unquoted-number-ends-attributes"),
        pytest.param('<a x="p>q<r">', {"x": "p>q<r"}, "", id="value-with-markup-bytes"),
        pytest.param('<a x="">', {"x": ""}, "", id="empty-value"),
        pytest.param('<a x="&amp;&#1;">', {"x": "&amp;&#1;"}, "", id="references-kept"),
        pytest.param('<a x="1" x="2">', {"x": "2"}, "", id="duplicate-last-wins-in-attrs"),
        pytest.param('<a "x">', {}, '"x">', id="quote-cannot-start-attribute"),
    ],
)
def test_attribute_forms(tag, attrs, text):
    element = root_of(tag + "</a>")
    assert element.attrs == attrs
    assert element.text == text


def test_unterminated_attribute_value_runs_to_end():
    element = root_of('<a x="abc <b/>')
    assert element.attrs == {"x": "abc <b/>"}
    assert element.children == []


def test_duplicate_attribute_first_value_for_attr():
    element = root_of('<a x="1" x="2"/>')
    assert (element.attr("x"), element.attrs["x"]) == ("1", "2")


def test_attribute_order_kept():
    assert list(root_of('<a z="1" b="2" m="3" b="4"/>').attrs.items()) == [("z", "1"), ("b", "4"), ("m", "3")]


def test_nesting_limit_turns_deeper_start_tags_into_siblings():
    doc = _tarnwick.parse("<e>" * 300)
    assert doc.element_count == 300
    element = doc.root
    for _ in range(254):
        (element,) = element.children
    # The 255th element is the innermost open one; the rest attach to it in order.
    deeper = element.children
    assert len(deeper) == 45
    assert all(child.children == [] for child in deeper)


def test_end_tags_at_the_nesting_limit_close_the_innermost_open_element():
    doc = _tarnwick.parse("<e>" * 256 + "x</e>y")
    element = doc.root
    for _ in range(254):
        (element,) = element.children
    # x follows the unopened 256th element inside the 255th; its end tag closes the 255th.
    assert [c.name for c in element.children] == ["e"]
    assert element.text == "x"
    assert element.children[0].text == ""


# Runs of name bytes and of spaces, and the search for the ">" of an end tag,
# read without a bound up to the last ">" of the text and with one after it:
# tags cut off after that ">", tags whose ">" is the text's last one, and
# text that runs on past it to markup that is cut off.
@pytest.mark.parametrize(
    "xml, expected",
    [
        pytest.param("<a>x</a", "<a>x</a>", id="end-tag-cut-off-in-name"),
        pytest.param("<a><b>y</b", "<a><b>y</b></a>", id="inner-end-tag-cut-off"),
        pytest.param("<a>t<bcd", "<a>t<bcd/></a>", id="start-tag-name-runs-to-end"),
        pytest.param("<a x='1'><b   ", '<a x="1"><b/></a>', id="spaces-run-to-end"),
        pytest.param("<a><b c", '<a><b c=""/></a>', id="attribute-name-runs-to-end"),
        pytest.param("<a><b c=", '<a><b c=""/></a>', id="equals-sign-at-end"),
        pytest.param("<a><b ", "<a><b/></a>", id="one-space-at-end"),
        pytest.param('<a><b c="', '<a><b c=""/></a>', id="value-opens-at-end"),
        pytest.param('<a><b c="d', '<a><b c="d"/></a>', id="value-runs-to-end"),
        pytest.param("<r><a>t</a></r", "<r><a>t</a></r>", id="last-gt-closes-inner-end-tag"),
        pytest.param("<r>>x</r><a", "<r>&gt;x</r>", id="start-tag-after-last-gt"),
        pytest.param("<r a='>' b='x'><s/></r", '<r a=">" b="x"><s/></r>', id="last-gt-ends-empty-element"),
        pytest.param("<r><a>t</a x='>'>u</r>", "<r><a>t</a>'&gt;u</r>", id="end-tag-ends-at-first-gt"),
        pytest.param("<r><a>t</a\n>u</r>", "<r><a>t</a>u</r>", id="end-tag-space-before-gt"),
        pytest.param("<r><a x='>'/ t", '<r><a x=">"/> t</r>', id="value-closes-past-last-gt-then-slash"),
        pytest.param("<r><a x='>'y='2'/ t", '<r><a x=">" y="2"/> t</r>', id="attribute-after-value-past-last-gt"),
        pytest.param("<r>t>u<a", "<r>t&gt;u<a/></r>", id="text-past-last-gt-then-start-tag"),
        pytest.param("<r>t>u</r", "<r>t&gt;u</r>", id="text-past-last-gt-then-end-tag"),
        pytest.param("<r>t>u<!-- c", "<r>t&gt;u</r>", id="text-past-last-gt-then-comment"),
        pytest.param("<r x='1'>t>u<a b='c", '<r x="1">t&gt;u<a b="c"/></r>', id="text-past-last-gt-then-value"),
    ],
)
def test_tags_around_the_last_gt(xml, expected):
    assert _tarnwick.parse(xml).to_xml(False) == '<?xml version="1.0" encoding="UTF-8"?>' + expected


@pytest.mark.parametrize("xml", ["", "no markup at all", "<", "<!-- only -->", "</a>", "<?pi?>"])
def test_documents_without_elements(xml):
    doc = _tarnwick.parse(xml)
    assert doc.element_count == 0
    assert tree(doc.root) == ("", {}, "", [])
    assert repr(doc.root) == "<Element ''>"


@pytest.mark.parametrize(
    "xml, count",
    [
        ("<a><b/><b/></a>", 3),
        ("<a/><b/>", 2),
        ('<a x="1">\n <b y="2"/>\n</a>', 2),
        ("<a><![CDATA[<b/>]]></a>", 1),
        ("<a/>text<b><c/></b>", 3),
    ],
)
def test_element_count(xml, count):
    assert _tarnwick.parse(xml).element_count == count


def test_first_top_level_element_is_root():
    doc = _tarnwick.parse("text<first/><second/>")
    assert doc.root.name == "first"


def test_bytes_parse_unchanged():
    doc = _tarnwick.parse(b"<a x='\xc3\xa9'>\xe2\x82\xac</a>")
    assert (doc.root.attrs, doc.root.text) == ({"x": "é"}, "€")


@pytest.mark.parametrize(
    "xml",
    [
        "<a>" + "é" * 40000 + "</a>",  # 80000 bytes: a value cut at 65535 would split a character
        "<a>" + "x" * 65535 + "</a>",
        "<a>" + "y" * 65536 + "<b>" + "z" * 200000 + "</b>" + "w" * 3 + "</a>",
    ],
    ids=["multibyte-over-16-bits", "exactly-16-bits", "several-long-runs"],
)
def test_long_text_runs_read_back_whole(xml):
    doc = _tarnwick.parse(xml)
    expected = xml.replace("<a>", "").replace("</a>", "").replace("<b>", "").replace("</b>", "")
    assert doc.root.text == expected


def test_long_attribute_values_read_back_whole():
    value = "ü" * 70000
    element = _tarnwick.parse(f'<a short="s" long="{value}" other="{"q" * 65536}"/>').root
    assert element.attrs == {"short": "s", "long": value, "other": "q" * 65536}
    assert element.attr("long") == value


def test_invalid_utf8_bytes_raise_on_reading_only():
    doc = _tarnwick.parse(b"<a\xff x='\xfe'>\xfd</a>")
    assert doc.element_count == 1
    for read in (lambda e: e.name, lambda e: e.text, lambda e: e.attrs, repr):
        with pytest.raises(UnicodeDecodeError):
            read(doc.root)


@pytest.mark.parametrize("make", [_tarnwick.parse, _tarnwick.Document], ids=["parse", "Document"])
def test_input_of_4_gib_is_refused(make):
    # Offsets in the node table are 32-bit; such input must not wrap around.
    big = bytes(2**32)
    with pytest.raises(ValueError, match="4 GiB"):
        make(big)


@pytest.mark.parametrize(
    "xml",
    [
        b"\x00<a>\x00</a>",
        b"<" * 1000,
        b"<a " * 300,
        b"<a x='" * 100,
        b"<!" * 100 + b"<![CDATA[" + b"<!--",
        bytes(range(256)) * 4,
        b"<a/>" * 5000 + b"</a>" * 5000,
    ],
)
def test_hostile_input_gives_a_document(xml):
    doc = _tarnwick.parse(xml)
    assert doc.element_count >= 0
    doc.root.children  # walking it must not crash


GROWTH_SCRIPT = r"""
import resource, sys
import _tarnwick

xml = "<r>" + "<a x='1'>t</a>" * 200_000 + "</r>"  # 3 MB
expected = _tarnwick.parse(xml).to_xml(False)
with open("/proc/self/statm") as f:
    in_use = int(f.read().split()[0]) * resource.getpagesize()
# Room for the input's copies and a node array grown step by step, but not for
# the worst-case reservation of one record per input byte.
limit = in_use + 20 * len(xml)
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
doc = _tarnwick.parse(xml)
assert doc.element_count == 200_001, doc.element_count
assert doc.to_xml(False) == expected
print("ok")
"""


def test_parse_falls_back_to_growing_the_node_array():
    import os
    import subprocess
    import sys

    if "asan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the sanitizer runtime cannot run under an address-space limit")
    result = subprocess.run([sys.executable, "-c", GROWTH_SCRIPT], capture_output=True, text=True)
    assert result.stdout.strip() == "ok", result.stderr


# Large tables are written into memory that a helper thread backs ahead of
# the parser; whatever it backed, the table holds only what the parser wrote.
# Fresh memory, kept memory, and kept memory that runs out part way must all
# give the same documents.
BACKED_AHEAD_SCRIPT = r"""
import _tarnwick

def document(items):
    return "<r>" + "".join(f'<a i="{i}">t{i}<b/></a>' for i in range(items)) + "</r>"

DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'
small, large = document(150_000), document(400_000)
shapes = []
for xml in (large, small, large, small):  # fresh, kept, kept then fresh, kept
    doc = _tarnwick.parse(xml)
    last = doc.root.children[-1]
    shapes.append((doc.element_count, last.attrs, last.text, doc.to_xml(False) == DECLARATION + xml))
print(shapes)
"""


def test_tables_in_fresh_and_kept_memory_are_the_same():
    import subprocess
    import sys

    result = subprocess.run([sys.executable, "-c", BACKED_AHEAD_SCRIPT], capture_output=True, text=True)
    large = (800_001, {"i": "399999"}, "t399999", True)
    small = (300_001, {"i": "149999"}, "t149999", True)
    assert result.stdout.strip() == repr([large, small, large, small]), result.stderr


def in_new_thread(work):
    """work() run on a thread of its own, which starts with no kept memory."""
    import threading

    results = []
    thread = threading.Thread(target=lambda: results.append(work()))
    thread.start()
    thread.join()
    return results[0]


def shape(xml):
    doc = _tarnwick.parse(xml)
    # The parent links are read by the parent step, the child links by the writer.
    return doc.element_count, doc.xpath_string("//a/../@n"), doc.to_xml(False)


# A short text starts in the memory its thread kept from the last parse; one
# with more records than that memory holds grows out of it part way.
@pytest.mark.parametrize(
    "earlier",
    [
        pytest.param("<r n='1'>" + "<p>abcdefgh</p>" * 20_000 + "</r>", id="kept-memory-outgrown"),
        pytest.param("<r n='1'>" + "<a/>" * 120_000 + "</r>", id="kept-memory-large-enough"),
        pytest.param("<r n='1'>" + "x" * 300_000 + "</r>", id="kept-memory-too-small-to-start-in"),
    ],
)
def test_short_texts_after_an_earlier_parse_on_the_thread(earlier):
    dense = "<r n='2'>" + "<a/>" * 75_000 + "</r>"
    alone = in_new_thread(lambda: shape(dense))
    after = in_new_thread(lambda: (shape(earlier), shape(dense))[1])
    assert alone[:2] == (75_001, "2")
    assert after == alone
