"""The extension's private entry points, gathered in one place.

The package's helpers, the command line and the Dask integration reach the
extension's private functions only through this module, so that the names
they depend on are written in one place.
"""

from __future__ import annotations

from collections.abc import Iterator

import _tarnwick
from _tarnwick import Element

#: What the extension accepts wherever it takes a string: str is passed on as
#: UTF-8, bytes and bytearray unchanged.
Text = str | bytes | bytearray


def unescape(text: Text) -> str:
    return _tarnwick._unescape(text)


def escape(text: Text, attribute: bool) -> str:
    return _tarnwick._escape(text, attribute)


def iter_elements(element: Element, name: Text | None) -> Iterator[Element]:
    return _tarnwick._iter(element, name)


def parent(element: Element) -> Element | None:
    return _tarnwick._parent(element)


def string_value(node: Element, decode: bool) -> str:
    return _tarnwick._string_value(node, decode)


def is_element(node: Element) -> bool:
    # The self axis with "*" selects a node exactly when it is an element, so
    # this needs nothing beyond the public queries; a kind read straight from
    # the node's record would spare the query.
    return bool(node.xpath("self::*"))
