"""The module's surface: registrations, signatures, arguments and conversions."""

import pytest

import _tarnwick


def public_members(cls):
    return [name for name in vars(cls) if not name.startswith("_") or name in ("__init__", "__repr__")]


def test_module_docstring():
    assert _tarnwick.__doc__ == "Tarnwick: High-performance XML parser for Python"


def test_functions_and_docstrings():
    assert _tarnwick.parse.__doc__.splitlines()[0] == "parse(xml: str) -> _tarnwick.Document"
    assert _tarnwick.parse.__doc__.rstrip().endswith("Parse an XML string into a Document.")
    assert _tarnwick.parse_file.__doc__.rstrip().endswith("Parse an XML file into a Document.")


def test_member_order():
    order = ["__init__", "root", "xpath", "xpath_string", "to_xml", "element_count"]
    present = [m for m in public_members(_tarnwick.Document) if m in order]
    assert present == [m for m in order if m in present]
    order = ["name", "text", "attrs", "children", "attr", "xpath", "to_xml", "__repr__"]
    present = [m for m in public_members(_tarnwick.Element) if m in order]
    assert present == [m for m in order if m in present]


def test_keyword_xml_argument():
    assert _tarnwick.parse(xml="<a/>").root.name == "a"
    assert _tarnwick.Document(xml="<a/>").root.name == "a"


def test_document_constructor_equals_parse():
    xml = '<r a="1">t<b>u</b></r>'
    one, two = _tarnwick.Document(xml), _tarnwick.parse(xml)
    assert (one.root.attrs, one.root.text, one.element_count) == (two.root.attrs, two.root.text, two.element_count)


def test_attr_is_positional_only():
    element = _tarnwick.parse('<a x="1"/>').root
    with pytest.raises(TypeError):
        element.attr(name="x")


def test_element_cannot_be_constructed():
    with pytest.raises(TypeError):
        _tarnwick.Element()


@pytest.mark.parametrize("argument", [None, 1, ["<a/>"]])
def test_wrong_argument_types(argument):
    with pytest.raises(TypeError):
        _tarnwick.parse(argument)


def test_unencodable_str_is_a_type_error():
    with pytest.raises(TypeError):
        _tarnwick.parse("<a>\ud800</a>")


def test_bytearray_accepted():
    assert _tarnwick.parse(bytearray(b"<a/>")).root.name == "a"
