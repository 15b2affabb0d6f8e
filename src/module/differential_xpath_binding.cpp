// Temporary: the previous and the current XPath front end side by side, as
// node indices and raw bytes, for the differential test. Removed with the
// previous front end.
#include <exception>
#include <string_view>
#include <vector>

#include <pybind11/stl.h>

#include "module/bindings.hpp"
#include "xpath/legacy/nesting.hpp"
#include "xpath/legacy/query.hpp"
#include "xpath/query.hpp"

namespace tarnwick {
namespace {

// Rethrowing is the only way to learn the type behind an exception_ptr. Only NestingTooDeep is
// caught; anything else leaves this function again, and pybind11 then offers it to the next
// translator.
void translateLegacyNestingError(std::exception_ptr error) {
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, hence the test.
        if (error) std::rethrow_exception(error);
    } catch (const legacy_xpath::NestingTooDeep& tooDeep) {
        py::set_error(PyExc_RecursionError, tooDeep.what());
    }
}

// Results of both front ends pass through this one type, so each reaches Python as a list of ints
// and the lists compare directly.
std::vector<NodeIndex> indices(const std::vector<NodeIndex>& nodes) { return nodes; }

}  // namespace

void registerDifferentialXPath(py::module_& module) {
    // Local registration limits the translator to exceptions raised by this module's own
    // functions.
    py::register_local_exception_translator(&translateLegacyNestingError);
    module.def("_legacy_xpath", [](const PyDocument& doc, std::string_view expression) {
        return indices(legacy_xpath::queryDocument(doc.table, expression));
    });
    module.def("_legacy_xpath_string", [](const PyDocument& doc, std::string_view expression) {
        // A returned std::string would be decoded as UTF-8 and could fail there; bytes keep the
        // result exactly as produced.
        return py::bytes(legacy_xpath::queryDocumentString(doc.table, expression));
    });
    // The context node is an index into doc.table, so an index returned by _legacy_xpath for the
    // same document can be passed back here.
    module.def("_legacy_element_xpath", [](const PyDocument& doc, NodeIndex element, std::string_view expression) {
        return indices(legacy_xpath::queryElement(doc.table, element, expression));
    });
    module.def("_legacy_xpath_elements", [](const PyDocument& doc, std::string_view expression) {
        return toElementList(doc.table, documentObject(doc), legacy_xpath::queryDocument(doc.table, expression));
    });
    module.def("_legacy_element_xpath_elements", [](const PyElement& e, std::string_view expression) {
        // The context element's own table and Document are passed on, so the results keep that
        // same Document alive.
        return toElementList(*e.table, e.document, legacy_xpath::queryElement(*e.table, e.index, expression));
    });
    module.def("_current_xpath", [](const PyDocument& doc, std::string_view expression) {
        return indices(xpath::queryDocument(doc.table, expression));
    });
    module.def("_current_xpath_string", [](const PyDocument& doc, std::string_view expression) {
        return py::bytes(xpath::queryDocumentString(doc.table, expression));
    });
    module.def("_current_element_xpath", [](const PyDocument& doc, NodeIndex element, std::string_view expression) {
        return indices(xpath::queryElement(doc.table, element, expression));
    });
}

}  // namespace tarnwick
