"""Tarnwick: a fast, tolerant XML parser.

Hand :func:`parse` a ``str`` or ``bytes`` (or :func:`parse_file` a path) and get
a :class:`Document`: elements to walk, XPath queries, XML to write back. The
parser never rejects input and keeps all text as written, entity references
included; :func:`unescape` decodes them. :func:`validate` reports tag-pairing
problems as a list of messages.

The command line ``tarnwick`` (also ``python -m tarnwick``) queries, checks and
formats files.
"""

from __future__ import annotations

from collections.abc import Iterator

from _tarnwick import Document, Element, parse, parse_file, validate

from tarnwick import _native
from tarnwick._native import Text

# The one place the version is written: the build reads it from here for the
# project's metadata.
__version__ = "0.1.0"

__all__ = [
    "Document",
    "Element",
    "__version__",
    "escape",
    "iter",
    "parent",
    "parse",
    "parse_file",
    "unescape",
    "validate",
]


def unescape(text: Text | Element) -> str:
    """Decode the references that XML predefines.

    ``&amp; &lt; &gt; &quot; &apos;`` and the character references ``&#`` digits
    ``;`` and ``&#x`` hex digits ``;`` become the characters they stand for.
    Every other reference (``&nbsp;``, say) and every malformed one (no ``;``,
    ``&#X41;``, a number that names no character XML allows) stays as written.
    Nothing raises, except that ``bytes`` which are not UTF-8 cannot become a
    ``str`` (UnicodeDecodeError).

    Given an :class:`Element`, decodes its text node by node: references in text
    are decoded, CDATA content stays as written, and a reference is never
    joined from pieces on both sides of a CDATA boundary. For a text or
    attribute node that a query returned, decodes the node's own value.

    >>> unescape("Tolerant Parsing &amp; You")
    'Tolerant Parsing & You'
    """
    if isinstance(text, Element):
        return _native.string_value(text, decode=True)
    return _native.unescape(text)


def escape(text: Text, attribute: bool = False) -> str:
    """Escape text so that :func:`unescape` gives it back exactly.

    Every ``&`` becomes ``&amp;`` (also one that already begins a reference: the
    text is taken as characters, not as markup), ``<`` becomes ``&lt;`` and
    ``>`` becomes ``&gt;``. With ``attribute=True`` the quotes ``"`` and ``'``
    also become ``&quot;`` and ``&apos;``, so the result can stand inside either
    kind of quotes. Every other character stays as it is.

    >>> escape('a < b & "c"', attribute=True)
    'a &lt; b &amp; &quot;c&quot;'
    """
    return _native.escape(text, attribute)


def iter(element: Element, name: Text | None = None) -> Iterator[Element]:
    """The element and every element below it, in document order.

    With a ``name``, only the elements of exactly that name (byte for byte,
    case-sensitive, a prefix such as ``ns:`` being part of the name). Elements
    are made one at a time as the iterator advances, so stopping early costs
    nothing for the rest of the document; no list is built.

    >>> [e.name for e in iter(parse("<a><b><c/></b><c/></a>").root)]
    ['a', 'b', 'c', 'c']
    """
    return _native.iter_elements(element, name)


def parent(element: Element) -> Element | None:
    """The element that holds ``element``, or None when no element does.

    None for the root element and every other top-level node, and for the
    document node. For a text node or an attribute that a query returned, the
    element that holds the text or carries the attribute.

    >>> parent(parse("<a><b/></a>").root.children[0])
    <Element 'a'>
    """
    return _native.parent(element)
