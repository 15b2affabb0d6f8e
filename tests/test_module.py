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
