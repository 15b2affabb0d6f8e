"""Tarnwick: High-performance XML parser for Python"""

import os
from collections.abc import Iterator
from typing import TypeAlias

# Every string argument takes a str (passed on as UTF-8) or the bytes
# themselves, unchanged.
_Text: TypeAlias = str | bytes | bytearray
_Path: TypeAlias = str | bytes | os.PathLike[str] | os.PathLike[bytes]

class Document:
    """One parsed XML document.

    Built by ``Document(xml)``, :func:`parse` or :func:`parse_file`; it holds
    the source text and a compact table of its nodes, and never changes after
    it is built. Text, names and attribute values are kept exactly as written:
    entity references are not decoded.
    """

    def __init__(self, xml: _Text) -> None:
        """Parse ``xml``: a str (as UTF-8) or bytes (unchanged).

        Every input gives a document. Raises MemoryError when memory runs out
        and ValueError for an input of 4 GiB or more.
        """

    @property
    def root(self) -> Element:
        """The first top-level element.

        A new :class:`Element` on every access. For a text without any element
        it is an empty view: no name, no text, no attributes, no children.
        """

    def xpath(self, path: _Text, /) -> list[Element]:
        """The nodes that an XPath location path (or a union with ``|``) selects.

        A relative path starts at the root element, an absolute one at the
        document node. A single path keeps evaluation order and duplicates; a
        union is in document order without duplicates. Text and attribute
        nodes come back as Elements too. Nothing is rejected: what cannot be
        read is ignored. Raises RecursionError for a query nested more than
        256 levels deep.
        """

    def xpath_string(self, path: _Text, /) -> str:
        """The string value of the first node that ``path`` selects.

        The value of a text or attribute node, the text below any other node,
        and the empty string when nothing is selected.
        """

    def to_xml(self, pretty: bool = True) -> str:
        """The XML declaration and the root element written back as XML.

        Indented with two spaces per level unless ``pretty`` is False. Text
        escapes ``&``, ``<`` and ``>``, attribute values ``&``, ``<``, ``"``
        and ``'``; a reference that is already there is written unchanged.
        """

    @property
    def element_count(self) -> int:
        """The number of elements in the document, counted anew on each access."""

class Element:
    """A light view of one node of a document.

    Made by :attr:`Document.root`, :attr:`children` and the queries, never by
    calling the class. It keeps its document alive. Two views of the same
    node are distinct objects and compare by identity.
    """

    @property
    def name(self) -> str:
        """The name as written, prefix included; empty for a text node."""

    @property
    def text(self) -> str:
        """All text below the node, joined in document order, as written.

        The text of a text node is its own; an attribute node has none.
        """

    @property
    def attrs(self) -> dict[str, str]:
        """A new dict of attribute names and values, as written.

        A name written twice keeps its first place and its last value.
        """

    @property
    def children(self) -> list[Element]:
        """The child elements in document order; text is left out."""

    def attr(self, name: _Text, /) -> str:
        """The value of the first attribute named ``name``, or ``''`` when there is none."""

    def xpath(self, path: _Text, /) -> list[Element]:
        """The nodes that a location path selects from this node.

        The path starts here even when it begins with ``/``, and only the first
        alternative of a union is evaluated. Raises RecursionError for a query
        nested more than 256 levels deep.
        """

    def to_xml(self, pretty: bool = True) -> str:
        """This node and everything below it written back as XML.

        Indented unless ``pretty`` is False; the value of a text node is
        written escaped, an attribute node writes nothing.
        """

    def __repr__(self) -> str:
        """``<Element 'name'>``."""

def parse(xml: _Text) -> Document:
    """Parse an XML string into a Document."""

def parse_file(path: _Path) -> Document:
    """Parse an XML file into a Document."""

def validate(xml: _Text) -> list[str]:
    """Check well-formedness of an XML string."""

# Private: the package's helpers reach these through tarnwick._native.
def _unescape(text: _Text) -> str:
    """The text with the predefined entity and the character references decoded."""

def _escape(text: _Text, attribute: bool) -> str:
    """The text with the bytes that markup would take escaped."""

def _iter(node: Element, name: _Text | None) -> Iterator[Element]:
    """An iterator over the node and its descendant elements."""

def _parent(node: Element) -> Element | None:
    """The element that holds the node, or None."""

def _string_value(node: Element, decode: bool) -> str:
    """The string value of the node, its text references decoded when decode is true."""
