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
PyObject* refuseNew(PyTypeObject* type, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError, "%s: No constructor defined!", type->tp_name);
    return nullptr;
}

int refuseInit(PyObject* self, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError, "%s: No constructor defined!", Py_TYPE(self)->tp_name);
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

// A subclass can be declared, as of any class the binding library makes,
// though it can no more be instantiated than Element itself.
PyType_Spec elementSpec = {
    "_tarnwick.Element", sizeof(ElementInstance), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, elementSlots,
};

// Reading a property calls its getter through the full call protocol, which
// costs about twice the read itself (measured: 145 ns for element.name, 38 ns
// for a plain slot read). This subclass of property keeps the getter, its
// docstring and what Python sees of a property, but reads by calling the
// getter's C function directly. The C function sits after the property's own
// fields.
PyTypeObject* directPropertyType = nullptr;

PyCFunction& getterOf(PyObject* property) {
    return *reinterpret_cast<PyCFunction*>(reinterpret_cast<char*>(property) + PyProperty_Type.tp_basicsize);
}

PyObject* readDirectly(PyObject* property, PyObject* instance, PyObject*) {
    // Read from the class itself, a property stands for itself.
    if (instance == nullptr || instance == Py_None) return Py_NewRef(property);
    return getterOf(property)(nullptr, instance);
}

void deallocDirectProperty(PyObject* property) {
    PyTypeObject* type = Py_TYPE(property);
    PyProperty_Type.tp_dealloc(property);
    Py_DECREF(type);
}

PyType_Slot directPropertySlots[] = {
    {Py_tp_descr_get, reinterpret_cast<void*>(&readDirectly)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocDirectProperty)},
    // A subclass of property cannot keep a docstring per instance; the
    // properties of Element all have an empty one.
    {Py_tp_doc, const_cast<char*>("")},
    {0, nullptr},
};

PyType_Spec directPropertySpec = {
    "_tarnwick.property",
    0,  // set when the type is made: the property's size and one function pointer
    0,
    Py_TPFLAGS_DEFAULT,  // tracked by the collector, as the property it derives from
    directPropertySlots,
};

void makeDirectPropertyType() {
    if (directPropertyType != nullptr) return;
    directPropertySpec.basicsize = static_cast<int>(PyProperty_Type.tp_basicsize + sizeof(PyCFunction));
    PyObject* type = PyType_FromSpecWithBases(&directPropertySpec, reinterpret_cast<PyObject*>(&PyProperty_Type));
    if (type == nullptr) throw py::error_already_set();
    directPropertyType = reinterpret_cast<PyTypeObject*>(type);
}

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
    makeDirectPropertyType();
    py::object property = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(directPropertyType))(
        function, py::none(), py::none(), "");
    getterOf(property.ptr()) = getter.ml_meth;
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
