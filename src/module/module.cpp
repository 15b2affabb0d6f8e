/*
 * Sets up the _tarnwick extension module: it creates both classes, then passes each to the
 * function that registers its members.
 */
#include <pybind11/pybind11.h>

#include "module/bindings.hpp"
#include "module/unlocked.hpp"

static_assert(PYBIND11_INTERNALS_VERSION == 11,
              "built against pybind11 internals other than version 11; check the pin in pyproject.toml");

PYBIND11_MODULE(_tarnwick, module, pybind11::multiple_interpreters::not_supported()) {
    using namespace tarnwick;
    module.doc() = "Tarnwick: High-performance XML parser for Python";
    // Withoutlock() checks for signals only on the thread recorded here, so this precedes every
    // registration.
    rememberMainThread();
    // Both classes exist before any member is added, so that signatures name them.
    DocumentClass document(module, "Document");
    ElementClass element(module);
    registerDocument(document);
    registerElement(element);
    registerModuleFunctions(module);
    registerHelpers(module);
    registerFaultInjection(module);
}
