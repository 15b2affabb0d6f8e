"""The built-in functions inside predicates.

A function's value is made visible by wrapping it in concat('#', value, '#')
and comparing with a literal: the marks keep both sides non-numeric, so the
comparison is exact byte equality of the value's text, and a wrong value
selects nothing.
"""

import pytest

import _tarnwick


def value_is(xml, expr, expected, path="//x"):
    """True when expr, evaluated with each node of path as context, reads as expected."""
    doc = _tarnwick.parse(xml)
    candidates = doc.xpath(path)
    assert candidates, "the fixture must offer a candidate"
    kept = doc.xpath(f"{path}[concat('#', {expr}, '#') = '#{expected}#']")
    return len(kept) == len(candidates)


STRING_CASES = [
    ("substring('12345', 2, 3)", "234"),
    ("substring('12345', 0, 3)", "123"),
    ("substring('12345', -1, 3)", "123"),
    ("substring('12345', 1.5, 2.6)", "234"),
    ("substring('12345', 2.5)", "345"),
    ("substring('12345', -0.5, 2)", "12"),
    ("substring('12345', 2)", "2345"),
    ("substring('12345', 6)", ""),
    ("substring('12345', 2, 0)", ""),
    ("substring('12345', number('x'))", "12345"),
    ("substring('12345', 1, number('x'))", ""),
    ("substring('12345', 1, 1 div 0)", ""),
    ("substring('12345', 2, 1000000000000000000)", "2345"),
    ("substring('12345', 100000000000000000000)", "12345"),  # beyond 64 bits: before the start
    ("substring('héllo', 2, 2)", "é"),
    ("substring()", ""),
    ("string-length('é')", "2"),
    ("string-length('')", "0"),
    ("translate('abcab', 'ab', 'x')", "xcx"),
    ("translate('abc', 'aa', 'xy')", "xbc"),
    ("translate('abc', 'b', '')", "ac"),
    ("translate('abc')", "abc"),
    ("normalize-space('\ta\n\nb')", "a b"),
    ("normalize-space('  a \r\n b  c ')", "a b c"),
    ("normalize-space(' \t\r\n ')", ""),
    ("normalize-space('a\x0bb')", "a\x0bb"),
    ("contains('abc', 'bc')", "true"),
    ("contains('abc', 'cb')", "false"),
    ("contains('abc', '')", "true"),
    ("contains()", "true"),
    ("starts-with('', '')", "true"),
    ("starts-with('abc', 'ab')", "true"),
    ("starts-with('ab', 'abc')", "false"),
    ("ends-with('abc', 'bc')", "true"),
    ("ends-with('ab', 'abc')", "false"),
    ("ends-with('abc', 'ab')", "false"),
    ("substring-before('a/b/c', '/')", "a"),
    ("substring-before('abc', 'x')", ""),
    ("substring-before('abc', '')", ""),
    ("substring-after('a/b/c', '/')", "b/c"),
    ("substring-after('abc', 'x')", ""),
    ("substring-after('abc', '')", "abc"),
    ("concat()", ""),
    ("concat(1, 2)", "12"),
    ("concat(0.5)", "0.500000"),
    ("concat('a', true(), 1 div 0)", "atrueInfinity"),
    ("string(0.5)", "0.500000"),
    ("string(-3)", "-3"),
    ("string('')", ""),
    ("namespace-uri()", ""),
]


@pytest.mark.parametrize(
    "expr, expected", [pytest.param(e, v, id=f"{e}={v}") for e, v in STRING_CASES]
)
def test_string_functions(expr, expected):
    assert value_is("<r><x>ctx</x></r>", expr, expected)


NUMBER_CASES = [
    ("round(2.5)", "3"),
    ("round(-2.5)", "-2"),
    ("round(-0.5)", "0"),
    ("round(0.49999999999999994)", "1"),
    ("round(1.4)", "1"),
    ("round(number('x'))", "NaN"),
    ("round(1 div 0)", "Infinity"),
    ("floor(-1.5)", "-2"),
    ("floor(2.7)", "2"),
    ("ceiling(-1.5)", "-1"),
    ("ceiling(1.1)", "2"),
    ("abs(-3)", "3"),
    ("abs(-0.25)", "0.250000"),
    ("abs()", "NaN"),
    ("number('  12  ')", "12"),
    ("number('0x10')", "16"),
    ("number('abc')", "NaN"),
    ("number('1e400')", "NaN"),
    ("number(true())", "1"),
    ("2 * true()", "2"),
    ("floor()", "NaN"),
]


@pytest.mark.parametrize(
    "expr, expected", [pytest.param(e, v, id=f"{e}={v}") for e, v in NUMBER_CASES]
)
def test_number_functions(expr, expected):
    assert value_is("<r><x>ctx</x></r>", expr, expected)


BOOLEAN_CASES = [
    ("true()", "true"),
    ("true(1, 2)", "true"),
    ("false()", "false"),
    ("not()", "true"),
    ("not('')", "true"),
    ("not(0)", "true"),
    ("not(number('x'))", "true"),
    ("not(1)", "false"),
    ("boolean()", "false"),
    ("boolean('false')", "true"),
    ("boolean(-0)", "false"),
    ("boolean(y)", "true"),
    ("boolean(z)", "false"),
]


@pytest.mark.parametrize(
    "expr, expected", [pytest.param(e, v, id=f"{e}={v}") for e, v in BOOLEAN_CASES]
)
def test_boolean_functions(expr, expected):
    assert value_is("<r><x><y/></x></r>", expr, expected)


NODE_LIST_XML = (
    '<r><x id="7"><y n="5">1</y><y n="5">2abc</y><y>abc</y><y>1e400</y><y> 3</y>'
    "<a:b/><c:/></x></r>"
)

NODE_LIST_CASES = [
    ("count(y)", "5"),
    ("count(z)", "0"),
    ("count()", "0"),
    ("count(@id)", "0"),  # an attribute reference is a string, not a node list
    ("count(y/parent::node())", "5"),  # the parent once per child
    ("count(y/@n)", "2"),
    ("sum(y)", "6"),  # abc and the out-of-range 1e400 add nothing
    ("sum(y/@n)", "0"),  # attribute nodes have no text
    ("sum(@id)", "0"),
    ("sum()", "0"),
    ("name(y)", "y"),
    ("name(a:b)", "a:b"),
    ("name(z)", ""),
    ("name('y')", ""),
    ("name(@id)", ""),
    ("name(y/@n)", "n"),
    ("name(y/text())", ""),
    ("local-name(a:b)", "b"),
    ("local-name(c:)", ""),
    ("local-name(y)", "y"),
    ("string(y)", "1"),
    ("concat(y, '-', y/@n)", "1-5"),
    ("string-length(y)", "1"),
]


@pytest.mark.parametrize(
    "expr, expected", [pytest.param(e, v, id=f"{e}={v}") for e, v in NODE_LIST_CASES]
)
def test_node_list_functions(expr, expected):
    assert value_is(NODE_LIST_XML, expr, expected)


CONTEXT_CASES = [
    # (document, candidates, expression, expected)
    ("<r><x>a<y>b</y>c</x></r>", "//x", "text()", "abc"),
    ("<r><x>a<y>b</y>c</x></r>", "//x", "string()", "abc"),
    ("<r><x>a<y>b</y>c</x></r>", "//y", "text()", "b"),
    ("<r><x>a<![CDATA[<b>]]>c</x></r>", "//x", "text()", "a<b>c"),
    ("<r><x>a<![CDATA[<b>]]>c</x></r>", "//x", "string-length()", "5"),
    ("<r><x> a\t<![CDATA[ b ]]>\n</x></r>", "//x", "normalize-space()", "a b"),
    ("<r><x>é</x></r>", "//x", "string-length()", "2"),
    ("<r><x>2.5</x></r>", "//x", "number()", "2.500000"),
    ("<r><x> 7 apples</x></r>", "//x", "number()", "7"),
    ("<r><a:b/></r>", "//*[name() = 'a:b']", "local-name()", "b"),
    ("<r><a:b/></r>", "//*[name() = 'a:b']", "name()", "a:b"),
    ("<r><c:/></r>", "//*[name() = 'c:']", "local-name()", ""),
    ("<r><x>t</x></r>", "//x/text()", "name()", ""),
    ("<r><x>t</x></r>", "//x/text()", "text()", "t"),
    ('<r><x id="1"/></r>', "//x/@id", "name()", "id"),
    ('<r><x id="1"/></r>', "//x/@id", "text()", ""),
    ("<r><x/></r>", "/r/parent::node()", "name()", ""),
    ("<r><x>a</x>b</r>", "/r/parent::node()", "text()", "ab"),
]


@pytest.mark.parametrize(
    "xml, path, expr, expected",
    [pytest.param(*case, id=f"{case[1]}:{case[2]}={case[3]}") for case in CONTEXT_CASES],
)
def test_context_functions(xml, path, expr, expected):
    assert value_is(xml, expr, expected, path=path)


def test_position_and_last_count_the_current_candidates():
    doc = _tarnwick.parse('<r><x n="1"/><x n="2" k=""/><x n="3" k="y"/><x n="4" k="y"/></r>')
    picked = lambda query: [e.attr("n") for e in doc.xpath(query)]
    assert picked("//x[position() = last() - 1]") == ["3"]
    assert picked("//x[last() = 4][position() > 2]") == ["3", "4"]
    # the second predicate sees only the two survivors of the first
    assert picked("//x[@k][position() = last()]") == ["4"]
    assert picked("//x[concat('#', position(), '/', last(), '#') = '#2/4#']") == ["2"]


@pytest.mark.parametrize(
    "predicate, keeps",
    [
        ("true()", True),
        ("false()", False),
        ("contains(., 't')", True),
        ("contains(., 'q')", False),
        ("string-length() = 1", True),
        ("string-length() = 2", False),
        ("substring('12345', 2, 3) = '234'", True),
        ("substring('12345', 2, 3) = '235'", False),
    ],
)
def test_function_value_decides_the_predicate(predicate, keeps):
    doc = _tarnwick.parse("<r><x>t</x></r>")
    assert len(doc.xpath(f"//x[{predicate}]")) == (1 if keeps else 0)


@pytest.mark.parametrize("name", ["TRUE", "True", "foo", "string-Length", "nUmber"])
def test_names_are_case_sensitive_and_unknown_names_are_empty(name):
    doc = _tarnwick.parse("<r><x>abc</x></r>")
    assert doc.xpath(f"//x[{name}()]") == []
    assert len(doc.xpath(f"//x[concat('#', {name}(1), '#') = '##']")) == 1


@pytest.mark.parametrize(
    "expr, keeps",
    [
        ("foo(number())", False),
        ("true(number())", True),
        ("false(number())", False),
        ("last(number())", True),
        ("position(number())", True),
        ("namespace-uri(number())", False),
        ("text(number())", True),
        ("not(1, number())", False),
        ("boolean(1, number())", True),
        ("count(y, number())", False),
        ("abs(1, number())", True),
        ("contains('a', 'b', number())", False),
        ("substring('abc', 5, number())", False),
    ],
)
def test_unused_arguments_are_never_evaluated(expr, keeps):
    # number() on the non-numeric text would raise if it were evaluated
    doc = _tarnwick.parse("<r><x>abc</x></r>")
    assert len(doc.xpath(f"//x[{expr}]")) == (1 if keeps else 0)


@pytest.mark.parametrize(
    "xml, path, query, error",
    [
        pytest.param("<r><x>abc</x></r>", "//x", "number() = 1", ValueError, id="no-prefix"),
        pytest.param("<r><x/></r>", "//x", "number()", ValueError, id="empty-text"),
        pytest.param('<r><x id="5"/></r>', "//x/@id", "number()", ValueError, id="attribute"),
        pytest.param("<r><x>1e400</x></r>", "//x", "number()", IndexError, id="overflow"),
        pytest.param(
            "<r><x>abc</x></r>", "//x", "false() and number() = 1", ValueError, id="and-no-short-circuit"
        ),
        pytest.param(
            "<r><x>abc</x></r>", "//x", "true() or number() = 1", ValueError, id="or-no-short-circuit"
        ),
        pytest.param("<r><x>abc</x></r>", "//x", "concat('a', number())", ValueError, id="inside-argument"),
    ],
)
def test_number_without_argument_raises_through_the_query(xml, path, query, error):
    doc = _tarnwick.parse(xml)
    with pytest.raises(error):
        doc.xpath(f"{path}[{query}]")


def test_number_with_argument_and_sum_never_raise():
    doc = _tarnwick.parse("<r><x><v>abc</v><v>1e400</v><v/></x></r>")
    assert len(doc.xpath("//x[sum(v) = 0 and number(v) != number(v) and number('1e400') != 1]")) == 1
