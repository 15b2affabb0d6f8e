// The register functions that module.cpp calls, one per class or group.
#pragma once

#include <pybind11/pybind11.h>

#include "module/conversions.hpp"

namespace tarnwick {

using DocumentClass = py::class_<BoundDocument>;

void registerDocument(DocumentClass& document);
void registerElement(ElementClass& element);
void registerModuleFunctions(py::module_& module);

// Members defined beside the code they expose, called from the three above.
void registerDocumentXPath(DocumentClass& document);
void registerElementXPath(ElementClass& element);
void registerDocumentToXml(DocumentClass& document);
void registerElementToXml(ElementClass& element);
void registerValidate(py::module_& module);
// The private functions the package reaches through tarnwick._native.
void registerHelpers(py::module_& module);
// _with_failing_allocation, in fault-injection builds only.
void registerFaultInjection(py::module_& module);

}  // namespace tarnwick
