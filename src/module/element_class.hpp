// The Python class Element, written by hand instead of through the binding
// library's generic instances: those cost a heap-allocated holder, a registry
// insert and erase and a type lookup per object, several hundred nanoseconds
// where a plain object takes a few tens, and a walk makes one per element.
// The view is stored inline; the object is not tracked by the cycle
// collector, since it refers only to its Document, which refers to nothing.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <new>

#include "document/node_table.hpp"

namespace tarnwick {

namespace py = pybind11;

// A view of one record. It holds its Document, so the table it reads lives
// as long as the view, however early the program drops the Document itself.
struct PyElement {
    const NodeTable* table;
    NodeIndex index;
    py::object document;
};

struct ElementInstance {
    PyObject_HEAD PyElement view;
    PyObject* weakrefs;
};

// Set once, when the module is loaded.
extern PyTypeObject* elementType;

inline bool isElement(PyObject* object) { return Py_IS_TYPE(object, elementType); }

// Freed Elements are kept for reuse up to a bound: lists of Elements are made
// and dropped in bursts, and a reused block skips the allocator both ways.
class ElementFreeList {
public:
    static constexpr int kCapacity = 4096;

    static void* take() { return count_ > 0 ? blocks_[--count_] : PyObject_Malloc(sizeof(ElementInstance)); }
    static void give(void* block) {
        if (count_ < kCapacity) {
            blocks_[count_++] = block;
        } else {
            PyObject_Free(block);
        }
    }

private:
    // Touched only with the interpreter lock held.
    static inline void* blocks_[kCapacity];
    static inline int count_ = 0;
};

// A new Element viewing index of table, holding document; null with
// MemoryError set when memory runs out.
inline PyObject* newElement(const NodeTable& table, PyObject* document, NodeIndex index) {
    void* block = ElementFreeList::take();
    if (block == nullptr) return PyErr_NoMemory();
    auto* element = static_cast<ElementInstance*>(block);
    PyObject_Init(reinterpret_cast<PyObject*>(element), elementType);
    new (&element->view) PyElement{&table, index, py::reinterpret_borrow<py::object>(document)};
    element->weakrefs = nullptr;
    return reinterpret_cast<PyObject*>(element);
}

// Makes the class and adds it to the module as "Element"; members are added
// by the register functions, in the order they call these.
class ElementClass {
public:
    explicit ElementClass(py::module_& module);

    // A read-only property whose getter is the function, as property(getter).
    void addProperty(const char* name, PyMethodDef& getter);
    // A method bound to the instance it is read from.
    void addMethod(PyMethodDef& method);

private:
    py::object type_;
};

}  // namespace tarnwick
