// Conversions shared by the bindings: bytes to str, element views, file paths.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"

namespace tarnwick {

namespace py = pybind11;

// A view of one record. It holds its Document, so the table it reads lives
// as long as the view, however early the program drops the Document itself.
struct PyElement {
    const NodeTable* table;
    NodeIndex index;
    py::object document;
};

// Strict UTF-8 decoding; invalid bytes raise UnicodeDecodeError.
inline py::str toPyStr(std::string_view bytes) { return py::str(bytes.empty() ? "" : bytes.data(), bytes.size()); }

using ElementList = py::typing::List<PyElement>;

// The Python Document that owns doc: the registered instance, not a new one.
inline py::object documentObject(const PyDocument& doc) { return py::cast(doc, py::return_value_policy::reference); }

// One new Element per index, in the given order, all on one document. The
// Element type is looked up once for the whole list instead of once per item,
// which is most of what a cast costs when queries return many nodes.
inline ElementList toElementList(const NodeTable& table, const py::object& document,
                                 const std::vector<NodeIndex>& indices) {
    const py::detail::type_info* elementType = py::detail::get_type_info(typeid(PyElement), true);
    ElementList result(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        auto view = std::make_unique<PyElement>(PyElement{&table, indices[i], document});
        const py::handle element = py::detail::type_caster_generic::cast(
            view.get(), py::return_value_policy::take_ownership, py::handle(), elementType, nullptr, nullptr);
        if (!element) throw py::error_already_set();
        view.release();
        PyList_SET_ITEM(result.ptr(), static_cast<Py_ssize_t>(i), element.ptr());
    }
    return result;
}

// One new Element viewing index on the document's table.
inline py::object makeElement(const NodeTable& table, const py::object& document, NodeIndex index) {
    return py::cast(PyElement{&table, index, document});
}

// The view inside a Python Element; TypeError for any other object.
inline const PyElement& elementView(py::handle element) { return py::cast<const PyElement&>(element); }

// A path argument: str or bytes, or an os.PathLike converted with os.fspath.
struct FilePath {
    std::string bytes;
};

}  // namespace tarnwick

namespace pybind11::detail {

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
