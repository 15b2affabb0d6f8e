"""Serialization and validation throughput on the ~20 MB benchmark document.

Prints MB/s (MB of the source document per second, best of several runs) for
to_xml compact and pretty beside lxml.etree.tostring and
xml.etree.ElementTree.tostring on the same document, each parsed by its own
library, the ratios against lxml, and the validator's MB/s.

Run from the repository root with the module on the path, e.g.
    PYTHONPATH=build-dev python bench/write.py
"""

import os
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import _tarnwick  # noqa: E402
from corpus import catalog  # noqa: E402

try:
    from lxml import etree
except ImportError:  # the comparison is skipped, our own figures still print
    etree = None

RUNS = 5
BAR = 2.0  # compact to_xml against lxml.etree.tostring


def best_seconds(action, runs=RUNS):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        action()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    source = catalog(20_000_000)
    text = source.decode()
    megabytes = len(source) / 1e6
    print(f"document: {megabytes:.1f} MB, {_tarnwick.parse(source).element_count} elements, best of {RUNS} runs")

    results = {}

    def measure(label, action):
        seconds = best_seconds(action)
        results[label] = megabytes / seconds
        print(f"  {label:<38} {seconds * 1000:8.1f} ms {results[label]:9.1f} MB/s")

    doc = _tarnwick.parse(text)
    measure("_tarnwick to_xml(False)", lambda: doc.to_xml(False))
    measure("_tarnwick to_xml(True)", lambda: doc.to_xml(True))
    if etree is not None:
        lxml_root = etree.fromstring(source)
        measure("lxml.etree.tostring", lambda: etree.tostring(lxml_root))
        measure("lxml.etree.tostring(pretty_print)", lambda: etree.tostring(lxml_root, pretty_print=True))
        measure("lxml.etree.tostring(encoding=unicode)", lambda: etree.tostring(lxml_root, encoding="unicode"))
    et_root = ET.fromstring(source)
    measure("xml.etree.ElementTree.tostring", lambda: ET.tostring(et_root))
    measure("_tarnwick validate", lambda: _tarnwick.validate(text))

    if etree is not None:
        lxml_speed = results["lxml.etree.tostring"]
        print("ratios against lxml.etree.tostring:")
        for label in ("_tarnwick to_xml(False)", "_tarnwick to_xml(True)", "xml.etree.ElementTree.tostring"):
            print(f"  {label:<38} {results[label] / lxml_speed:6.2f}x")
        ratio = results["_tarnwick to_xml(False)"] / lxml_speed
        verdict = "met" if ratio >= BAR else "MISSED"
        print(f"bar: compact to_xml >= {BAR:.1f}x lxml: {verdict} ({ratio:.2f}x)")


if __name__ == "__main__":
    main()
