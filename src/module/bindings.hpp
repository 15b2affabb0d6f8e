// The register functions that module.cpp calls, one per class or group.
#pragma once

#include <pybind11/pybind11.h>

#include "module/conversions.hpp"

namespace tarnwick {

void registerDocument(py::class_<PyDocument>& document);
void registerElement(py::class_<PyElement>& element);
void registerModuleFunctions(py::module_& module);

// xpath_binding.cpp
void registerDocumentXPath(py::class_<PyDocument>& document);
void registerElementXPath(py::class_<PyElement>& element);

}  // namespace tarnwick
