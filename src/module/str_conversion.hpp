// A str made from UTF-8 bytes, and the UTF-8 form of a str, by the core's own
// transcoders (text/utf8.hpp) with the lock released for large texts. Either
// gives what the interpreter's own conversion gives; where that raises (bytes
// that are not strictly valid UTF-8, a str holding a lone surrogate) the
// interpreter's conversion runs instead, so the error is its own.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string_view>

#include "memory/text_memory.hpp"
#include "text/utf8.hpp"

namespace tarnwick {

namespace py = pybind11;

// A new str of units code units wide enough for largest, to be filled in
// before any other code sees it; error_already_set when it cannot be had.
py::str newStr(std::size_t units, Py_UCS4 largest);

// Strict UTF-8 decoding; invalid bytes raise UnicodeDecodeError.
py::str strFromUtf8(std::string_view bytes);

// The same str for text that is most likely not ASCII: measured whole at
// once, then made at its size, with no attempt at an ASCII str first, which
// such a text would only copy into and throw away.
py::str strFromNonAsciiUtf8(std::string_view bytes);

// The same str for text whose widest code point most likely lies in the
// range expected (not ASCII): decoded as it is measured into a str of that
// range's kind, room for a unit a byte, then cut to its length. Where the
// text is short, not valid, or its widest code point lies in another range,
// it is measured whole and then made, with no attempt at an ASCII str first:
// a wrong expectation costs time, and never changes the str.
py::str strFromUtf8Expecting(std::string_view bytes, CodePointRange expected);

// The range a str's kind holds: the range of its widest code point, since a
// str always has the narrowest kind that holds its code points.
CodePointRange rangeOfStr(PyObject* str);

// The str of UTF-8 text written into the units of room, a str made for
// ASCII, followed by after (which went on past the room, if it did): room
// itself, cut or grown to the text, when the text is ASCII; else a new str
// decoded from it.
py::str strFromWrittenRoom(py::str room, std::string_view inRoom, std::string_view after);

// Writes the UTF-8 form of a str that is neither ASCII nor holds its UTF-8
// form already into text, in one pass: its length, or false (and text
// empty) when the str holds a surrogate. std::bad_alloc when there is no room.
bool encodeStr(PyObject* str, TextMemory& text, std::size_t& bytes);

// Whether the str's own memory holds its UTF-8 form: an ASCII str, or one
// whose UTF-8 form was asked for before and is kept with it.
bool holdsUtf8(PyObject* str);

}  // namespace tarnwick
