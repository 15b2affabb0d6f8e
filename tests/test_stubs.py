"""The installed stubs of the extension against the signatures the extension renders.

mypy's stubtest sees the members of the compiled module but not their
parameters, which pybind11 renders only as the first line of each docstring;
this reads those lines and holds every stub signature to them.
"""

import ast
import pathlib

import pytest

import _tarnwick

STUB = pathlib.Path(_tarnwick.__file__).parent / "_tarnwick-stubs" / "__init__.pyi"

# What a parameter type rendered by pybind11 is in the stubs: every string
# argument also takes bytes, which the rendered signature does not show.
STUB_PARAMETER_TYPE = {"str": "_Text", "str | os.PathLike[str]": "_Path", "bool": "bool"}
# What a rendered result type is in the stubs, where a bare dict gets its key
# and value types.
STUB_RESULT_TYPE = {"dict": "dict[str, str]"}


def split_top_level(text, separator=","):
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        depth += c == "["
        depth -= c == "]"
        if c == separator and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    parts.append(text[start:].strip())
    return [part for part in parts if part]


def rendered_signature(function):
    """(parameters, result) from pybind11's first docstring line; each parameter (name, type, default)."""
    line = function.__doc__.splitlines()[0]
    inside = line[line.index("(") + 1 : line.rindex(") -> ")]
    result = line[line.rindex(") -> ") + 5 :].replace("_tarnwick.", "")
    parameters = []
    for part in split_top_level(inside):
        name, _, rest = part.partition(": ")
        kind, _, default = rest.partition(" = ")
        parameters.append((name, kind, default or None))
    return parameters, STUB_RESULT_TYPE.get(result, result)


def stub_signature(function):
    """The same shape from a stub definition; positional-only names are read as pybind11's argN."""
    arguments = function.args
    named = arguments.posonlyargs + arguments.args
    defaults = [None] * (len(named) - len(arguments.defaults)) + [ast.unparse(d) for d in arguments.defaults]
    parameters = []
    for i, (argument, default) in enumerate(zip(named, defaults)):
        positional_only = argument in arguments.posonlyargs
        name = argument.arg
        if positional_only and name != "self":
            name = f"arg{i - 1}"
        kind = ast.unparse(argument.annotation) if argument.annotation else None
        parameters.append((name, kind, default))
    return parameters, ast.unparse(function.returns)


def stub_definitions():
    """Every class, function and method of the stub as (qualified name, node)."""
    tree = ast.parse(STUB.read_text())
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            yield node.name, node
        if isinstance(node, ast.ClassDef):
            for member in node.body:
                if isinstance(member, ast.FunctionDef):
                    yield f"{node.name}.{member.name}", member


STUBS = dict(stub_definitions())


def runtime_callables():
    for name in ("parse", "parse_file", "validate"):
        yield name, getattr(_tarnwick, name), "function"
    for cls in (_tarnwick.Document, _tarnwick.Element):
        for name, member in vars(cls).items():
            if isinstance(member, property):
                yield f"{cls.__name__}.{name}", member.fget, "property"
            elif callable(member) and (member.__doc__ or "").startswith(f"{name}("):
                yield f"{cls.__name__}.{name}", member, "method"


RUNTIME = list(runtime_callables())


def test_stubs_and_marker_are_installed():
    import tarnwick

    assert STUB.is_file()
    assert pathlib.Path(tarnwick.__file__).with_name("py.typed").is_file()


@pytest.mark.parametrize(("name", "function", "kind"), RUNTIME, ids=[name for name, _, _ in RUNTIME])
def test_stub_matches_rendered_signature(name, function, kind):
    assert name in STUBS, f"{name} has no stub"
    parameters, result = rendered_signature(function)
    stub_parameters, stub_result = stub_signature(STUBS[name])
    assert stub_result == result
    if kind == "property":
        # A getter renders its instance as arg0; the stub's is self.
        parameters = [("self", None, None)]
    expected = [
        (n, None if n == "self" else STUB_PARAMETER_TYPE.get(t, t), d) for n, t, d in parameters
    ]
    assert [(n, None if n == "self" else t, d) for n, t, d in stub_parameters] == expected


def test_every_stub_has_a_docstring():
    missing = [name for name, node in STUBS.items() if ast.get_docstring(node) is None]
    assert missing == []
    assert ast.get_docstring(ast.parse(STUB.read_text())) == _tarnwick.__doc__


def test_stub_docstrings_of_functions_begin_as_the_runtime_ones():
    for name in ("parse", "parse_file", "validate"):
        runtime_text = getattr(_tarnwick, name).__doc__.strip().splitlines()[-1]
        assert ast.get_docstring(STUBS[name]).splitlines()[0] == runtime_text
