#include "module/member_calls.hpp"

#include <cstring>
#include <new>

namespace tarnwick {

namespace {

PyObject* setIncompatibleArguments(const PyMethodDef& member, PyObject* const* args, Py_ssize_t positional,
                                   PyObject* keywordNames) {
    // The docstring is the name and the signature line; the message repeats
    // the signature without the name.
    std::string signature = member.ml_doc + std::strlen(member.ml_name);
    while (!signature.empty() && signature.back() == '\n') signature.pop_back();
    std::string message = std::string(member.ml_name) +
                          "(): incompatible function arguments. The following argument types are supported:\n"
                          "    1. " +
                          signature + "\n\nInvoked with: ";
    try {
        for (Py_ssize_t i = 0; i < positional; ++i) {
            if (i > 0) message += ", ";
            message += py::repr(args[i]).cast<std::string>();
        }
        const Py_ssize_t keywords = keywordNames == nullptr ? 0 : PyTuple_GET_SIZE(keywordNames);
        for (Py_ssize_t i = 0; i < keywords; ++i) {
            message += i == 0 ? "; kwargs: " : ", ";
            message += py::str(PyTuple_GET_ITEM(keywordNames, i)).cast<std::string>() + "=" +
                       py::repr(args[positional + i]).cast<std::string>();
        }
    } catch (py::error_already_set&) {
        // An argument whose repr fails: the message goes without it.
        PyErr_Clear();
    }
    PyErr_SetString(PyExc_TypeError, message.c_str());
    return nullptr;
}

}  // namespace

PyObject* incompatibleArguments(const PyMethodDef& member, PyObject* const* args, Py_ssize_t positional,
                                PyObject* keywordNames) {
    // Called from C entry points, which no C++ exception may leave.
    try {
        return setIncompatibleArguments(member, args, positional, keywordNames);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

}  // namespace tarnwick
