"""Fixed XPath cases: documents and queries from xpath_generator, and shapes
where a query computes values once instead of once per candidate, with what
the engine answered when the answers were recorded, node for node.

The cases are made afresh from fixed seeds; tests/data/xpath_cases.json.xz
holds only their answers and a fingerprint of the cases they belong to. The
answers were recorded from the previous engine, which evaluated every path
afresh for every candidate. Record them again (`python tests/xpath_cases.py`)
only with answers known to be right: they are the reference the property
test holds the engine to."""

import hashlib
import json
import lzma
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))

import _tarnwick  # noqa: E402
from xpath_generator import random_document, random_query  # noqa: E402

CASE_FILE = os.path.join(os.path.dirname(__file__), "data", "xpath_cases.json.xz")
DOCUMENTS = 200
QUERIES_PER_DOCUMENT = 20
ELEMENT_QUERIES = 2  # elements each query is also run from


def identify(node):
    """A node as the public API tells it apart: an element by its id (every
    generated element has one); an attribute by its name and the last
    attribute after it, since each element's attributes end with one named
    uniquely; a text node by its parent and its place among the parent's
    children; "/" for the document."""
    if "id" in node.attrs:
        return "#" + node.attr("id")
    if node.name:
        later = node.xpath("following-sibling::node()")
        return f"@{node.name}<{later[-1].name if later else ''}"
    parent = node.xpath("..")
    if not parent:
        return "/"
    return f"{identify(parent[0])}/text()[{len(node.xpath('preceding-sibling::node()')) + 1}]"


def outcome(call):
    try:
        return ["ok", call()]
    except Exception as error:  # the failure itself is part of the result
        return ["error", type(error).__name__, str(error)]


class PublicEngine:
    """The engine as Python sees it."""

    @staticmethod
    def document(doc, query):
        return doc.xpath(query)

    @staticmethod
    def string(doc, query):
        return doc.xpath_string(query)

    @staticmethod
    def element(element, query):
        return element.xpath(query)


def answers(engine, doc, query, element_ids):
    """What the engine answers to the query: Document.xpath, xpath_string
    and Element.xpath from each of the given elements."""
    elements = {e.attr("id"): e for e in doc.xpath("//*[@id]")}
    return [
        outcome(lambda: [identify(n) for n in engine.document(doc, query)]),
        outcome(lambda: engine.string(doc, query)),
        [outcome(lambda e=elements[i]: [identify(n) for n in engine.element(e, query)]) for i in element_ids],
    ]


def generated_cases():
    """(document, [(query, element ids)]) from fixed seeds."""
    for seed in range(DOCUMENTS):
        rng = random.Random(seed)
        text = random_document(rng)
        ids = [e.attr("id") for e in _tarnwick.parse(text).xpath("//*[@id]")]
        yield text, [(random_query(rng), rng.sample(ids, min(ELEMENT_QUERIES, len(ids)))) for _ in range(QUERIES_PER_DOCUMENT)]


def nested_document(depth):
    return "".join(f'<a id="a{i}" u{i}="">' for i in range(depth)) + "</a>" * depth


COMPARED_VALUES = ["1", "2", "01", "-0", "0", "0.0", "nan", "abc", "", " 7 ", "1e400", "inf", "-inf", "b", "10", "9"]


def shaped_cases():
    """Shapes in which values are computed once per query: absolute paths
    nested in predicates, and node lists from absolute paths compared with
    each candidate's value, by every operator, on either side."""
    for depth in (1, 3, 10):
        queries = ["//*" + "[//*" * k for k in range(1, 6)]
        queries += ["//*[//*[//*[position() = 2]]]", "//*[.//*[//*]]", "//a[//a[3]]", "//*[//*[last()]][//a[1]]"]
        queries += ["//*[not(//*[@id = 'a1'])]", "//*[//*[@id = 'a1'] and position() > 1]", "//a[count(//a) = 5]"]
        yield nested_document(depth), [(q, ["a0"]) for q in queries]
    items = "".join(f'<i id="i{k}" n="{v}" u{k}="">{COMPARED_VALUES[-1 - k]}</i>' for k, v in enumerate(COMPARED_VALUES))
    queries = []
    for op in ["=", "!=", "<", "<=", ">", ">="]:
        queries += [
            f"//i[@n {op} //i/@n]",
            f"//i[//i/@n {op} @n]",
            f"//i[@n {op} //i[position() < 4]/@n]",
            f"//i[. {op} //i/@n]",
            f"//i[//i/text() {op} .]",
            f"//i[@n {op} /r/i/text()]",
            f"//i[number(@n) {op} //i/@n]",
            f"//i[string(@n) {op} //i[@n = 'b']/@n]",
            f"//i[(@n = 1) {op} //i/@n]",
            f"//i[//i/@n {op} //i[1]/@n]",
            f"//i[@n {op} //i[@n = 'none']/@n]",
        ]
    yield f'<r id="r" u99="">{items}</r>', [(q, ["r"]) for q in queries]
    yield from failure_cases()
    yield from extent_cases()


def failure_cases():
    """number() without an argument throws on a text that is no number: a
    path that stops at its first node, or a value computed once, must throw
    exactly where and whether a plain evaluation throws."""
    text = (
        '<r id="r" u0=""><x id="x1" u1=""><a id="a1" u2="">1</a><a id="a2" u3="">abc</a></x>'
        '<x id="x2" u4=""><a id="a3" u5="">2</a></x><y id="y1" u6="">1e400</y></r>'
    )
    queries = [
        "//x[a[number() > 0]]",
        "//x[a[number() > 0] or true()]",
        "//x[not(a[number() > 0])]",
        "//x[boolean(a[number()])]",
        "//x[a[1][number() > 0]]",
        "//x[a[number() > 0][1]]",
        "//x[a | a[number() > 0]]",  # no union: "| a[...]" is left unread
        "//x[a['[' ] | a[number() > 0]]",  # a union, through the quote its bracket group ignores
        "//x[a['[' ] | /r/x/a[number() > 0]]",
        "//x[a[number() > 0]['[' ] | a]",
        "//x[.//a[number() > 0]]",
        "//x[/r/x/a[number() > 0]]",
        "//zz[/r/x/a[number()]]",
        "//x[0][/r/y[number()]]",
        "//x[1][/r/y[number()]]",
        "//x[false() and /r/y[number()]]",
        "//x[count(/r/x/a[number() = 1]) = 1]",
        "//a[number() = 1]",
        "//x[a[. = 1][number() > 0]]",
        "//x[a[number(.) > 0]]",
        "//x[string(a[number() > 1])]",
        "//x[a[number() > 0] = 1]",
    ]
    yield text, [(q, ["x1"]) for q in queries]


def extent_cases():
    """Where a path inside a predicate ends, and which blanks it leaves out
    of its text: those between the tokens of an absolute path, even where
    its bracket groups and its predicates read a quote differently."""
    text = (
        '<r id="r" u0=""><e id="e1" k="x]/y" u1=""><f id="f1" u2=""/></e><e id="e2" k="x] / y" u3=""/>'
        '<e id="e3" k="]" u4="">1</e></r>'
    )
    queries = [
        "/r[/r/*[@k = 'x] / y]",
        "/r[/r/*[@k = 'x] /y]",
        "/r[/r/*[@k = 'x]\n/\ty]",
        "/r[r/*[@k = 'x] / y]",
        "/r[/r/e[1]\n/f]",
        "/r[/r/e[2]\n/f]",
        "/r[/r/e[2]\r\n/ f]",
        "/r[/ r / e [2] / f]",
        "/r[e[2]\n/f]",
        "/r[e [2]/f]",
        "/r[e/f [1]]",
        "//*[*['[' ] | f]]",
        "/r[e[@k=']']]",
        "/r[e[@k = ']']/f]",
        "/r[/r/e[@k = 'x] / y' ]",
        "/r[count(/r/e['[' ] | /r) = 4]",
        "/r[count(e['[' ]|e) = 3]",
        "//e[../e[3] = 1]",
        "//e[/r/e[3]\t= 1]",
    ]
    yield text, [(q, ["r", "e1"]) for q in queries]


def all_cases():
    """Every (document, [(query, element ids)]) that has recorded answers."""
    return list(generated_cases()) + list(shaped_cases())


def fingerprint(cases):
    """A digest of every document and query, so that the recorded answers are
    known to belong to the cases the generator makes today."""
    digest = hashlib.sha256()
    for text, queries in cases:
        digest.update(json.dumps([text, queries], ensure_ascii=False).encode())
    return digest.hexdigest()


def write(engine=PublicEngine):
    cases = all_cases()
    recorded = []
    for text, queries in cases:
        doc = _tarnwick.parse(text)
        recorded.append([answers(engine, doc, q, ids) for q, ids in queries])
    os.makedirs(os.path.dirname(CASE_FILE), exist_ok=True)
    with lzma.open(CASE_FILE, "wt", encoding="utf-8", preset=9 | lzma.PRESET_EXTREME) as out:
        json.dump({"fingerprint": fingerprint(cases), "answers": recorded}, out, ensure_ascii=False)


def read():
    """The recorded fingerprint and answers, one list per document."""
    with lzma.open(CASE_FILE, "rt", encoding="utf-8") as source:
        return json.load(source)


if __name__ == "__main__":
    write()
