"""How a document holds its text: bytes and str are read where they lie and
kept alive by the document; buffers that can change are copied."""

import array
import gc
import os
import subprocess
import sys

import pytest

import _tarnwick

XML = '<r a="1">t<b>é</b></r>'


@pytest.mark.parametrize("make", [_tarnwick.parse, _tarnwick.Document], ids=["parse", "Document"])
@pytest.mark.parametrize(
    "source, kept",
    [
        (XML.encode(), True),
        (XML, True),
        ('<r a="1">t<b>e</b></r>', True),
        (bytearray(XML.encode()), False),
        (memoryview(XML.encode()), False),
        (array.array("B", XML.encode()), False),
    ],
    ids=["bytes", "str", "ascii-str", "bytearray", "memoryview", "array"],
)
def test_immutable_input_is_kept_and_the_rest_copied(make, source, kept):
    before = sys.getrefcount(source)
    doc = make(source)
    assert sys.getrefcount(source) - before == (1 if kept else 0)
    root = doc.root
    del doc
    gc.collect()
    # The document lives on in its Element, and with it what it reads.
    assert sys.getrefcount(source) - before == (1 if kept else 0)
    assert root.attrs == {"a": "1"} and root.text in ("té", "te")
    del root
    gc.collect()
    assert sys.getrefcount(source) == before


def test_a_copied_buffer_may_change_afterwards():
    source = bytearray(XML.encode())
    doc = _tarnwick.parse(source)
    source[1:2] = b"xyz"
    source.extend(b"<junk/>" * 1000)
    assert doc.root.name == "r" and doc.to_xml(False).endswith('<r a="1">t<b>é</b></r>')


def test_a_kept_str_gives_the_same_document_as_its_bytes():
    text = "<r>" + "<a x='ünï'>çödé</a>" * 1000 + "</r>"
    assert _tarnwick.parse(text).to_xml(False) == _tarnwick.parse(text.encode()).to_xml(False)


@pytest.mark.parametrize("source", [memoryview(b"<a/>")[::2], 3.5, None], ids=["strided", "float", "none"])
def test_what_is_no_text_is_refused(source):
    with pytest.raises(TypeError):
        _tarnwick.parse(source)


def test_validate_reads_any_text():
    for source in ("<a>", b"<a>", bytearray(b"<a>"), memoryview(b"<a>")):
        assert _tarnwick.validate(source) == ["Unclosed tag: <a>"]


OUT_OF_MEMORY = r"""
import gc, resource, sys
import _tarnwick

source = sys.argv[1] == "str" and "<r>" + "<a x='1'>t</a>" * 400_000 + "</r>" or (
    "<r>" + "<a x='1'>t</a>" * 400_000 + "</r>").encode()
before = sys.getrefcount(source)
with open("/proc/self/statm") as f:
    in_use = int(f.read().split()[0]) * resource.getpagesize()
# No room for the node array, however it is grown.
resource.setrlimit(resource.RLIMIT_AS, (in_use + len(source) // 4, resource.RLIM_INFINITY))
try:
    _tarnwick.parse(source)
    print("parsed")
except MemoryError:
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    gc.collect()
    print("released" if sys.getrefcount(source) == before else "kept")
"""


@pytest.mark.parametrize("kind", ["bytes", "str"])
def test_memory_error_releases_the_kept_input(kind):
    if "asan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the sanitizer runtime cannot run under an address-space limit")
    result = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY, kind], capture_output=True, text=True)
    assert result.stdout.strip() == "released", result.stderr


def wide_source(mark, units):
    """A str of about units code points below U+10000 that is not ASCII, its
    text different for every mark at every offset."""
    item = f"<i k='{mark}'>{mark}\u00e9\u20ac{mark}</i>"
    return "<r>" + item * (units // len(item)) + "</r>"


# A str's UTF-8 form is written into memory of the module's own, on the heap
# when small, else mapped, and then kept by the thread for its next str once
# the document is freed (cut to the used pages when large): no document may
# read what a later one writes there.
@pytest.mark.parametrize("units", [2_000, 40_000, 3_000_000], ids=["heap", "mapped", "mapped-and-cut"])
def test_documents_from_strs_each_read_their_own_text(units):
    sources = [wide_source(mark, units + 500 * k) for k, mark in enumerate("abcdef")]
    expected = [_tarnwick.parse(source.encode()).to_xml(False) for source in sources]
    roots = {0: _tarnwick.parse(sources[0]).root, 1: _tarnwick.parse(sources[1]).root}
    del roots[0]  # its Element held the document: its memory is free for the next str
    gc.collect()
    for k in range(2, len(sources)):
        roots[k] = _tarnwick.parse(sources[k]).root
        if k % 2 == 0:
            del roots[k - 1]
            gc.collect()
    for k, root in roots.items():
        assert root.to_xml(False) == expected[k][len('<?xml version="1.0" encoding="UTF-8"?>'):]


def test_a_document_outlives_the_thread_that_parsed_its_str():
    import threading

    source = wide_source("t", 200_000)
    made = []
    thread = threading.Thread(target=lambda: made.append(_tarnwick.parse(source)))
    thread.start()
    thread.join()
    # The thread gave back what it kept when it ended; the document's text is the document's.
    [_tarnwick.parse(wide_source("u", 200_000)) for _ in range(2)]
    assert made[0].to_xml(False) == _tarnwick.parse(source.encode()).to_xml(False)
