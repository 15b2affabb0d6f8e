// Conversions shared by the bindings: bytes to str, Elements and their lists,
// documents, XML text and file paths as arguments.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"
#include "module/bound_document.hpp"
#include "module/element_class.hpp"
#include "module/str_conversion.hpp"

namespace tarnwick {

namespace py = pybind11;

// Strict UTF-8 decoding; invalid bytes raise UnicodeDecodeError.
inline py::str toPyStr(std::string_view bytes) { return strFromUtf8(bytes); }

// A reference to a Python Element, shown as _tarnwick.Element in signatures.
class ElementRef : public py::object {
public:
    PYBIND11_OBJECT_DEFAULT(ElementRef, py::object, isElement)
};

using ElementList = py::typing::List<ElementRef>;

inline bool isDocument(PyObject* object) { return py::isinstance<BoundDocument>(py::handle(object)); }

// A reference to a Python Document, shown as _tarnwick.Document in signatures.
class DocumentRef : public py::object {
public:
    PYBIND11_OBJECT_DEFAULT(DocumentRef, py::object, isDocument)
};

// One new Element viewing index on the document's table.
inline ElementRef makeElement(const NodeTable& table, py::handle document, NodeIndex index) {
    PyObject* element = newElement(table, document.ptr(), index);
    if (element == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<ElementRef>(element);
}

// The view inside a Python Element; TypeError for any other object.
inline const PyElement& elementView(py::handle element) {
    if (!isElement(element.ptr())) throw py::type_error("expected a _tarnwick.Element");
    return reinterpret_cast<const ElementInstance*>(element.ptr())->view;
}

// One new Element per index, in the given order, all on one document.
inline ElementList toElementList(const NodeTable& table, PyObject* document, const std::vector<NodeIndex>& indices) {
    ElementList result(indices.size());
    PyObject* list = result.ptr();
    for (std::size_t i = 0; i < indices.size(); ++i) {
        PyObject* element = newElement(table, document, indices[i]);
        if (element == nullptr) throw py::error_already_set();
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), element);
    }
    return result;
}

// A Document argument with its Python object, which the Elements made from
// it hold.
struct DocumentArg {
    PyObject* object;
    const BoundDocument* bound;
    const NodeTable& table() const { return bound->table(); }
};

// XML text as an argument. Bytes cannot change, so their own bytes are read
// and the object is kept; bytearray and other buffers can, so they are
// copied. A str cannot change either: where its memory holds its UTF-8 form
// (ASCII, or a form kept from an earlier request), that is read; otherwise
// its UTF-8 form is written into memory of our own, which goes with the
// argument, and the str is left as it was.
struct XmlText {
    py::object keeper;  // the str or bytes given, when its bytes or ours are read; or none
    TextMemory encoded;  // the UTF-8 form of the str given, when it is made here
    const char* data = nullptr;
    std::size_t size = 0;
    std::string copy;

    // A source for a document: borrowed from holder() and encoded, which the document must then hold, or owned.
    DocumentSource takeSource() {
        if (keeper) return DocumentSource::borrowed(data, size);
        return DocumentSource::owned(std::move(copy));
    }
    // What the document keeps: the object given when its bytes or ours are
    // read (a document keeps the str whatever its form), or none when they
    // are copied.
    py::object holder() const { return keeper; }
    std::string_view bytes() const { return keeper ? std::string_view(data, size) : std::string_view(copy); }
};

// A path argument: str or bytes, or an os.PathLike converted with os.fspath.
struct FilePath {
    std::string bytes;
};

}  // namespace tarnwick

namespace pybind11::detail {

template <>
struct handle_type_name<tarnwick::ElementRef> {
    static constexpr auto name = const_name("_tarnwick.Element");
};

template <>
struct handle_type_name<tarnwick::DocumentRef> {
    static constexpr auto name = const_name("_tarnwick.Document");
};

template <>
struct type_caster<tarnwick::DocumentArg> {
    PYBIND11_TYPE_CASTER(tarnwick::DocumentArg, make_caster<tarnwick::BoundDocument>::name);

    bool load(handle source, bool convert) {
        make_caster<tarnwick::BoundDocument> document;
        if (!document.load(source, convert)) return false;
        value = {source.ptr(), &cast_op<const tarnwick::BoundDocument&>(document)};
        return true;
    }
};

template <>
struct type_caster<tarnwick::XmlText> {
    PYBIND11_TYPE_CASTER(tarnwick::XmlText, const_name("str"));

    bool load(handle source, bool) {
        PyObject* input = source.ptr();
        if (PyUnicode_Check(input)) {
            std::size_t encodedBytes = 0;
            // Without a form (a lone surrogate) the interpreter's encoder refuses the str below.
            if (!tarnwick::holdsUtf8(input) && tarnwick::encodeStr(input, value.encoded, encodedBytes)) {
                borrow(source, value.encoded.data(), static_cast<Py_ssize_t>(encodedBytes));
                return true;
            }
            Py_ssize_t size = 0;
            const char* data = PyUnicode_AsUTF8AndSize(input, &size);
            if (data == nullptr) {
                PyErr_Clear();
                return false;
            }
            borrow(source, data, size);
            return true;
        }
        if (PyBytes_Check(input)) {
            borrow(source, PyBytes_AS_STRING(input), PyBytes_GET_SIZE(input));
            return true;
        }
        if (!PyObject_CheckBuffer(input)) return false;
        Py_buffer view;
        if (PyObject_GetBuffer(input, &view, PyBUF_SIMPLE) != 0) {
            PyErr_Clear();
            return false;
        }
        value.keeper = object();
        value.copy.assign(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len));
        PyBuffer_Release(&view);
        return true;
    }

private:
    void borrow(handle source, const char* data, Py_ssize_t size) {
        value.keeper = reinterpret_borrow<object>(source);
        value.data = data;
        value.size = static_cast<std::size_t>(size);
    }
};

template <>
struct type_caster<tarnwick::FilePath> {
    PYBIND11_TYPE_CASTER(tarnwick::FilePath, const_name("str | os.PathLike[str]"));

    bool load(handle source, bool) {
        object path = reinterpret_borrow<object>(source);
        if (!PyUnicode_Check(path.ptr()) && !PyBytes_Check(path.ptr())) {
            PyObject* converted = PyOS_FSPath(path.ptr());
            if (converted == nullptr) {
                PyErr_Clear();
                return false;
            }
            path = reinterpret_steal<object>(converted);
        }
        if (PyUnicode_Check(path.ptr())) {
            Py_ssize_t size = 0;
            const char* data = PyUnicode_AsUTF8AndSize(path.ptr(), &size);
            if (data == nullptr) {
                PyErr_Clear();
                return false;
            }
            value.bytes.assign(data, static_cast<std::size_t>(size));
            return true;
        }
        char* data = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_AsStringAndSize(path.ptr(), &data, &size) != 0) {
            PyErr_Clear();
            return false;
        }
        value.bytes.assign(data, static_cast<std::size_t>(size));
        return true;
    }
};

}  // namespace pybind11::detail
