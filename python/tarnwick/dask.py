"""Many files beyond one machine: one query over many files as a Dask bag.

Install with ``pip install "tarnwick[dask]"``. The bag holds only paths until
it is computed; each task then parses its own files where it runs and hands
back plain strings, so documents never travel between processes. The same
code runs on the threads of one process, on the worker processes of a laptop
or on a cluster: the scheduler in use decides. On a cluster every worker must
see the files under the same paths (a shared file system).

>>> import tarnwick.dask
>>> bag = tarnwick.dask.query_files(["a.xml", "b.xml"], "//item/name")
>>> bag.compute()  # doctest: +SKIP
[('a.xml', ['Tolerant Parsing & You', 'Byte Table']), ('b.xml', [])]
"""

from __future__ import annotations

import os
from collections.abc import Iterable
from typing import cast

import dask.bag

import tarnwick
from tarnwick import _native

__all__ = ["query_file", "query_files"]


def query_file(path: str, xpath: str) -> tuple[str, list[str]]:
    """The path and the decoded string value of each node that ``xpath`` selects in it.

    An element gives the text below it, an attribute or a text node its value;
    entity and character references are decoded, CDATA content stays as
    written. This is the work of one element of the bag of :func:`query_files`.
    """
    document = tarnwick.parse_file(path)
    return path, [_native.string_value(match, decode=True) for match in document.xpath(xpath)]


def query_files(
    paths: Iterable[str | os.PathLike[str]], xpath: str, *, npartitions: int | None = None
) -> dask.bag.Bag:
    """A lazy bag of ``(path, results)``, one per path, in the order given.

    ``results`` is the list of :func:`query_file`. Nothing is read until the
    bag is computed; ``npartitions`` chooses how many tasks share the paths
    (by default Dask's choice). A file that cannot be parsed fails the
    computation with the error that :func:`tarnwick.parse_file` raises.
    """
    names = [os.fspath(path) for path in paths]
    # Dask's functions carry no annotations; the bag's type is stated here.
    sequence = dask.bag.from_sequence(names, npartitions=npartitions)  # type: ignore[no-untyped-call]
    return cast(dask.bag.Bag, sequence.map(query_file, xpath))
