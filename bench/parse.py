"""Parse throughput and memory of _tarnwick beside lxml and ElementTree.

Run: python bench/parse.py [size in MB, default 20]
Needs the bench extra (lxml): pip install ".[bench]"
"""

import gc
import os
import sys
import time
import tracemalloc
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(__file__))

import _tarnwick  # noqa: E402
from corpus import catalog  # noqa: E402

try:
    from lxml import etree
except ImportError:  # the comparison is optional, the figures are not
    etree = None


def best_time(fn, data, repeat):
    best = float("inf")
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        result = fn(data)
        best = min(best, time.perf_counter() - start)
        del result
    return best


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def held_memory(fn, data):
    """Bytes the parsed result keeps allocated, by the process's resident size."""
    gc.collect()
    before = rss_bytes()
    result = fn(data)
    gc.collect()
    after = rss_bytes()
    return result, after - before


def main():
    size_mb = float(sys.argv[1]) if len(sys.argv) > 1 else 20
    data = catalog(int(size_mb * 1_000_000))
    mb = len(data) / 1e6
    print(f"document: {mb:.1f} MB, {data.count(b'<item ')} items")

    parsers = [("tarnwick", _tarnwick.parse)]
    if etree is not None:
        parsers.append(("lxml", etree.fromstring))
    parsers.append(("ElementTree", ElementTree.fromstring))

    rates = {}
    for name, fn in parsers:
        seconds = best_time(fn, data, 5 if name != "ElementTree" else 2)
        rates[name] = mb / seconds
        print(f"parse {name:12s} {seconds * 1000:8.1f} ms  {rates[name]:8.1f} MB/s")
    for name in rates:
        if name != "tarnwick":
            print(f"tarnwick / {name}: {rates['tarnwick'] / rates[name]:.2f}x")

    doc, held = held_memory(_tarnwick.parse, data)
    print(f"tarnwick holds {held / 1e6:.1f} MB = {held / len(data):.2f}x the input "
          f"({doc.element_count} elements)")
    del doc
    if etree is not None:
        tree, held_lxml = held_memory(etree.fromstring, data)
        print(f"lxml holds {held_lxml / 1e6:.1f} MB = {held_lxml / len(data):.2f}x the input")
        nodes = node_count(tree)
        print(f"nodes (elements, attributes, text runs): {nodes}; "
              f"tarnwick {held / nodes:.1f} bytes per node, lxml {held_lxml / nodes:.1f}")
        del tree


def node_count(root):
    """Records the parser makes: every element, attribute and text run."""
    count = 0
    for element in root.iter():
        count += 1 + len(element.attrib) + bool(element.text) + bool(element.tail)
    return count

if __name__ == "__main__":
    main()
