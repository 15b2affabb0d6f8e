// What the hand-written members of Element share with the functions the
// binding library makes: the same TypeError for arguments they cannot take,
// and C++ exceptions turned into the same Python exceptions.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#ifdef __GLIBCXX__
#include <cxxabi.h>
#endif

#include <string>

#include "module/element_class.hpp"

namespace tarnwick {

namespace py = pybind11;

// Sets the TypeError "name(): incompatible function arguments. ..." naming
// the signature of the member and what it was invoked with; returns null.
// Throws nothing: MemoryError instead when the message cannot be made.
PyObject* incompatibleArguments(const PyMethodDef& member, PyObject* const* args, Py_ssize_t positional,
                                PyObject* keywordNames);

// Runs the body of a member: its result, or null with the Python exception
// set from whatever the body threw.
template <class Body>
PyObject* guarded(Body&& body) {
    try {
        return body();
    } catch (py::error_already_set& error) {
        error.restore();
        return nullptr;
#ifdef __GLIBCXX__
    } catch (abi::__forced_unwind&) {
        // A thread being ended by the interpreter must keep unwinding.
        throw;
#endif
    } catch (...) {
        py::detail::try_translate_exceptions();
        return nullptr;
    }
}

inline const PyElement& viewOf(PyObject* element) { return reinterpret_cast<ElementInstance*>(element)->view; }

// A property getter: element.member reads the view.
template <PyMethodDef& member, PyObject* (*read)(const PyElement&)>
PyObject* elementGetter(PyObject*, PyObject* element) {
    if (!isElement(element)) return incompatibleArguments(member, &element, 1, nullptr);
    return guarded([&] { return read(viewOf(element)); });
}

// A method with one positional str argument: element.member(text), the text
// taken as the binding library takes a std::string (str, bytes, bytearray).
template <PyMethodDef& member, PyObject* (*call)(const PyElement&, const std::string&)>
PyObject* elementMethodOfText(PyObject*, PyObject* const* args, Py_ssize_t count, PyObject* keywords) {
    if (count != 2 || keywords != nullptr || !isElement(args[0]))
        return incompatibleArguments(member, args, count, keywords);
    // Loading copies the text, which can run out of memory: inside the guard,
    // so that no C++ exception crosses the interpreter's frames.
    return guarded([&] {
        py::detail::make_caster<std::string> text;
        if (!text.load(args[1], true)) return incompatibleArguments(member, args, count, keywords);
        return call(viewOf(args[0]), py::detail::cast_op<const std::string&>(text));
    });
}

// The entry of a METH_FASTCALL | METH_KEYWORDS function in a method table.
template <PyObject* (*function)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)>
PyCFunction fastCall() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

}  // namespace tarnwick
