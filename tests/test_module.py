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
    with pytest.raises(TypeError, match="^_tarnwick.Element: No constructor defined!$"):
        _tarnwick.Element()

    class Derived(_tarnwick.Element):
        pass

    with pytest.raises(TypeError, match="^Derived: No constructor defined!$"):
        Derived()


@pytest.mark.parametrize("argument", [None, 1, ["<a/>"]])
def test_wrong_argument_types(argument):
    with pytest.raises(TypeError):
        _tarnwick.parse(argument)


def test_unencodable_str_is_a_type_error():
    with pytest.raises(TypeError):
        _tarnwick.parse("<a>\ud800</a>")


def test_bytearray_accepted():
    assert _tarnwick.parse(bytearray(b"<a/>")).root.name == "a"


def other_interpreter():
    """A CPython other than 3.12 on this machine, if pyenv has one."""
    import glob
    import os
    import shutil
    import subprocess

    pyenv = shutil.which("pyenv")
    if pyenv is None:
        return None
    root = subprocess.run([pyenv, "root"], capture_output=True, text=True).stdout.strip()
    for candidate in sorted(glob.glob(os.path.join(root, "versions", "3.11*", "bin", "python3"))):
        return candidate
    return None


def test_import_under_another_interpreter_version_fails_cleanly(tmp_path):
    import shutil
    import subprocess

    python = other_interpreter()
    if python is None:
        pytest.skip("no CPython 3.11 from pyenv on this machine")
    shutil.copy(_tarnwick.__file__, tmp_path / "_tarnwick.so")
    result = subprocess.run(
        [python, "-c", "import _tarnwick"], cwd=tmp_path, capture_output=True, text=True
    )
    assert result.returncode != 0
    last = result.stderr.strip().splitlines()[-1]
    assert last.startswith(
        "ImportError: Python version mismatch: module was compiled for Python 3.12, "
        "but the interpreter version is incompatible: 3.11"
    )


@pytest.mark.parametrize(
    "member, doc",
    [
        (_tarnwick.Document.__init__, "__init__(self: _tarnwick.Document, xml: str) -> None\n"),
        (_tarnwick.Document.root.fget, "(arg0: _tarnwick.Document) -> _tarnwick.Element\n"),
        (_tarnwick.Document.xpath, "xpath(self: _tarnwick.Document, arg0: str) -> list[_tarnwick.Element]\n"),
        (_tarnwick.Document.xpath_string, "xpath_string(self: _tarnwick.Document, arg0: str) -> str\n"),
        (_tarnwick.Document.to_xml, "to_xml(self: _tarnwick.Document, pretty: bool = True) -> str\n"),
        (_tarnwick.Document.element_count.fget, "(arg0: _tarnwick.Document) -> int\n"),
        (_tarnwick.Element.name.fget, "(arg0: _tarnwick.Element) -> str\n"),
        (_tarnwick.Element.text.fget, "(arg0: _tarnwick.Element) -> str\n"),
        (_tarnwick.Element.attrs.fget, "(arg0: _tarnwick.Element) -> dict\n"),
        (_tarnwick.Element.children.fget, "(arg0: _tarnwick.Element) -> list[_tarnwick.Element]\n"),
        (_tarnwick.Element.attr, "attr(self: _tarnwick.Element, arg0: str) -> str\n"),
        (_tarnwick.Element.xpath, "xpath(self: _tarnwick.Element, arg0: str) -> list[_tarnwick.Element]\n"),
        (_tarnwick.Element.to_xml, "to_xml(self: _tarnwick.Element, pretty: bool = True) -> str\n"),
        (_tarnwick.Element.__repr__, "__repr__(self: _tarnwick.Element) -> str\n"),
        (_tarnwick.parse, "parse(xml: str) -> _tarnwick.Document\n\nParse an XML string into a Document.\n"),
        (
            _tarnwick.parse_file,
            "parse_file(path: str | os.PathLike[str]) -> _tarnwick.Document\n\nParse an XML file into a Document.\n",
        ),
        (_tarnwick.validate, "validate(xml: str) -> list[str]\n\nCheck well-formedness of an XML string.\n"),
    ],
    ids=lambda value: value if isinstance(value, str) and "\n" not in value else None,
)
def test_rendered_signatures(member, doc):
    assert member.__doc__ == doc


@pytest.mark.parametrize("cls", [_tarnwick.Document, _tarnwick.Element], ids=["Document", "Element"])
def test_properties_are_properties_with_empty_docs(cls):
    properties = {name: value for name, value in vars(cls).items() if isinstance(value, property)}
    assert set(properties) == ({"root", "element_count"} if cls is _tarnwick.Document else
                               {"name", "text", "attrs", "children"})
    assert all(value.__doc__ == "" and value.fset is None for value in properties.values())


@pytest.mark.parametrize(
    "call",
    [
        lambda e: e.attr(),
        lambda e: e.attr("x", "y"),
        lambda e: e.xpath(3),
        lambda e: e.xpath(query="a"),
        lambda e: e.to_xml(pretty="yes"),
        lambda e: e.to_xml(True, False),
        lambda e: e.to_xml(indent=True),
        lambda e: e.__repr__(1),
        lambda e: type(e).name.fget(3),
        lambda e: type(e).attrs.__get__(3),
    ],
    ids=["attr-none", "attr-two", "xpath-int", "xpath-keyword", "to_xml-str", "to_xml-two", "to_xml-unknown",
         "repr-extra", "getter-other-object", "descriptor-other-object"],
)
def test_element_members_refuse_what_they_cannot_take(call):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call(_tarnwick.parse('<a x="1"/>').root)


@pytest.mark.parametrize("pretty, expected", [(None, False), (0, False), (1.0, True), (False, False)])
def test_to_xml_takes_what_converts_to_bool(pretty, expected):
    element = _tarnwick.parse("<a><b/></a>").root
    assert element.to_xml(pretty) == element.to_xml(expected)
    assert element.to_xml(pretty=pretty) == element.to_xml(expected)
