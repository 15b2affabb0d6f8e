"""Conversions between str and UTF-8 at the module's edge: to_xml and the
other str results are made from the writer's bytes by the module's own
decoder, and a str without a UTF-8 form of its own is encoded by the module's
own encoder for parse. Both must give exactly what the interpreter's
conversions give, raise exactly what they raise, and do so on every vector
path (the last test runs this file again under each)."""

import ctypes
import gc
import os
import random
import re
import subprocess
import sys

import pytest

import _tarnwick as tw

DECL = '<?xml version="1.0" encoding="UTF-8"?>'

# Code points at the edges of every width and UTF-8 length.
EDGES = [0x7F, 0x80, 0xA0, 0xFF, 0x100, 0x7FF, 0x800, 0xFFF, 0x1000, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF,
         0x10000, 0x1F600, 0xFFFFF, 0x100000, 0x10FFFF]
# Ranges drawn from, by the widest code point they allow.
RANGES = {
    "ascii": [(0x20, 0x7E)],
    "latin1": [(0x20, 0x7E), (0x80, 0xFF)],
    "bmp": [(0x20, 0x7E), (0x80, 0xFF), (0x100, 0x7FF), (0x800, 0xD7FF), (0xE000, 0xFFFF)],
    "astral": [(0x20, 0x7E), (0x80, 0xFF), (0x800, 0xD7FF), (0x10000, 0x10FFFF)],
}
MARKUP = set("<>&\"'")


def random_text(rng, widest, length):
    """Text without markup: ASCII runs of every length against the vector
    widths, and code points of the ranges up to widest, edges included."""
    parts = []
    while sum(map(len, parts)) < length:
        if rng.random() < 0.4:
            parts.append("".join(rng.choice("abcxyz 0123\n\t") for _ in range(rng.randint(1, 70))))
        else:
            low, high = rng.choice(RANGES[widest])
            code = rng.choice([c for c in EDGES if low <= c <= high] or [low]) if rng.random() < 0.2 \
                else rng.randint(low, high)
            char = chr(code)
            if char not in MARKUP:
                parts.append(char * rng.randint(1, 5))
    return "".join(parts)


def make_texts():
    rng = random.Random(1907)
    for widest in RANGES:
        for length in (64, 65, 100, 500, 5000, 70_000):
            yield pytest.param(random_text(rng, widest, length), id=f"{widest}-{length}")
    # One code point of each kind at the very end and the very start of a long text.
    for code in EDGES:
        yield pytest.param("q" * 100 + chr(code), id=f"last-{code:X}")
        yield pytest.param(chr(code) + "q" * 100, id=f"first-{code:X}")


TEXTS = list(make_texts())


def utf8_form_is_kept(text):
    """Asks the interpreter for the str's UTF-8 form, which it then keeps."""
    ask = ctypes.pythonapi.PyUnicode_AsUTF8AndSize
    ask.restype = ctypes.c_void_p
    ask.argtypes = [ctypes.py_object, ctypes.c_void_p]
    assert ask(text, None)
    return text


class Text(str):
    """A str subclass, whose characters are kept apart from the object."""


def tree(element):
    return (element.name, element.attrs, element.text, [tree(child) for child in element.children])


@pytest.mark.parametrize("text", TEXTS)
def test_str_results_equal_the_interpreters_decoding(text):
    source = f'<r a="{text}" b="{text[:70]}"><t>{text}</t>{text[::-1]}</r>'
    for doc in (tw.parse(source.encode()), tw.parse(source)):
        assert doc.to_xml(False) == DECL + source
        assert doc.root.to_xml(False) == source
        assert doc.xpath_string("/r/t") == text
        assert doc.xpath_string("/r/@a") == text
        assert f"<t>{text}</t>" in doc.to_xml(True)


@pytest.mark.parametrize("text", TEXTS)
def test_parse_of_str_equals_parse_of_its_utf8(text):
    source = f'<r a="{text}"><t>{text}</t>{text}<u/></r>'
    expected = tw.parse(source.encode())
    for given in (source, utf8_form_is_kept(source + " "), Text(source)):
        doc = tw.parse(given)
        assert tree(doc.root) == tree(expected.root)
        assert doc.to_xml() == expected.to_xml()
    assert tree(tw.Document(source).root) == tree(expected.root)


# Every form that strict decoding refuses, and valid neighbours that it takes.
INVALID_UTF8 = {
    "lone continuation": b"\x80",
    "last continuation": b"\xbf",
    "overlong two bytes C0": b"\xc0\x80",
    "overlong two bytes C1": b"\xc1\xbf",
    "overlong three bytes": b"\xe0\x80\x80",
    "overlong three bytes, highest": b"\xe0\x9f\xbf",
    "surrogate, lowest": b"\xed\xa0\x80",
    "surrogate, highest": b"\xed\xbf\xbf",
    "overlong four bytes": b"\xf0\x80\x80\x80",
    "overlong four bytes, highest": b"\xf0\x8f\xbf\xbf",
    "above U+10FFFF": b"\xf4\x90\x80\x80",
    "lead F5": b"\xf5\x80\x80\x80",
    "lead FF": b"\xff",
    "two bytes cut short": b"\xc3",
    "three bytes cut after one": b"\xe2",
    "three bytes cut after two": b"\xe2\x82",
    "four bytes cut after three": b"\xf0\x9f\x98",
    "second byte not a continuation": b"\xc3\x41",
    "third byte not a continuation": b"\xe2\x82\x41",
    "fourth byte not a continuation": b"\xf0\x9f\x98\x41",
    "continuation after a whole sequence": b"\xc3\xa9\xa9",
}
VALID_NEIGHBOURS = [b"\xc2\x80", b"\xdf\xbf", b"\xe0\xa0\x80", b"\xed\x9f\xbf", b"\xee\x80\x80", b"\xf0\x90\x80\x80",
                    b"\xf4\x8f\xbf\xbf"]


def decoding_error(data):
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as error:
        return error.args
    raise AssertionError(f"{data!r} decodes")


@pytest.mark.parametrize("form", INVALID_UTF8.values(), ids=INVALID_UTF8.keys())
@pytest.mark.parametrize("before", [0, 1, 31, 63, 64, 100, 70_000], ids=lambda n: f"after-{n}")
@pytest.mark.parametrize("place", ["text", "attribute", "value end"])
@pytest.mark.parametrize("neighbour", [b"", b"\xc3\xa9", b"\xc3\xa9\xe2\x82\xac"], ids=["ascii", "two-byte", "three-byte"])
def test_invalid_utf8_raises_what_the_interpreter_raises(form, before, place, neighbour):
    pad = b"p" * before + neighbour
    if place == "text":
        source = b"<r>" + pad + form + b" tail</r>"
    elif place == "attribute":
        source = b'<r a="' + pad + form + b'"/>'
    else:
        source = b"<r>" + pad + form + b"</r>"
    doc = tw.parse(source)
    with pytest.raises(UnicodeDecodeError) as raised:
        doc.to_xml(False)
    assert raised.value.args == decoding_error(DECL.encode() + source)
    with pytest.raises(UnicodeDecodeError) as raised:
        doc.root.to_xml(False)
    assert raised.value.args == decoding_error(source)
    if place == "value end":
        with pytest.raises(UnicodeDecodeError) as raised:
            doc.xpath_string("/r")
        assert raised.value.args == decoding_error(pad + form)


@pytest.mark.parametrize("sequence", VALID_NEIGHBOURS, ids=lambda s: s.hex())
def test_valid_sequences_beside_invalid_forms_decode(sequence):
    source = b"<r>" + b"v" * 70 + sequence * 3 + b"</r>"
    assert tw.parse(source).to_xml(False) == (DECL.encode() + source).decode()


def decodes_as_the_interpreter_does(convert, data):
    try:
        expected = data.decode()
    except UnicodeDecodeError as error:
        with pytest.raises(UnicodeDecodeError) as raised:
            convert()
        assert raised.value.args == error.args
    else:
        assert convert() == expected


# Whole blocks of bytes are judged at once, each byte with the three before
# it: every form at every offset of a block, after text that is not ASCII (so
# that no block is passed over as ASCII), followed by more or by the end.
@pytest.mark.parametrize("form", [*INVALID_UTF8.values(), *VALID_NEIGHBOURS],
                         ids=[*INVALID_UTF8, *(sequence.hex() for sequence in VALID_NEIGHBOURS)])
def test_every_form_at_every_offset_of_a_block(form):
    for offset in range(70):
        for after in (b"", b"\xc3\xa9" * 20, b"z" * 40):
            value = b"\xc3\xa9" * 40 + b"q" * offset + form + after
            doc = tw.parse(b"<r>" + value + b"</r>")
            decodes_as_the_interpreter_does(lambda: doc.xpath_string("/r"), value)


# The same, in texts of a document that wrote text of a given kind before,
# which are decoded as they are judged: after ASCII too, where a sequence cut
# short by a block of ASCII is the block's fault.
@pytest.mark.parametrize("kind", ["\u00e9", "\u20ac", "\U0001f600"], ids=["latin1", "bmp", "astral"])
@pytest.mark.parametrize("form", [*INVALID_UTF8.values(), *VALID_NEIGHBOURS],
                         ids=[*INVALID_UTF8, *(sequence.hex() for sequence in VALID_NEIGHBOURS)])
def test_every_form_at_every_offset_of_a_block_after_a_text_not_ascii(kind, form):
    values = [lead + b"q" * offset + form + after
              for lead in (b"", b"\xc3\xa9" * 40)
              for offset in range(70)
              for after in (b"", b"\xc3\xa9" * 20, b"z" * 40)]
    first = f"<w>{kind * 40}</w>".encode()
    doc = tw.parse(b"<r>" + first + b"".join(b"<v>" + value + b"</v>" for value in values) + b"</r>")
    written_first, *children = doc.root.children
    for child, value in zip(children, values):
        assert written_first.to_xml(False) == first.decode()
        decodes_as_the_interpreter_does(lambda: child.to_xml(False), b"<v>" + value + b"</v>")


# Long runs of ASCII are decoded several blocks a step: a run of every length
# up to several steps, then a sequence that is not ASCII or not valid, in a
# text decoded as it is judged (its document wrote a text of that kind first).
@pytest.mark.parametrize("form", [b"\xc3\xa9", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80", b"\xff", b"\xe2\x82"],
                         ids=["latin1", "bmp", "astral", "invalid", "cut short"])
def test_runs_of_ascii_of_every_length_before_a_sequence(form):
    values = [b"q" * run + form + after for run in range(260) for after in (b"", b"z" * 40)]
    first = "<w>\U0001f600\u20ac\u00e9</w>".encode()
    doc = tw.parse(b"<r>" + first + b"".join(b"<v>" + value + b"</v>" for value in values) + b"</r>")
    written_first, *children = doc.root.children
    assert written_first.to_xml(False) == first.decode()
    for child, value in zip(children, values):
        decodes_as_the_interpreter_does(lambda: child.to_xml(False), b"<v>" + value + b"</v>")


def test_random_mixes_of_forms_decode_as_the_interpreter_decodes():
    rng = random.Random(20261219)
    pieces = [*INVALID_UTF8.values(), *VALID_NEIGHBOURS, b"\xc3\xa9", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80",
              b"a", b"bc", b"\x7f", b"\xc2\xa0"]
    # Valid ones, mostly, but for one form in a few of them.
    valid = [piece for piece in pieces if piece not in INVALID_UTF8.values()]
    for _ in range(400):
        chosen = [rng.choice(valid) for _ in range(rng.randint(20, 150))]
        if rng.random() < 0.5:
            chosen[rng.randrange(len(chosen))] = rng.choice(pieces)
        value = b"".join(chosen)
        doc = tw.parse(b"<r>" + value + b"</r>")
        decodes_as_the_interpreter_does(lambda: doc.xpath_string("/r"), value)


# Where a text that starts as ASCII stops being so: inside and at the edges of
# the steps that the copy of ASCII text checks.
ASCII_PREFIXES = [0, 100, 4095, 4096, 4097, 8191, 70_000, (1 << 20) - 1, 1 << 20, (1 << 20) + 4096 + 3]


@pytest.mark.parametrize("prefix", ASCII_PREFIXES)
@pytest.mark.parametrize("tail", [b"\xc3\xa9", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80", b"\xff", b"\xed\xa0\x80"],
                         ids=["latin1", "bmp", "astral", "invalid", "surrogate"])
def test_text_that_starts_as_ascii(prefix, tail):
    source = b"<r>" + b"a" * prefix + tail + b"z" * 5000 + b"</r>"
    doc = tw.parse(source)
    try:
        expected = source.decode()
    except UnicodeDecodeError as error:
        with pytest.raises(UnicodeDecodeError) as raised:
            doc.root.to_xml(False)
        assert raised.value.args == error.args
    else:
        assert doc.root.to_xml(False) == expected


# The text below an element joins its runs (texts and CDATA sections at any
# depth) before it is decoded: a sequence may start in one run and end in the
# next, and a form that is not valid is the joined text's fault. Many runs
# are joined without the interpreter lock.
JOINED_RUNS = {
    "ascii": [b"plain", b" words"],
    "latin1": [b"caf\xc3\xa9", b" ok"],
    "bmp": [b"\xe2\x82\xac", b"ascii after"],
    "astral": [b"x", b"\xf0\x9f\x98\x80"],
    "sequence split by markup": [b"a\xc3", b"\xa9b"],
    "invalid": [b"ok", b"\xff"],
    "cut short at the end": [b"ok", b"\xe2\x82"],
    "surrogate": [b"\xed\xa0\x80", b"z"],
}


@pytest.mark.parametrize("runs", JOINED_RUNS.values(), ids=JOINED_RUNS.keys())
@pytest.mark.parametrize("count", [1, 3, 30_000], ids=lambda n: f"{n}-times")
def test_text_of_many_runs_decodes_as_the_interpreter_does(runs, count):
    first, second = runs
    # The text of a lone child, then of runs below elements and in CDATA.
    body = b"<a>" + b"<![CDATA[" + first + b"]]>" + b"<b>" + second + b"</b></a>"
    source = b'<r a="' + first + b'">' + body * count + b"</r>"
    doc = tw.parse(source)
    joined = (first + second) * count
    decodes_as_the_interpreter_does(lambda: doc.root.text, joined)
    decodes_as_the_interpreter_does(lambda: doc.xpath_string("/r"), joined)
    decodes_as_the_interpreter_does(lambda: doc.xpath_string("/r/a"), first + second)
    decodes_as_the_interpreter_does(lambda: doc.xpath_string("/r/@a"), first)
    # An attribute's own value is its string-value, but it holds no text.
    assert doc.xpath("/r/@a")[0].text == ""


def test_ascii_text_larger_than_the_copy_backs_ahead():
    item = '<item id="7">plain &amp; simple</item>'
    source = "<r>" + item * (40_000_000 // len(item)) + "</r>"
    assert tw.parse(source).to_xml(False) == DECL + source


def refusal_of(call, text):
    with pytest.raises(TypeError) as raised:
        call(text)
    return str(raised.value)


# The encoder keeps the ASCII before the first unit that is not, wherever that
# lies against its vectors, and takes units from U+8000 on for what they are.
@pytest.mark.parametrize("ascii", [0, 1, 31, 63, 64, 65, 127, 128, 129, 255])
@pytest.mark.parametrize("char", ["\u00e9", "\u07ff", "\u0800", "\u8000", "\uffff", "\U0001f600"],
                         ids=lambda c: f"{ord(c):X}")
def test_encoding_after_a_stretch_of_ascii_of_any_length(ascii, char):
    text = "<r>" + "a" * ascii + char + "b" * 40 + char * 3 + "c" * 150 + char + "</r>"
    expected = tw.parse(text.encode())
    doc = tw.parse(text)
    assert doc.to_xml() == expected.to_xml()
    assert doc.root.text == text[3:-4]


@pytest.mark.parametrize("surrogate", [0xD800, 0xDBFF, 0xDC00, 0xDFFF], ids=lambda c: f"{c:X}")
@pytest.mark.parametrize("at", [0, 7, 15, 31, 33, 70_000])
@pytest.mark.parametrize("widest", ["\u00e9", "\u20ac", "\U0001f600"], ids=["latin1", "bmp", "astral"])
# Followed by more text, the surrogate lies inside a whole vector block, not in the units left after the last.
@pytest.mark.parametrize("after", ["", "t" * 70], ids=["in-the-rest", "in-a-block"])
def test_str_with_a_lone_surrogate_is_refused_as_before(surrogate, at, widest, after):
    text = "<r>" + "s" * at + chr(surrogate) + widest + after + "</r>"
    message = refusal_of(tw.parse, text)
    assert message.startswith("parse(): incompatible function arguments.")
    assert message.endswith(f"Invoked with: {text!r}")
    message = refusal_of(tw.Document, text)
    assert message.startswith("__init__(): incompatible constructor arguments.")
    assert message.endswith(f"Invoked with: {text!r}")


# A str of more than 8 MiB of code units is encoded in pieces, side by side,
# by several threads. Stretches of ASCII and of wider code points of random
# lengths give the pieces forms of different lengths, so that each form must
# start where the one before it ends.
def large_wide_str(widest, seed):
    rng = random.Random(seed)
    wider = {"latin1": "\u00e9\u00ff", "bmp": "\u00e9\u20ac\u0800\uffff", "astral": "\u00e9\u20ac\U0001f600"}[widest]
    unit_bytes = {"latin1": 1, "bmp": 2, "astral": 4}[widest]
    parts, units, k = ["<r>"], 0, 0
    while units * unit_bytes < (9 << 20):
        if k % 3:
            body = "a" * rng.randint(0, 40_000)
        else:
            body = "".join(rng.choice(wider) for _ in range(rng.randint(0, 5_000)))
        part = f"<e n='{k}'>{body}</e>"
        parts.append(part)
        units += len(part)
        k += 1
    parts.append("</r>")
    return "".join(parts)


@pytest.mark.parametrize("widest", ["latin1", "bmp", "astral"])
def test_large_str_encoded_in_pieces_is_its_utf8_form(widest):
    text = large_wide_str(widest, seed=len(widest))
    doc = tw.parse(text)
    expected = tw.parse(text.encode())
    assert doc.to_xml(False) == expected.to_xml(False)
    assert [child.text for child in doc.root.children] == [child.text for child in expected.root.children]


@pytest.mark.parametrize("where", [0.0, 0.5, 1.0])
def test_large_str_with_a_lone_surrogate_in_any_piece_is_refused(where):
    text = large_wide_str("bmp", seed=3)
    at = min(len(text) - 5, int(len(text) * where) + 3)
    text = text[:at] + "\ud800" + text[at:]
    with pytest.raises(TypeError) as raised:
        tw.parse(text)
    assert str(raised.value).startswith("parse(): incompatible function arguments.")


def test_document_outlives_the_str_it_was_parsed_from():
    def source():
        return "<r>" + "".join(f"<i n='{k}'>\u00e9t\u00e9 \u20ac{k} \U0001f600</i>" for k in range(20_000)) + "</r>"

    doc = tw.parse(source())  # the only reference to the str is the argument's
    gc.collect()
    for _ in range(3):
        [str(k) * 50 for k in range(20_000)]  # reuse what the str's memory was
    expected = tw.parse(source().encode())
    assert doc.to_xml() == expected.to_xml()
    assert tree(doc.root) == tree(expected.root)


@pytest.mark.parametrize("text", ["plain text", "caf\u00e9 \u20ac \U0001f600 " * 10], ids=["ascii", "wider"])
def test_helpers_return_a_str_they_need_not_change_itself(text):
    assert tw._escape(text, False) is text
    assert tw._unescape(text) is text
    assert tw._escape(text + "&", False) == text + "&amp;"
    assert tw._unescape(text + "&amp;") == text + "&"


# Once a document has written text that is not ASCII, its later texts are
# decoded in one pass into a str of the kind its last such text had. Texts of
# every other kind, ASCII ones whose source is not (the writer leaves out
# comments and processing instructions) and texts that are not valid UTF-8
# must come out exactly as the first text of a document does: the same str,
# of the narrowest kind (a str of another kind never equals it), or the same
# error. Subtrees of one document are written in alternation, short and
# longer than a vector block, and large enough to be decoded without the lock.
def subtree_sources():
    rng = random.Random(2113)
    sources = {}
    for widest in RANGES:
        for length in (70, 333, 70_000):
            sources[f"{widest}-{length}"] = f"<s>{random_text(rng, widest, length)}</s>".encode()
    quiet = "".join(f"<!--\u00e9{k}\u20ac--><q>{k}</q><?pi \U0001f600?>" for k in range(3000))
    sources["ascii-from-wider-source"] = f"<s>{quiet}</s>".encode()
    sources["latin1-from-wider-source"] = f"<s><!--\u20ac-->\u00e9{'x' * 100}<?pi \U0001f600?></s>".encode()
    # Mostly ASCII, a wider code point every 36: a str with room for a unit a
    # byte holds more than a kilobyte it does not need, and less than a sixteenth.
    for name, char in (("latin1", "\u00e9"), ("bmp", "\u20ac"), ("astral", "\U0001f600")):
        sources[f"{name}-sparse"] = f"<s>{('q' * 35 + char) * 2000}</s>".encode()
    sources["invalid"] = b"<s>" + b"abc" * 30 + b"\xe2\x82" + b"xyz" * 30 + b"</s>"
    sources["invalid-large"] = b"<s>\xc3\xa9" + b"q" * 70_000 + b"\xc3</s>"
    return sources


SUBTREES = subtree_sources()


def compact_form(source):
    """What the compact writer gives for a subtree source of subtree_sources."""
    return re.sub(rb"<!--.*?-->|<\?pi .*?\?>", b"", source, flags=re.DOTALL)


def alternations():
    names = list(SUBTREES)
    rng = random.Random(5)
    for first in ("bmp-333", "astral-70000", "latin1-333", "ascii-from-wider-source"):
        for second in names:
            if second != first:
                yield pytest.param([first, second, first, second, "document"], id=f"{first}-{second}")
    for k in range(6):
        yield pytest.param(rng.sample(names + ["document"] * 2, len(names) + 2), id=f"shuffled-{k}")


@pytest.mark.parametrize("order", list(alternations()))
def test_texts_of_other_kinds_after_one_that_is_not_ascii(order):
    names = list(SUBTREES)
    source = b"<r>" + b"".join(SUBTREES[name] for name in names) + b"</r>"
    doc = tw.parse(source)
    children = dict(zip(names, doc.root.children))
    expected = {name: compact_form(SUBTREES[name]) for name in names}
    expected["document"] = DECL.encode() + compact_form(source)
    for _ in range(2):
        for name in order:
            write = doc.to_xml if name == "document" else children[name].to_xml
            try:
                want = expected[name].decode("utf-8")
            except UnicodeDecodeError as error:
                with pytest.raises(UnicodeDecodeError) as raised:
                    write(False)
                assert raised.value.args == error.args
                continue
            written = write(False)
            assert type(written) is str and written == want
            assert max(written) == max(want)


@pytest.mark.skipif(os.environ.get("TARNWICK_SIMD") is not None, reason="runs once, from the default path")
@pytest.mark.parametrize("level", ["scalar", "sse2", "avx2"])
def test_every_vector_path_passes_this_file(level):
    env = dict(os.environ, TARNWICK_SIMD=level)
    result = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-x", "-p", "no:cacheprovider", __file__],
        env=env, capture_output=True, text=True,
    )
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
