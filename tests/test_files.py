"""Reading documents from files."""

import os
import pathlib

import pytest

import _tarnwick
from conftest import tree

SAMPLE = b'\xef\xbb\xbf<?xml version="1.0"?>\r\n<r a="1">x\x00y<b>\xc3\xa9</b></r>\r\n'


@pytest.fixture
def sample_file(tmp_path):
    path = tmp_path / "sample.xml"
    path.write_bytes(SAMPLE)
    return path


@pytest.mark.parametrize(
    "as_argument",
    [str, pathlib.Path, os.fsencode, lambda p: pathlib.PurePosixPath(p)],
    ids=["str", "Path", "bytes", "PurePath"],
)
def test_file_and_string_give_the_same_document(sample_file, as_argument):
    from_file = _tarnwick.parse_file(as_argument(sample_file))
    from_bytes = _tarnwick.parse(SAMPLE)
    assert tree(from_file.root) == tree(from_bytes.root)
    assert from_file.element_count == from_bytes.element_count == 2
    assert from_file.root.text == "x\x00yé"


def test_keyword_path(sample_file):
    assert _tarnwick.parse_file(path=str(sample_file)).root.name == "r"


def test_empty_file(tmp_path):
    path = tmp_path / "empty.xml"
    path.write_bytes(b"")
    doc = _tarnwick.parse_file(str(path))
    assert doc.element_count == 0
    assert doc.root.name == ""


def test_large_file_read_whole(tmp_path):
    body = "".join(f"<i n='{i}'>{'t' * (i % 97)}</i>" for i in range(20000))
    path = tmp_path / "large.xml"
    path.write_text(f"<r>{body}</r>")
    doc = _tarnwick.parse_file(path)
    assert doc.element_count == 20001
    assert doc.root.children[-1].attrs == {"n": "19999"}


def test_missing_file_names_the_path(tmp_path):
    path = str(tmp_path / "missing.xml")
    with pytest.raises(RuntimeError) as raised:
        _tarnwick.parse_file(path)
    assert str(raised.value) == "Cannot open file: " + path


@pytest.mark.parametrize("path", ["", "."], ids=["empty-path", "directory"])
def test_unopenable_paths(path):
    with pytest.raises(RuntimeError) as raised:
        _tarnwick.parse_file(path)
    assert str(raised.value) == "Cannot open file: " + path


def test_directory_as_path_object_reports_converted_path(tmp_path):
    with pytest.raises(RuntimeError) as raised:
        _tarnwick.parse_file(tmp_path)
    assert str(raised.value) == "Cannot open file: " + os.fspath(tmp_path)


def test_unreadable_file(tmp_path):
    if os.geteuid() == 0:
        path = "/proc/self/mem"  # opens, but reading at offset 0 fails
    else:
        path = tmp_path / "locked.xml"
        path.write_text("<a/>")
        path.chmod(0)
        path = str(path)
    with pytest.raises(RuntimeError, match="^Cannot (open|read) file: "):
        _tarnwick.parse_file(path)


def test_read_error_after_open_is_reported():
    with pytest.raises(RuntimeError) as raised:
        _tarnwick.parse_file("/proc/self/mem")
    assert str(raised.value) == "Cannot read file: /proc/self/mem"


@pytest.mark.parametrize("path", ["a\0b", b"a\0b"], ids=["str", "bytes"])
def test_path_with_nul_byte(tmp_path, path):
    with pytest.raises(ValueError, match="embedded null byte"):
        _tarnwick.parse_file(path)


@pytest.mark.parametrize("path", [None, 3, ["a"]])
def test_wrong_path_types(path):
    with pytest.raises(TypeError):
        _tarnwick.parse_file(path)


def test_file_of_4_gib_is_refused_before_reading(tmp_path):
    path = tmp_path / "huge.xml"
    with open(path, "wb") as f:
        f.truncate(2**32)  # sparse: costs no disk
    with pytest.raises(ValueError, match="4 GiB"):
        _tarnwick.parse_file(path)


def test_endless_device_is_refused_at_4_gib():
    # Not a regular file, so its size is unknown until it has been read.
    with pytest.raises(ValueError, match="4 GiB"):
        _tarnwick.parse_file("/dev/zero")
