#include "module/bindings.hpp"
#include "writer/serializer.hpp"

namespace tarnwick {

void registerDocumentToXml(py::class_<PyDocument>& document) {
    document.def(
        "to_xml", [](const PyDocument& doc, bool pretty) { return toPyStr(serializeDocument(doc.table, pretty)); },
        py::arg("pretty") = true);
}

void registerElementToXml(py::class_<PyElement>& element) {
    element.def(
        "to_xml", [](const PyElement& e, bool pretty) { return toPyStr(serializeElement(*e.table, e.index, pretty)); },
        py::arg("pretty") = true);
}

}  // namespace tarnwick
