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

namespace tarnwick {

namespace py = pybind11;

// Sets the TypeError "name(): incompatible function arguments. ..." naming
// the signature of the member and what it was invoked with; returns null.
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

}  // namespace tarnwick
