"""Documents shared between threads, with the interpreter lock released.

One document is read from many threads at once (queries, serialization,
text, walks) while other threads parse and drop documents of their own; every
result must equal the one computed on a single thread beforehand.
"""

import threading
import time

import pytest

import _tarnwick
from conftest import tree


def catalog(items):
    rows = "".join(
        f'<item id="{i}" kind="k{i % 7}"><name>n{i} &amp; é</name><price>{i % 97}.5</price>'
        f"<!-- c --><tags><t>{i % 5}</t><t>x</t></tags><![CDATA[<{i}>]]></item>\n"
        for i in range(items)
    )
    return f'<?xml version="1.0"?>\n<catalog>\n{rows}</catalog>\n'


SHARED = catalog(400)

QUERIES = [
    "//item[@kind='k3']/name",
    "//item[price > 50]",
    "//t | //name",
    "//item[position() = last()]",
    "//tags/t[2]/ancestor::item",
    "//item/@id",
    "//text()",
]


def walk(element):
    stack, seen = [element], []
    while stack:
        e = stack.pop()
        seen.append((e.name, e.attrs))
        stack.extend(e.children)
    return seen


def results_of(doc):
    """Everything the readers compare, as plain Python values."""
    return {
        "queries": [[(e.name, e.attrs, e.text) for e in doc.xpath(q)] for q in QUERIES],
        "strings": [doc.xpath_string(q) for q in QUERIES],
        "element queries": [(e.name, e.to_xml(False)) for e in doc.root.xpath("item[3]/tags/t")],
        "compact": doc.to_xml(False),
        "pretty": doc.to_xml(),
        "text": doc.root.text,
        "walk": walk(doc.root),
        "count": doc.element_count,
    }


def run_threads(targets, seconds):
    """Runs each target in a loop on its own thread for about that long;
    returns the first error any of them met, or None."""
    errors = []
    deadline = time.perf_counter() + seconds

    def loop(target):
        try:
            while time.perf_counter() < deadline and not errors:
                target()
        except BaseException as error:  # noqa: BLE001 - reported below
            errors.append(error)

    threads = [threading.Thread(target=loop, args=(t,)) for t in targets]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return errors[0] if errors else None


@pytest.fixture(scope="module")
def shared():
    doc = _tarnwick.parse(SHARED)
    return doc, results_of(doc)


def test_one_document_read_from_many_threads_while_others_parse(shared):
    doc, expected = shared
    others = [catalog(50 + 13 * i) for i in range(4)]
    others_expected = [(tree(_tarnwick.parse(o).root), _tarnwick.parse(o).to_xml(False)) for o in others]

    def reader():
        assert results_of(doc) == expected

    def reader_of_parts():
        # Elements of the shared document, made on this thread and read on others.
        items = doc.xpath("//item")
        assert [walk(item) for item in items[::37]] == [walk(item) for item in doc.xpath("//item")[::37]]
        assert [item.text for item in items[::53]] == [item.text for item in doc.root.children[::53]]

    def parser(index):
        source = others[index]
        made = (
            _tarnwick.parse(source),
            _tarnwick.Document(source.encode()),
            _tarnwick.parse(bytearray(source.encode())),
        )
        for other in made:
            assert (tree(other.root), other.to_xml(False)) == others_expected[index]
            assert _tarnwick.validate(source) == []

    targets = [reader] * 6 + [reader_of_parts] * 2 + [lambda i=i: parser(i) for i in range(4)]
    error = run_threads(targets, seconds=2.0)
    assert error is None, repr(error)


def test_elements_outlive_documents_dropped_on_other_threads():
    kept = []

    def make_and_drop():
        doc = _tarnwick.parse(catalog(20))
        kept.append(doc.xpath("//name")[-1])

    error = run_threads([make_and_drop] * 4, seconds=0.5)
    assert error is None, repr(error)
    assert kept and all(name.text == "n19 &amp; é" for name in kept)


def test_main_thread_runs_while_another_thread_parses():
    # End tags with nothing open make no records: a long parse in little memory.
    data = b"</a>" * 20_000_000
    start = time.perf_counter()
    _tarnwick.parse(data)
    alone = time.perf_counter() - start

    done = threading.Event()
    worker = threading.Thread(target=lambda: (_tarnwick.parse(data), done.set()))
    longest, last = 0.0, time.perf_counter()
    worker.start()
    while not done.is_set():
        now = time.perf_counter()
        longest, last = max(longest, now - last), now
    worker.join()
    # Holding the lock would stall this loop for the whole parse.
    assert longest < alone / 2

