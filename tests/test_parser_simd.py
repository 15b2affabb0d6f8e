"""Every vector path (TARNWICK_SIMD=scalar, sse2, avx2) parses, writes and
validates exactly as the others do, on the same inputs: each path runs in a
process of its own, since the core reads the variable once."""

import hashlib
import os
import random
import subprocess
import sys

import pytest

# Runs in a fresh process: prints one digest of everything the passes give for
# a fixed set of inputs, so that any byte that differs between paths shows.
DIGEST_SCRIPT = r"""
import hashlib, os, random, sys
import _tarnwick

PIECES = [b"<a", b"<b", b"</a>", b"</b>", b">", b"/>", b" ", b"\n", b"=", b'"', b"'", b' x="1"', b" y='v>w'",
          b'<c q="it\'s &amp; <>">', b"<!--", b"-->", b"<![CDATA[", b"]]>", b"<?", b"?>", b"<!DOCTYPE r [", b"]>",
          b"&amp;", b"&lt", b"<", b"&", b"\xc3\xa9", b"text", b"\t"]

def inputs():
    rng = random.Random(2024)
    for _ in range(1500):
        parts = []
        for _ in range(rng.randint(0, 60)):
            if rng.random() < 0.1:  # runs that cross every vector width
                parts.append(rng.choice(b"x<>'\"&/ -]?") .to_bytes(1, "big") * rng.randint(1, 90))
            else:
                parts.append(rng.choice(PIECES))
        yield b"".join(parts)
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            yield f.read()
    # Large enough that threads share its writing.
    yield b"<r>" + b"".join(b"<i n='%d'>t%d &amp; <b/></i>\n" % (k, k) for k in range(40000)) + b"</r>"

def tree(element):
    return (element.name, element.attrs, element.text, [tree(c) for c in element.children])

digest = hashlib.sha256()
for xml in inputs():
    doc = _tarnwick.parse(xml)
    try:
        shape = repr((doc.element_count, tree(doc.root), doc.to_xml(False), doc.to_xml(True)))
    except UnicodeDecodeError:
        shape = repr(doc.element_count)
    digest.update(shape.encode("utf-8", "surrogatepass"))
    digest.update(repr(_tarnwick.validate(xml)).encode("utf-8", "surrogatepass"))
print(digest.hexdigest())
"""

# Real documents that Debian packages install, where present.
SYSTEM_FILES = [
    "/usr/share/mime/packages/freedesktop.org.xml",
    "/usr/share/xml/iso-codes/iso_639-3.xml",
    "/usr/share/X11/xkb/rules/base.xml",
]


def digest_with(level):
    env = dict(os.environ)
    if level is None:
        env.pop("TARNWICK_SIMD", None)
    else:
        env["TARNWICK_SIMD"] = level
    files = [path for path in SYSTEM_FILES if os.path.exists(path)]
    result = subprocess.run([sys.executable, "-c", DIGEST_SCRIPT, *files], env=env, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()


def test_every_vector_path_gives_the_same_documents_output_and_messages():
    digests = {level: digest_with(level) for level in ("scalar", "sse2", "avx2", None)}
    assert len(set(digests.values())) == 1, digests
