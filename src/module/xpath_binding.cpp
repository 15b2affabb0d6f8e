/*
 * Runs XPath queries for the Python document and element classes and turns what they find into
 * Python objects. Each query runs inside withoutLock and leaves a plain C++ result; the list or
 * str is made from it only afterwards, with the lock held again.
 */
#include <exception>
#include <string>

#include "module/bindings.hpp"
#include "module/member_calls.hpp"
#include "module/node_text.hpp"
#include "module/unlocked.hpp"
#include "xpath/nesting.hpp"
#include "xpath/query.hpp"

namespace tarnwick {
namespace {

void translateNestingError(std::exception_ptr error) {
    try {
        // Only NestingTooDeep is caught here: any other exception leaves through the rethrow, and
        // pybind11 offers it to the next translator.
        if (error) std::rethrow_exception(error);
    } catch (const xpath::NestingTooDeep& tooDeep) {
        py::set_error(PyExc_RecursionError, tooDeep.what());
    }
}

// Declared ahead because the definition below names itself as a template argument in its own
// initializer.
extern PyMethodDef elementXPathMethod;

PyObject* elementXPath(const PyElement& element, const std::string& expression) {
    const xpath::NodeList found =
        withoutLock([&] { return xpath::queryElement(*element.table, element.index, expression); });
    return toElementList(*element.table, element.document.ptr(), found).release().ptr();
}

PyMethodDef elementXPathMethod = {"xpath", fastCall<elementMethodOfText<elementXPathMethod, elementXPath>>(),
                                  METH_FASTCALL | METH_KEYWORDS,
                                  "xpath(self: _tarnwick.Element, arg0: str) -> list[_tarnwick.Element]\n"};

}  // namespace

void registerDocumentXPath(DocumentClass& document) {
    py::register_local_exception_translator(&translateNestingError);
    document.def("xpath", [](DocumentArg doc, const std::string& expression) {
        const xpath::NodeList found = withoutLock([&] { return xpath::queryDocument(doc.table(), expression); });
        return toElementList(doc.table(), doc.object, found);
    });
    document.def("xpath_string", [](DocumentArg doc, const std::string& expression) {
        const NodeIndex first = withoutLock([&] { return xpath::queryDocumentFirst(doc.table(), expression); });
        // A query that finds no node gives an empty str, not None.
        return first == kNoNode ? newStr(0, 0) : strOfStringValue(doc.table(), first);
    });
}

void registerElementXPath(ElementClass& element) { element.addMethod(elementXPathMethod); }

}  // namespace tarnwick
