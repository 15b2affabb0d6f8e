#include "document/document.hpp"
#include "document/file_loading.hpp"
#include "module/bindings.hpp"

namespace tarnwick {

void registerDocument(py::class_<PyDocument>& document) {
    document.def(py::init<std::string>(), py::arg("xml"));
    document.def_property_readonly("root", [](const PyDocument& doc) {
        return PyElement{&doc.table, doc.table.root, documentObject(doc)};
    });
    registerDocumentXPath(document);
    registerDocumentToXml(document);
    document.def_property_readonly("element_count", [](const PyDocument& doc) { return countElements(doc.table); });
}

void registerModuleFunctions(py::module_& module) {
    module.def(
        "parse",
        // The converted argument is already a private copy of the caller's
        // text, so the document takes it over instead of copying it again.
        [](std::string xml) { return std::make_unique<PyDocument>(std::move(xml)); }, py::arg("xml"),
        "Parse an XML string into a Document.");
    module.def(
        "parse_file", [](const FilePath& path) { return parseFile(path.bytes); }, py::arg("path"),
        "Parse an XML file into a Document.");
    registerValidate(module);
}

}  // namespace tarnwick
