#include <exception>
#include <string_view>

#include "module/bindings.hpp"
#include "xpath/nesting.hpp"
#include "xpath/query.hpp"

namespace tarnwick {
namespace {

void translateNestingError(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const xpath::NestingTooDeep& tooDeep) {
        py::set_error(PyExc_RecursionError, tooDeep.what());
    }
}

}  // namespace

void registerDocumentXPath(py::class_<PyDocument>& document) {
    py::register_local_exception_translator(&translateNestingError);
    document.def("xpath", [](py::object self, std::string_view expression) {
        const PyDocument& doc = self.cast<const PyDocument&>();
        return toElementList(doc.table, self, xpath::queryDocument(doc.table, expression));
    });
    document.def("xpath_string", [](const PyDocument& doc, std::string_view expression) {
        return toPyStr(xpath::queryDocumentString(doc.table, expression));
    });
}

void registerElementXPath(py::class_<PyElement>& element) {
    element.def("xpath", [](const PyElement& e, std::string_view expression) {
        return toElementList(*e.table, e.document, xpath::queryElement(*e.table, e.index, expression));
    });
}

}  // namespace tarnwick
