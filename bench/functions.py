"""Predicate functions over a catalog: query time of _tarnwick beside lxml.

Run: python bench/functions.py [size in MB, default 5]
Each query applies one or two built-in functions to every item; the counts of
both libraries are printed so that a differing meaning shows at once.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))

import _tarnwick  # noqa: E402
from corpus import catalog  # noqa: E402

try:
    from lxml import etree
except ImportError:  # the comparison is optional, the figures are not
    etree = None

QUERIES = [
    "//item[contains(name, '77')]",
    "//item[starts-with(@category, 'c3')]",
    "//item[substring(@id, 2, 1) = '5']",
    "//item[string-length(description) > 47]",
    "//item[string-length(normalize-space(description)) = 48]",
    "//item[translate(@category, 'c', 'x') = 'x7']",
    "//item[round(price) > 50]",
    "//item[floor(@stock div 100) = 2]",
    "//item[count(tags/tag) = 2 and position() mod 2 = 0]",
]


def best_time(fn, repeat=3):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        result = fn()
        best = min(best, time.perf_counter() - start)
    return best, result


def main():
    size_mb = float(sys.argv[1]) if len(sys.argv) > 1 else 5
    data = catalog(int(size_mb * 1_000_000))
    doc = _tarnwick.parse(data)
    tree = etree.fromstring(data) if etree is not None else None
    print(f"document: {len(data) / 1e6:.1f} MB, {data.count(b'<item ')} items")
    total_ours = total_lxml = 0.0
    for query in QUERIES:
        ours, found = best_time(lambda: doc.xpath(query))
        total_ours += ours
        line = f"{query:60s} tarnwick {ours * 1000:7.1f} ms ({len(found)})"
        if tree is not None:
            theirs, found_lxml = best_time(lambda: tree.xpath(query))
            total_lxml += theirs
            line += f"  lxml {theirs * 1000:7.1f} ms ({len(found_lxml)})"
        print(line)
    print(f"all queries: tarnwick {total_ours * 1000:.1f} ms", end="")
    if tree is not None:
        print(f", lxml {total_lxml * 1000:.1f} ms, tarnwick / lxml speed {total_lxml / total_ours:.2f}x")
    else:
        print()


if __name__ == "__main__":
    main()
