#include "module/element_class.hpp"

#include <structmember.h>

#include <cstddef>

namespace tarnwick {

PyTypeObject* elementType = nullptr;

namespace {

void deallocElement(PyObject* self) {
    auto* element = reinterpret_cast<ElementInstance*>(self);
    if (element->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
    PyTypeObject* type = Py_TYPE(self);
    element->view.~PyElement();
    ElementFreeList::give(self);
    Py_DECREF(type);
}

// Elements come only from documents; the message is the one a class without
// constructor has always given.
PyObject* refuseNew(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_TypeError, "_tarnwick.Element: No constructor defined!");
    return nullptr;
}

int refuseInit(PyObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_TypeError, "_tarnwick.Element: No constructor defined!");
    return -1;
}

PyMemberDef elementMembers[] = {
    {"__weaklistoffset__", T_PYSSIZET, offsetof(ElementInstance, weakrefs), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot elementSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocElement)},
    {Py_tp_new, reinterpret_cast<void*>(&refuseNew)},
    {Py_tp_init, reinterpret_cast<void*>(&refuseInit)},
    {Py_tp_members, elementMembers},
    {0, nullptr},
};

PyType_Spec elementSpec = {
    "_tarnwick.Element", sizeof(ElementInstance), 0, Py_TPFLAGS_DEFAULT, elementSlots,
};

}  // namespace

ElementClass::ElementClass(py::module_& module) {
    type_ = py::reinterpret_steal<py::object>(PyType_FromSpec(&elementSpec));
    if (!type_) throw py::error_already_set();
    // The module keeps the class alive, and every instance holds a reference to it.
    elementType = reinterpret_cast<PyTypeObject*>(type_.inc_ref().ptr());
    module.add_object("Element", type_);
}

void ElementClass::addProperty(const char* name, PyMethodDef& getter) {
    py::object function = py::reinterpret_steal<py::object>(PyCFunction_New(&getter, nullptr));
    if (!function) throw py::error_already_set();
    py::object property = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyProperty_Type))(
        function, py::none(), py::none(), "");
    type_.attr(name) = property;
}

void ElementClass::addMethod(PyMethodDef& method) {
    py::object function = py::reinterpret_steal<py::object>(PyCFunction_New(&method, nullptr));
    if (!function) throw py::error_already_set();
    py::object bound = py::reinterpret_steal<py::object>(PyInstanceMethod_New(function.ptr()));
    if (!bound) throw py::error_already_set();
    type_.attr(method.ml_name) = bound;
}

}  // namespace tarnwick
