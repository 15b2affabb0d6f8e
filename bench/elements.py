"""What Elements cost from Python, beside ElementTree and lxml, on the catalog.

Run: python bench/elements.py [size in MB, default 20]
Needs the bench extra (lxml): pip install ".[bench]"

Each library parses the same bytes once; then the workloads below take turns,
round after round, so that a burst of load on the shared machine spreads over
all of them alike. The best time of each is printed with the ratios:
- every element in a list: doc.xpath('//*') beside list(root.iter());
- a walk over name and attrs of every element, descending through children
  with an explicit stack (tag and attrib for the peers);
- parse followed by that walk;
- the walk reading text too (the peers read their own text, which is the
  element's first text run, where ours is all the text below the element).
"""

import ctypes
import ctypes.util
import gc
import os
import sys
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import _tarnwick  # noqa: E402
from corpus import catalog  # noqa: E402

try:
    from lxml import etree
except ImportError:  # the comparison is optional, the figures are not
    etree = None

ROUNDS = 7


# One walk for every library, written once and made for each library's names
# so that none pays for an indirection the others do not: pop an element,
# read its name and attributes (and text), push its element children.
WALK = """
def walk(root):
    stack = [root]
    pop, extend = stack.pop, stack.extend
    seen = 0
    while stack:
        element = pop()
        element.{name}
        element.{attributes}
        {text}
        extend({children})
        seen += 1
    return seen
"""


def make_walk(name, attributes, children, text=False):
    code = WALK.format(name=name, attributes=attributes, children=children, text="element.text" if text else "")
    namespace = {}
    exec(code, namespace)
    return namespace["walk"]


walk_ours = make_walk("name", "attrs", "element.children")
walk_ours_text = make_walk("name", "attrs", "element.children", text=True)
walk_peer = make_walk("tag", "attrib", "element")
walk_peer_text = make_walk("tag", "attrib", "element", text=True)


def _libc():
    name = ctypes.util.find_library("c")
    try:
        libc = ctypes.CDLL(name) if name else None
    except OSError:
        return None
    if libc is None or not hasattr(libc, "malloc"):
        return None
    libc.malloc.restype = ctypes.c_void_p
    libc.malloc.argtypes = [ctypes.c_size_t]
    libc.free.argtypes = [ctypes.c_void_p]
    return libc


LIBC = _libc()


def settle_heap():
    """Leaves no work of one action's frees to the next action's allocations.

    Dropping an lxml document frees millions of small blocks, which glibc
    keeps in its fast bins and merges only when a larger block is next asked
    for: without this, the walk that runs after lxml's parse-and-walk paid
    about 150 ms of lxml's freeing (seen in malloc_consolidate). Asking for
    one block of 4 KB (above the small sizes kept per thread) merges them
    here, outside the timing, and gives no memory back to the system, so
    that the next action does not pay for page faults instead."""
    gc.collect()
    if LIBC is not None:
        LIBC.free(LIBC.malloc(4096))


def best_seconds(actions, rounds=ROUNDS):
    best = {label: float("inf") for label in actions}
    for _ in range(rounds):
        for label, action in actions.items():
            settle_heap()
            start = time.perf_counter()
            result = action()
            best[label] = min(best[label], time.perf_counter() - start)
            del result
    return best


def main():
    size_mb = float(sys.argv[1]) if len(sys.argv) > 1 else 20
    data = catalog(int(size_mb * 1_000_000))
    doc = _tarnwick.parse(data)
    et_root = ElementTree.fromstring(data)
    lxml_root = etree.fromstring(data) if etree is not None else None
    elements = doc.element_count
    print(f"document: {len(data) / 1e6:.1f} MB, {elements} elements, best of {ROUNDS} interleaved rounds")
    assert len(doc.xpath("//*")) == elements == len(list(et_root.iter())) == walk_ours(doc.root)

    workloads = {
        "every element in a list": {
            "tarnwick": lambda: doc.xpath("//*"),
            "ElementTree": lambda: list(et_root.iter()),
            "lxml": lambda: list(lxml_root.iter()),
        },
        "walk: name, attrs, children": {
            "tarnwick": lambda: walk_ours(doc.root),
            "ElementTree": lambda: walk_peer(et_root),
            "lxml": lambda: walk_peer(lxml_root),
        },
        "parse, then that walk": {
            "tarnwick": lambda: walk_ours(_tarnwick.parse(data).root),
            "ElementTree": lambda: walk_peer(ElementTree.fromstring(data)),
            "lxml": lambda: walk_peer(etree.fromstring(data)),
        },
        "walk with text": {
            "tarnwick": lambda: walk_ours_text(doc.root),
            "ElementTree": lambda: walk_peer_text(et_root),
            "lxml": lambda: walk_peer_text(lxml_root),
        },
    }
    if etree is None:
        for actions in workloads.values():
            del actions["lxml"]

    actions = {(workload, library): action for workload, group in workloads.items() for library, action in group.items()}
    best = best_seconds(actions)
    print(f"{'workload':30} {'library':12} {'ms':>9} {'ns/element':>11} {'peer / tarnwick':>16}")
    for workload, group in workloads.items():
        ours = best[(workload, "tarnwick")]
        for library in group:
            seconds = best[(workload, library)]
            ratio = "" if library == "tarnwick" else f"{seconds / ours:15.2f}x"
            print(f"{workload:30} {library:12} {seconds * 1000:9.1f} {seconds * 1e9 / elements:11.0f} {ratio:>16}")


if __name__ == "__main__":
    main()
