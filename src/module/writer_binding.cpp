#include "module/bindings.hpp"
#include "module/member_calls.hpp"
#include "module/unlocked.hpp"
#include "writer/serializer.hpp"

// The str is made straight from the writer's buffer, which its thread then
// keeps for the next output: no copy of the text in between.
namespace tarnwick {
namespace {

extern PyMethodDef elementToXmlMethod;

// pretty, positional or by keyword, taken as the binding library takes a bool.
bool readPretty(PyObject* const* args, Py_ssize_t count, PyObject* keywords, bool& pretty) {
    const Py_ssize_t keywordCount = keywords == nullptr ? 0 : PyTuple_GET_SIZE(keywords);
    if (count + keywordCount > 2) return false;
    PyObject* given = nullptr;
    if (count == 2) given = args[1];
    if (keywordCount == 1) {
        if (PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(keywords, 0), "pretty") != 0) return false;
        given = args[count];
    }
    if (given == nullptr) {
        pretty = true;
        return true;
    }
    py::detail::make_caster<bool> value;
    if (!value.load(given, true)) return false;
    pretty = py::detail::cast_op<bool>(value);
    return true;
}

PyObject* elementToXml(PyObject*, PyObject* const* args, Py_ssize_t count, PyObject* keywords) {
    bool pretty = true;
    if (count < 1 || !isElement(args[0]) || !readPretty(args, count, keywords, pretty))
        return incompatibleArguments(elementToXmlMethod, args, count, keywords);
    const PyElement& element = viewOf(args[0]);
    return guarded([&] {
        OutputBuffer out;
        withoutLock([&] { writeElement(*element.table, element.index, pretty, out); });
        return toPyStr(out.text()).release().ptr();
    });
}

PyMethodDef elementToXmlMethod = {"to_xml", fastCall<elementToXml>(), METH_FASTCALL | METH_KEYWORDS,
                                  "to_xml(self: _tarnwick.Element, pretty: bool = True) -> str\n"};

}  // namespace

void registerDocumentToXml(DocumentClass& document) {
    document.def(
        "to_xml",
        [](const BoundDocument& doc, bool pretty) {
            OutputBuffer out;
            withoutLock([&] { writeDocument(doc.table(), pretty, out); });
            return toPyStr(out.text());
        },
        py::arg("pretty") = true);
}

void registerElementToXml(ElementClass& element) { element.addMethod(elementToXmlMethod); }

}  // namespace tarnwick
