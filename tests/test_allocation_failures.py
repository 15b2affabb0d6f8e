"""Allocation failures met from Python: the n-th allocation of the core fails
(C++ operator new and the raw allocations of node memory), swept over n for
every entry point of the module, on a few small documents. Each call must
raise MemoryError or give exactly what it gives without failures, and leave
nothing behind that changes a later answer: never a crash, a SystemError or
another exception.

Runs only against a fault-injection build of the extension, the one that has
_with_failing_allocation (HACKING.md says how to make it); other builds skip
this file as a whole.
"""

import pytest

import _tarnwick
from conftest import tree

with_failing_allocation = getattr(_tarnwick, "_with_failing_allocation", None)
pytestmark = pytest.mark.skipif(with_failing_allocation is None,
                                reason="needs the fault-injection build of the extension")

DOCUMENTS = {
    "catalog": (
        "<?xml version='1.0'?>\n<!DOCTYPE catalog [<!ENTITY e 'x>y'>]>\n<catalog kind='books'>"
        "<item id='1' tag='a'>one &amp; <b>bold</b> two</item><!-- note -->"
        "<item id='2'><![CDATA[raw <x>]]>7</item><?pi data?><item id='3' tag='b&quot;q'/>"
        "<group><item id='4'><b>x</b><b>y</b></item></group>tail &#233;t&#xe9;</catalog>\n"
    ),
    "malformed": "lead<a x=1 y><b>text</a></c>< d>e<!x><>f<g h='unterminated",
    "names": "<r>" + "".join(f"<n{i} a{i}='{i}' b='\u00e9{i}'>t{i}</n{i}>" for i in range(40)) + "</r>",
    "long value": "<r v='" + "v" * 70000 + "'>" + "t" * 70000 + "<e/></r>",
    # Its UTF-8 form needs more room than the heap serves: written into a mapping that the thread keeps.
    "wide long value": "<r v='" + "\u00e9\u20ac" * 12000 + "'>t<e/></r>",
}

QUERIES = ["//item", "//item[@id > 1]/b", "//*[count(*) = 2] | //b", "//@tag", "//text()", "/*/*[last()]",
           "//item[contains(., 'o')]", "//n7 | //n31"]
STRING_QUERIES = ["string(//item[2])", "concat(name(/*), '-', count(//*))", "//b", "substring-before(//item, '&')",
                  "translate(//n3/@b, 't', 'T')"]


def elements(found):
    """What a list of nodes says, read outside the plan."""
    return [(node.name, node.attrs, node.text, repr(node), node.to_xml(False)) for node in found]


def walk(element):
    """Everything an Element reads, down the whole tree."""
    return (element.name, element.attrs, element.attr("id"), element.attr("b"), element.text, repr(element),
            [walk(child) for child in element.children])


def helpers(doc):
    """The private helpers of the package, over every node of the document."""
    nodes = doc.xpath("//node() | //@*")
    return (
        [_tarnwick._string_value(node, decode) for node in nodes for decode in (False, True)],
        [elements([parent]) if parent is not None else None for parent in map(_tarnwick._parent, nodes)],
        [[e.name for e in _tarnwick._iter(node, name)] for node in nodes[:12] for name in (None, "b", b"item")],
        [_tarnwick._unescape(node.text) for node in nodes[:12]],
        [_tarnwick._escape(node.text, attribute) for node in nodes[:12] for attribute in (False, True)],
    )


def operations(name, text, path):
    """(label, call, reading) for every entry point on one document; reading
    turns a result into something compared outside the plan."""
    doc = _tarnwick.parse(text)
    root = doc.root
    first = (doc.xpath("//*[*]") or [root])[0]
    document_reading = lambda made: (made.to_xml(False), made.to_xml(True), made.element_count, tree(made.root))
    same = lambda value: value
    yield "parse", lambda: _tarnwick.parse(text), document_reading
    yield "parse bytes", lambda: _tarnwick.parse(text.encode()), document_reading
    yield "Document", lambda: _tarnwick.Document(bytearray(text.encode())), document_reading
    yield "parse_file", lambda: _tarnwick.parse_file(path), document_reading
    yield "validate", lambda: _tarnwick.validate(text), same
    yield "to_xml", lambda: (doc.to_xml(), doc.to_xml(pretty=False)), same
    yield "element to_xml", lambda: (first.to_xml(), first.to_xml(False)), same
    yield "root and walk", lambda: walk(doc.root), same
    for query in QUERIES:
        yield f"xpath {query}", lambda query=query: doc.xpath(query), elements
        yield f"element xpath {query}", lambda query=query: first.xpath(query), elements
    for query in STRING_QUERIES:
        yield f"xpath_string {query}", lambda query=query: doc.xpath_string(query), same
    yield "helpers", lambda: helpers(doc), same


CASES = [(name, mode) for name in DOCUMENTS for mode in ("one failure", "memory exhausted")]


@pytest.mark.parametrize(("name", "mode"), CASES, ids=[f"{name}, {mode}" for name, mode in CASES])
def test_every_call_raises_memory_error_or_answers_unchanged(name, mode, tmp_path):
    text = DOCUMENTS[name]
    path = tmp_path / "document.xml"
    path.write_bytes(text.encode())
    persistent = mode == "memory exhausted"
    problems = []
    swept = {}
    for label, call, reading in operations(name, text, str(path)):
        expected = reading(call())
        n = 1
        while True:
            try:
                result, failed = with_failing_allocation(n, call, persistent)
            except MemoryError:
                failed = 1
            else:
                if reading(result) != expected:
                    problems.append(f"{label}: allocation {n} failing changed the answer")
            # Nothing the failure left behind may show in the next answer.
            if reading(call()) != expected:
                problems.append(f"{label}: after allocation {n} failed, the answer changed")
            if failed == 0:
                break
            n += 1
        swept[label] = n - 1
    assert problems == []
    # The sweep reached the core: parsing and queries allocate in every
    # fault-injection build. (Writing and validating grow strings inside the
    # standard library, whose allocations the module counts only when no
    # sanitizer runtime brings an operator new of its own.)
    for label in ("parse", "parse_file", f"xpath {QUERIES[0]}"):
        assert swept[label] > 0, label


def test_failures_stay_on_the_calling_thread():
    import threading

    text = DOCUMENTS["catalog"]
    answers = []

    def parse_elsewhere():
        answers.append(_tarnwick.parse(text).to_xml(False))

    def parse_beside():
        thread = threading.Thread(target=parse_elsewhere)
        thread.start()
        thread.join()
        return len(answers)

    # Every allocation of this thread fails from the first on; the other
    # thread's parse is neither counted nor failed.
    result, failed = with_failing_allocation(1, parse_beside, True)
    assert (result, failed) == (1, 0)
    assert answers == [_tarnwick.parse(text).to_xml(False)]


def test_a_str_whose_form_needs_new_memory_fails_cleanly():
    """With the memory that the thread keeps for the UTF-8 forms of strs in
    use, the form of a wide str goes into new memory: a failure on the way
    raises MemoryError, and every document made reads its own text."""
    text = DOCUMENTS["wide long value"]
    expected = tree(_tarnwick.parse(text.encode()).root)
    held = [_tarnwick.parse(text)]  # takes what the thread kept, if anything
    n = 1
    while True:
        try:
            result, failed = with_failing_allocation(n, lambda: _tarnwick.parse(text))
        except MemoryError:
            n += 1
            continue
        held.append(result)  # so that the next call finds nothing kept either
        if failed == 0:
            break
        n += 1
    assert n > 1
    assert all(tree(doc.root) == expected for doc in held)
