"""The extension's private entry points, gathered in one place.

The package's helpers, the command line and the Dask integration reach the
extension's private functions only through this module. An extension built
before one of them existed raises NotImplementedError naming the missing entry
point, so that a caller learns what is missing instead of meeting an
AttributeError deep inside a helper.
"""

from __future__ import annotations

from collections.abc import Callable, Iterator
from typing import cast

import _tarnwick
from _tarnwick import Element

#: What the extension accepts wherever it takes a string: str is passed on as
#: UTF-8, bytes and bytearray unchanged.
Text = str | bytes | bytearray


class MissingEntryPoint(NotImplementedError):
    """The extension lacks a private entry point that the package needs."""


def _entry_point(name: str) -> Callable[..., object]:
    try:
        return cast("Callable[..., object]", getattr(_tarnwick, name))
    except AttributeError:
        raise MissingEntryPoint(
            f"_tarnwick.{name} is missing: this build of the extension predates it"
        ) from None


def unescape(text: Text) -> str:
    return cast(str, _entry_point("_unescape")(text))


def escape(text: Text, attribute: bool) -> str:
    return cast(str, _entry_point("_escape")(text, attribute))


def iter_elements(element: Element, name: Text | None) -> Iterator[Element]:
    return cast("Iterator[Element]", _entry_point("_iter")(element, name))


def parent(element: Element) -> Element | None:
    return cast("Element | None", _entry_point("_parent")(element))


def string_value(node: Element, decode: bool) -> str:
    return cast(str, _entry_point("_string_value")(node, decode))


def is_element(node: Element) -> bool:
    # The self axis with "*" selects a node exactly when it is an element, so
    # this needs nothing beyond the public queries; a kind read straight from
    # the node's record would spare the query.
    return bool(node.xpath("self::*"))
