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
