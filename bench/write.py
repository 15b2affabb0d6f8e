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

RUNS = 7
BAR = 2.0  # compact to_xml against lxml.etree.tostring


def best_seconds(actions, runs=RUNS):
    """Best time of each action. The actions take turns, round after round, so
    a burst of load on the machine spreads over all of them alike."""
    best = {label: float("inf") for label in actions}
    for _ in range(runs):
        for label, action in actions.items():
            start = time.perf_counter()
            action()
            best[label] = min(best[label], time.perf_counter() - start)
    return best


def main():
    source = catalog(20_000_000)
    text = source.decode()
    megabytes = len(source) / 1e6
    doc = _tarnwick.parse(text)
    print(f"document: {megabytes:.1f} MB, {doc.element_count} elements, best of {RUNS} interleaved runs")

    actions = {
        "_tarnwick to_xml(False)": lambda: doc.to_xml(False),
        "_tarnwick to_xml(True)": lambda: doc.to_xml(True),
    }
    if etree is not None:
        lxml_root = etree.fromstring(source)
        actions["lxml.etree.tostring"] = lambda: etree.tostring(lxml_root)
        actions["lxml.etree.tostring(pretty_print)"] = lambda: etree.tostring(lxml_root, pretty_print=True)
        actions["lxml.etree.tostring(encoding=unicode)"] = lambda: etree.tostring(lxml_root, encoding="unicode")
    et_root = ET.fromstring(source)
    actions["xml.etree.ElementTree.tostring"] = lambda: ET.tostring(et_root)
    actions["_tarnwick validate"] = lambda: _tarnwick.validate(text)

    seconds = best_seconds(actions)
    speed = {label: megabytes / s for label, s in seconds.items()}
    for label, s in seconds.items():
        print(f"  {label:<38} {s * 1000:8.1f} ms {speed[label]:9.1f} MB/s")

    if etree is not None:
        lxml_speed = speed["lxml.etree.tostring"]
        print("ratios against lxml.etree.tostring:")
        for label in ("_tarnwick to_xml(False)", "_tarnwick to_xml(True)", "xml.etree.ElementTree.tostring"):
            print(f"  {label:<38} {speed[label] / lxml_speed:6.2f}x")
        ratio = speed["_tarnwick to_xml(False)"] / lxml_speed
        verdict = "met" if ratio >= BAR else "MISSED"
        print(f"bar: compact to_xml >= {BAR:.1f}x lxml: {verdict} ({ratio:.2f}x)")


if __name__ == "__main__":
    main()
