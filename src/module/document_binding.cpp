#include "document/document.hpp"
#include "document/file_loading.hpp"
#include "module/bindings.hpp"

namespace tarnwick {

void registerDocument(py::class_<PyDocument>& document) {
    document.def(py::init<std::string>(), py::arg("xml"));
    document.def_property_readonly("root", [](py::object self) {
        const PyDocument& doc = self.cast<const PyDocument&>();
        return PyElement{&doc.table, doc.table.root, std::move(self)};
    });
    registerDocumentToXml(document);
    document.def_property_readonly("element_count",
                                   [](const PyDocument& doc) { return countElements(doc.table); });
}

void registerModuleFunctions(py::module_& module) {
    module.def(
        "parse",
        [](const std::string& xml) {
            checkSourceLength(xml.size());
            return std::make_unique<PyDocument>(xml);
        },
        py::arg("xml"), "Parse an XML string into a Document.");
    module.def(
        "parse_file", [](const FilePath& path) { return parseFile(path.bytes); }, py::arg("path"),
        "Parse an XML file into a Document.");
    registerValidate(module);
}

}  // namespace tarnwick
