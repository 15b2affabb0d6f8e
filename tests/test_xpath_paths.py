"""Location paths as the queries read them: abbreviations, blanks, leniency,
and the three entry points."""

import pytest

import _tarnwick

DOC = '<r id="root"><a id="a1"><b id="b1"/><b id="b2"/></a><a id="a2"><b id="b3"/></a><c id="c1">t</c></r>'


def ids(elements):
    return [e.attr("id") or e.name for e in elements]


@pytest.fixture
def doc():
    return _tarnwick.parse(DOC)


@pytest.mark.parametrize(
    "expr, expected",
    [
        ("", ["root"]),
        ("   ", ["root"]),
        ("a", ["a1", "a2"]),
        ("/r/a/b", ["b1", "b2", "b3"]),
        ("  /r/a", ["a1", "a2"]),
        ("/ r / a / b", ["b1", "b2", "b3"]),
        ("a/", ["a1", "a2"]),
        ("a / / b", ["a1", "a2"]),
        ("a b", ["a1", "a2"]),
        ("a,b", ["a1", "a2"]),
        ("a\n/b", ["a1", "a2"]),
        ("a\t/b", ["b1", "b2", "b3"]),
        ("a [1]", ["a1", "a2"]),
        ("a[1][1]", ["a1"]),
        ("a[2]/b[1]", ["b3"]),
        ("//b", ["b1", "b2", "b3"]),
        ("r", []),
        ("/r", ["root"]),
        (".", ["root"]),
        ("./a", ["a1", "a2"]),
        (".[1]", ["root"]),
        ("..", [""]),
        ("../r", ["root"]),
        ("...", [""]),
        ("*", ["a1", "a2", "c1"]),
        ("*x", ["a1", "a2", "c1"]),
        ("*:a", ["a1", "a2", "c1"]),
        ("a//", ["a1", "b1", "b2", "a2", "b3"]),
        ("child::a", ["a1", "a2"]),
        ("foo::a", ["a1", "a2"]),
        ("child::", []),
        ("self::node()", ["root"]),
        ("descendant-or-self::node()/b", ["b1", "b2", "b3"]),
        ("parent::*", []),
        ("c/text()x", [""]),
        (". ", []),
        (".x", []),
        ("|a", ["a1", "a2"]),
        ("a|", ["a1", "a2"]),
    ],
    ids=repr,
)
def test_document_paths(doc, expr, expected):
    assert ids(doc.xpath(expr)) == expected


def test_slash_alone_is_the_document_record(doc):
    (node,) = doc.xpath("/")
    assert node.name == "" and node.text == "t"
    assert doc.xpath("//")[0].name == ""


@pytest.mark.parametrize(
    "expr, expected",
    [
        ("@id", ["root"]),
        ("@*", ["root"]),
        ("@", []),
        ("attribute::id", ["root"]),
        ("@i", []),
        ("c/text()", ["t"]),
        ("c/text ()", []),
        ("c/node()", ["t"]),
        ("child::comment()", []),
        ("comment()", []),
    ],
    ids=repr,
)
def test_node_tests_seen_as_strings(doc, expr, expected):
    nodes = doc.xpath(expr)
    assert [doc.xpath_string(expr)] * bool(nodes) == expected


def test_names_are_read_whole():
    doc = _tarnwick.parse('<r><ns:item/><a-b.c_d/><ελληνικά x="1"/><λ/></r>')
    assert [e.name for e in doc.xpath("ns:item")] == ["ns:item"]
    assert [e.name for e in doc.xpath("a-b.c_d")] == ["a-b.c_d"]
    assert [e.name for e in doc.xpath("//ελληνικά")] == ["ελληνικά"]
    assert [e.name for e in doc.xpath("//*[@x]")] == ["ελληνικά"]
    assert [e.name for e in doc.xpath("/r/*[ελληνικά]")] == []
    assert [e.name for e in doc.xpath("/r[λ]")] == ["r"]


def test_predicate_text_is_cut_at_its_balancing_bracket():
    doc = _tarnwick.parse("<r><a x=']'><b/></a><a x='['/></r>")
    assert [e.attr("x") for e in doc.xpath("a[@x=']']")] == ["]"]
    assert [e.attr("x") for e in doc.xpath("a[@x='[']")] == ["["]
    assert [e.attr("x") for e in doc.xpath("a[b[1]]")] == ["]"]
    # An unclosed predicate takes the rest; an empty one is the number 0.
    assert [e.attr("x") for e in doc.xpath("a[1")] == ["]"]
    assert doc.xpath("a[") == [] and doc.xpath("a[  ") == []


def test_xpath_string(doc):
    assert doc.xpath_string("//b/@id") == "b1"
    assert doc.xpath_string("a") == ""
    assert doc.xpath_string("c") == "t"
    assert doc.xpath_string("nothing") == ""
    assert doc.xpath_string("/") == "t"
    attribute = doc.xpath("@id")[0]
    assert attribute.text == "" and doc.xpath_string("@id") == "root"


def test_xpath_string_of_first_text_node():
    doc = _tarnwick.parse("<r><x>1</x><x>2</x></r>")
    assert doc.xpath_string("//x") == "1"


def test_single_path_keeps_evaluation_order_and_duplicates():
    doc = _tarnwick.parse("<r><b><a id='inner'/></b><a id='outer'/></r>")
    assert ids(doc.xpath("//a")) == ["outer", "inner"]
    doc = _tarnwick.parse("<r><a/><a/></r>")
    assert [e.name for e in doc.xpath("/r/a/..")] == ["r", "r"]


def test_element_query():
    doc = _tarnwick.parse("<r><e><x id='1'/><a id='2'/><b id='3'><x id='4'/></b></e><x id='5'/></r>")
    (e,) = doc.xpath("e")
    assert ids(e.xpath("/x")) == ["1"]
    assert ids(e.xpath("//x")) == ["1", "4"]
    assert ids(e.xpath("a | b")) == ["2"]
    assert ids(e.xpath("|a")) == ["e"]
    assert ids(e.xpath("..")) == ["r"]
    assert ids(e.xpath("")) == ["e"]
    assert ids(e.xpath("b/x")[0].xpath("ancestor::*")) == ["3", "e", "r"]


def test_documents_without_elements():
    doc = _tarnwick.parse("just text")
    (null,) = doc.xpath(".")
    assert null.name == "" and null.text == ""
    assert doc.xpath("a") == []
    assert [n.text for n in doc.xpath("/text()")] == ["just text"]
    assert doc.xpath_string("/") == "just text"


def test_results_keep_the_document_alive():
    nodes = _tarnwick.parse("<r><a>x</a></r>").xpath("//a/text()")
    assert nodes[0].text == "x"


def test_wrong_argument_types():
    doc = _tarnwick.parse("<r/>")
    with pytest.raises(TypeError):
        doc.xpath(1)
    with pytest.raises(TypeError):
        doc.xpath(expr="a")
    with pytest.raises(TypeError):
        doc.root.xpath()


def test_registration_order():
    document = [m for m in _tarnwick.Document.__dict__ if not m.startswith("_")]
    element = [m for m in _tarnwick.Element.__dict__ if not m.startswith("_")]
    assert document.index("root") < document.index("xpath") < document.index("xpath_string")
    assert document.index("xpath_string") < document.index("element_count")
    assert element.index("attr") < element.index("xpath")
