"""XPath query times of _tarnwick beside lxml's xpath on the benchmark catalog,
on two document sizes ten times apart; then queries whose inner paths are the
same for every candidate, which a query computes once.

Run: python bench/xpath.py [large size in MB, default 20]
Each query is timed as a whole call from Python, converting the result to
Python objects included; lxml compiles its expression on each call as well.
"""

import gc
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))

import _tarnwick  # noqa: E402
from corpus import catalog, item_count  # noqa: E402

try:
    from lxml import etree
except ImportError:  # the comparison is optional, the figures are not
    etree = None


def queries(items):
    middle = items // 2
    return [
        f"//item[@id='{middle}']",
        "//item/@id",
        "//item[price > 50]",
        "//item[@category='c3']/name",
        "/catalog/item[last()]",
        "//name | //price",
        "//tag/ancestor::item",
    ]


def best_time(fn, repeat):
    best = float("inf")
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        result = fn()
        best = min(best, time.perf_counter() - start)
        del result
    return best


# lxml's unions and ancestor steps merge node sets in quadratic time; on the
# large document such a query would run for minutes, so it is timed there
# only when its small-document time, scaled by the square of the size ratio,
# stays under this budget.
LXML_BUDGET_SECONDS = 20.0


def measure(megabytes, repeat, lxml_estimates=None):
    data = catalog(int(megabytes * 1_000_000))
    items = item_count(data)
    doc = _tarnwick.parse(data.decode())
    tree = etree.fromstring(data) if etree is not None else None
    rows = {}
    for expr in queries(items):
        ours = best_time(lambda: doc.xpath(expr), repeat)
        count = len(doc.xpath(expr))
        key = expr.replace(str(items // 2), "<middle>")
        run_lxml = tree is not None and (lxml_estimates is None or lxml_estimates[key] < LXML_BUDGET_SECONDS)
        theirs = best_time(lambda: tree.xpath(expr), 1 if lxml_estimates else repeat) if run_lxml else None
        their_count = len(tree.xpath(expr)) if run_lxml and theirs < 1.0 else None
        rows[key] = (ours, count, theirs, their_count)
    return items, rows


def once_per_query_rows():
    """(label, query, document text, size): inner paths that read no context."""
    nested = "<a>" * 10 + "</a>" * 10
    rows = [
        (f"{levels} nested //* over 10 nested elements", "//*" + "[//*" * levels + "]" * levels, nested, None)
        for levels in (9, 200)
    ]
    for count in (2_000, 20_000):
        siblings = "<r>" + "".join(f"<i n='{k}'/>" for k in range(count)) + "</r>"
        rows.append((f"//i[@n = //i/@n] over {count} siblings", "//i[@n = //i/@n]", siblings, count))
    return rows


def measure_once_per_query():
    print()
    print(f"{'values computed once per query':44} {'nodes':>8} {'tarnwick ms':>12} {'lxml ms':>9} {'lxml/ours':>10}")
    # lxml compares the sibling lists node by node for each candidate, in
    # quadratic time: a larger list runs only when the smaller one predicts
    # it within budget.
    previous = None  # (size, lxml seconds) of the last sibling row
    for label, expr, text, size in once_per_query_rows():
        doc = _tarnwick.parse(text)
        ours = best_time(lambda: doc.xpath(expr), 5)
        count = len(doc.xpath(expr))
        predicted = previous[1] * (size / previous[0]) ** 2 if size and previous else 0.0
        theirs = None
        if etree is not None and predicted < LXML_BUDGET_SECONDS:
            tree = etree.fromstring(text)
            theirs = best_time(lambda: tree.xpath(expr), 1)
            if size:
                previous = (size, theirs)
        ratio = f"{theirs / ours:9.1f}x" if theirs else "-"
        lxml_ms = f"{theirs * 1000:9.2f}" if theirs is not None else "skipped"
        print(f"{label:44} {count:8d} {ours * 1000:12.3f} {lxml_ms:>9} {ratio:>10}")


def main():
    large = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0
    small = large / 10
    small_items, small_rows = measure(small, 5)
    estimates = {k: (r[2] or 0.0) * 100 for k, r in small_rows.items()}
    large_items, large_rows = measure(large, 3, estimates)
    print(f"documents: {small:g} MB ({small_items} items) and {large:g} MB ({large_items} items)")
    print(f"{'query':32} {'size':>6} {'nodes':>8} {'tarnwick ms':>12} {'lxml ms':>9} {'lxml/ours':>10}")
    for expr in large_rows:
        for label, rows in ((f"{small:g}MB", small_rows), (f"{large:g}MB", large_rows)):
            ours, count, theirs, their_count = rows[expr]
            ratio = f"{theirs / ours:9.1f}x" if theirs else "-"
            lxml_ms = f"{theirs * 1000:9.2f}" if theirs is not None else "skipped"
            mismatch = "" if their_count in (None, count) else f"  (lxml: {their_count} nodes)"
            print(f"{expr:32} {label:>6} {count:8d} {ours * 1000:12.2f} {lxml_ms:>9} {ratio:>10}{mismatch}")
        scale = large_rows[expr][0] / small_rows[expr][0]
        print(f"{'':32} {'large/small time':>28} {scale:6.1f} (size ratio {large_items / small_items:.1f})")
    print()
    print(f"lxml 'skipped': its small-document time predicts more than {LXML_BUDGET_SECONDS:g} s (quadratic).")
    print("nodes: ours count duplicates in single paths (//tag/ancestor::item lists each item twice);")
    print("      lxml returns node sets.")
    measure_once_per_query()


if __name__ == "__main__":
    main()
