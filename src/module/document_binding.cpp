#include "document/document.hpp"
#include "document/file_loading.hpp"
#include "module/bindings.hpp"
#include "module/unlocked.hpp"

namespace tarnwick {
namespace {

std::unique_ptr<BoundDocument> documentFrom(XmlText& xml) {
    DocumentSource source = xml.takeSource();
    std::unique_ptr<PyDocument> parsed = withoutLock([&] { return std::make_unique<PyDocument>(std::move(source)); });
    return std::make_unique<BoundDocument>(std::move(parsed), std::move(xml.keeper));
}

}  // namespace

BoundDocument& boundDocument(PyObject* document) {
    auto* instance = reinterpret_cast<py::detail::instance*>(document);
    // A Document made by this module has the simple layout: one value, no
    // Python-side multiple inheritance.
    if (instance->simple_layout) return *static_cast<BoundDocument*>(instance->simple_value_holder[0]);
    return py::handle(document).cast<BoundDocument&>();
}

void registerDocument(DocumentClass& document) {
    document.def(py::init([](XmlText xml) { return documentFrom(xml); }), py::arg("xml"));
    document.def_property_readonly(
        "root", [](DocumentArg doc) { return makeElement(doc.table(), doc.object, doc.table().root); });
    registerDocumentXPath(document);
    registerDocumentToXml(document);
    document.def_property_readonly("element_count",
                                   [](const BoundDocument& doc) { return countElements(doc.table()); });
}

void registerModuleFunctions(py::module_& module) {
    module.def(
        "parse", [](XmlText xml) { return documentFrom(xml); }, py::arg("xml"), "Parse an XML string into a Document.");
    module.def(
        "parse_file",
        [](const FilePath& path) {
            std::unique_ptr<PyDocument> parsed = withoutLock([&] { return parseFile(path.bytes); });
            return std::make_unique<BoundDocument>(std::move(parsed), py::object());
        },
        py::arg("path"), "Parse an XML file into a Document.");
    registerValidate(module);
}

}  // namespace tarnwick
