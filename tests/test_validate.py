"""The tag-pairing check: validate returns its problems as messages."""

import random

import pytest

import _tarnwick as tw


def end_without_start(name):
    return f"End tag </{name}> without matching start tag"


def mismatch(expected, got):
    return f"Mismatched tags: expected </{expected}>, got </{got}>"


def unclosed(name):
    return f"Unclosed tag: <{name}>"


CASES = [
    ("empty", "", []),
    ("no-markup", "just text & more", []),
    ("well-formed", '<?xml version="1.0"?><a x="1"><b>t</b><c/></a>', []),
    ("mismatch-pops-innermost", "<a><b></a>", [mismatch("b", "a"), unclosed("a")]),
    ("end-without-start", "</a>", [end_without_start("a")]),
    ("unclosed-innermost-first", "<a><b>", [unclosed("b"), unclosed("a")]),
    ("every-problem-in-order", "</x><a><b></c></a></a><d>",
     [end_without_start("x"), mismatch("b", "c"), end_without_start("a"), unclosed("d")]),
    ("self-closing", "<a><b/><c /><d x='1'/></a>", []),
    ("slash-and-gt-in-quotes", "<a href=\"http://x/y?a>b\" t='/>'>x</a>", []),
    ("quote-of-other-kind-inside", "<a t='\"/>' u=\"'>\">x</a>", []),
    ("end-tag-with-blank", "<a></a >", []),
    ("case-matters", "<a></A>", [mismatch("a", "A")]),
    ("prefix-is-part-of-name", "<x:a></a>", [mismatch("x:a", "a")]),
    ("empty-end-tag-nothing-open", "</>", [end_without_start("")]),
    ("empty-end-tag-mismatch", "<a></>", [mismatch("a", "")]),
    ("slash-belongs-to-end-name", "<a></a/>", [mismatch("a", "a/")]),
    ("end-tag-name-stops-at-blank", "<a></a b>", []),
    ("tags-in-comment", "<a><!-- <b> </c> --></a>", []),
    ("comment-with-one-dash", "<a><!- </b> --></a>", []),
    ("unterminated-comment-hides-rest", "<a><!-- </a>", [unclosed("a")]),
    ("tags-in-cdata", "<a><![CDATA[</b><c>]]></a>", []),
    ("unterminated-cdata", "<a><![CDATA[</a>", [unclosed("a")]),
    ("doctype-up-to-first-gt", "<!DOCTYPE r [<!ELEMENT r ANY> </z> ]><r></r>", [end_without_start("z")]),
    ("declaration-without-gt", "<a><!ELEMENT", [unclosed("a")]),
    ("pi-skipped", "<a><?pi </b> ?></a>", []),
    ("pi-question-gt-at-once", "<?><a></a>", []),
    ("unterminated-pi", "<a><?pi </a>", [unclosed("a")]),
    # The nameless tag ends at the end tag's "/", so the end tag is never seen.
    ("nameless-start-tag", "<a>1 < 2</a>", [unclosed("a")]),
    ("nameless-tag-pushes-nothing", "< ><a></a>", []),
    ("lt-as-last-byte", "<a></a><", []),
    ("cut-off-start-tag", "<a><b x='1", [unclosed("b"), unclosed("a")]),
    ("cut-off-start-tag-no-quote", "<a><b", [unclosed("b"), unclosed("a")]),
    ("cut-off-end-tag", "<a></a", []),
    ("name-to-slash", "<a/b>", []),
    ("utf8-names", "<é><ü></é>", [mismatch("ü", "é"), unclosed("é")]),
]


@pytest.mark.parametrize("xml, expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_messages(xml, expected):
    assert tw.validate(xml) == expected


# Tags that span several vector blocks, with the byte that matters at every
# offset in a block: the search for a tag's end carries its quote from block
# to block, and a name may be longer than a block. Trailing text leaves room
# after an end tag, where whole words of its name are compared.
PADS = [0, 1, 7, 8, 15, 16, 30, 31, 32, 33, 63, 64, 65, 100]
LONG_CASES = [
    ("gt-in-double-quotes", '<a v="{pad}>/">x</a>', lambda name: []),
    ("gt-in-single-quotes", "<a v='{pad}>/'>x</a>", lambda name: []),
    ("both-kinds-of-quote", "<a v=\"{pad}'>\" w='\"/{pad}'>x</a>", lambda name: []),
    ("self-closing-after-quotes", '<a><b v="{pad}" w="{pad}"/></a>', lambda name: []),
    ("unclosed-quote-runs-to-end", '<a><b v="{pad}></b></a>', lambda name: [unclosed("b"), unclosed("a")]),
    ("long-name", "<{name}><b/></{name}>", lambda name: []),
    ("long-name-mismatch", "<{name}></{name}x>", lambda name: [mismatch(name, name + "x")]),
    ("end-tag-longer-than-open-name", "<{name}></{name}s>{pad}", lambda name: [mismatch(name, name + "s")]),
    ("end-tag-with-blank-before-gt", "<{name}></{name} >{pad}", lambda name: []),
    ("end-tag-shorter-than-open-name", "<{name}s></{name}>{pad}", lambda name: [mismatch(name + "s", name)]),
]


@pytest.mark.parametrize("pad", PADS)
@pytest.mark.parametrize("template, expected", [c[1:] for c in LONG_CASES], ids=[c[0] for c in LONG_CASES])
def test_tags_across_blocks(template, expected, pad):
    name = "n" * pad + "e"
    xml = template.format(pad="x" * pad, name=name)
    assert tw.validate(xml) == expected(name)


# White space is the C locale's set, whatever the process locale says. The
# trailing text makes the tag long enough for the vector search of names.
@pytest.mark.parametrize("tail", ["", " " * 40], ids=["short", "padded"])
@pytest.mark.parametrize("space", [" ", "\t", "\n", "\v", "\f", "\r"], ids=repr)
def test_white_space_ends_names(space, tail):
    assert tw.validate(f"<a{space}x='1'></a{space}>{tail}") == []


@pytest.mark.parametrize("tail", ["", "." * 40], ids=["short", "padded"])
@pytest.mark.parametrize("byte", ["\x00", "\x08", "\x0e", "\x1c", "\x1f", "!", "\x85", "\xa0", "\u3000"], ids=repr)
def test_other_bytes_are_part_of_names(byte, tail):
    assert tw.validate(f"<a{byte}></a>{tail}") == [mismatch(f"a{byte}", "a")]


def test_argument_forms_and_signature():
    assert tw.validate(xml="</a>") == tw.validate(b"</a>") == [end_without_start("a")]
    assert tw.validate.__doc__.splitlines()[0] == "validate(xml: str) -> list[str]"
    assert "Check well-formedness of an XML string." in tw.validate.__doc__
    names = [n for n in vars(tw) if n in ("parse", "parse_file", "validate")]
    assert names == ["parse", "parse_file", "validate"]
    with pytest.raises(TypeError):
        tw.validate(1)


def test_non_utf8_name_raises_unicode_decode_error():
    with pytest.raises(UnicodeDecodeError):
        tw.validate(b"<a\xff>")


def test_never_raises_on_garbage():
    rng = random.Random(3)
    alphabet = "<>/!?-[]'\" =aAbCDATc\n\t"
    for _ in range(2000):
        text = "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 40)))
        messages = tw.validate(text)
        assert all(m.startswith(("End tag </", "Mismatched tags: ", "Unclosed tag: <")) for m in messages)
