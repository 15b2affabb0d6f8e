#include "document/document.hpp"
#include "document/file_loading.hpp"
#include "module/bindings.hpp"
#include "module/unlocked.hpp"

namespace tarnwick {
namespace {

using DocumentHolder = std::unique_ptr<BoundDocument>;

std::unique_ptr<BoundDocument> documentFrom(XmlText& xml) {
    DocumentSource source = xml.takeSource();
    std::unique_ptr<PyDocument> parsed = withoutLock([&] { return std::make_unique<PyDocument>(std::move(source)); });
    return std::make_unique<BoundDocument>(std::move(parsed), xml.holder(), std::move(xml.encoded));
}

// The binding library's own ways of handing a held value to a new instance
// mark the instance as owning it before registering it, and registering
// allocates: when that allocation fails, the half-made instance frees the
// value's memory, which the holder still owns and deletes again. Here the
// instance is registered first, owning nothing, and takes the holder only
// once nothing else can fail; until then a failure leaves the document with
// the holder, which frees it once.

// A new Document object for the parsed document (parse, parse_file).
DocumentRef documentObject(DocumentHolder bound) {
    py::object made = py::cast(bound.get(), py::return_value_policy::reference);
    auto* instance = reinterpret_cast<py::detail::instance*>(made.ptr());
    py::detail::value_and_holder slot = instance->get_value_and_holder();
    new (std::addressof(slot.holder<DocumentHolder>())) DocumentHolder(std::move(bound));
    slot.set_holder_constructed();
    instance->owned = true;
    return py::reinterpret_steal<DocumentRef>(made.release());
}

// Document(xml): the parsed document placed in the instance being initialised.
void initialiseDocument(py::detail::value_and_holder& slot, XmlText xml) {
    DocumentHolder bound = documentFrom(xml);
    slot.value_ptr() = bound.get();
    try {
        // Registers the instance, then moves the holder in.
        slot.type->init_instance(slot.inst, &bound);
    } catch (...) {
        // Left set, the pointer would be freed with the instance too.
        slot.value_ptr() = nullptr;
        throw;
    }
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
    document.def("__init__", &initialiseDocument, py::detail::is_new_style_constructor(), py::arg("xml"));
    document.def_property_readonly(
        "root", [](DocumentArg doc) { return makeElement(doc.table(), doc.object, doc.table().root); });
    registerDocumentXPath(document);
    registerDocumentToXml(document);
    document.def_property_readonly("element_count",
                                   [](const BoundDocument& doc) { return countElements(doc.table()); });
}

void registerModuleFunctions(py::module_& module) {
    module.def(
        "parse", [](XmlText xml) { return documentObject(documentFrom(xml)); }, py::arg("xml"),
        "Parse an XML string into a Document.");
    module.def(
        "parse_file",
        [](const FilePath& path) {
            std::unique_ptr<PyDocument> parsed = withoutLock([&] { return parseFile(path.bytes); });
            return documentObject(std::make_unique<BoundDocument>(std::move(parsed), py::object()));
        },
        py::arg("path"), "Parse an XML file into a Document.");
    registerValidate(module);
}

}  // namespace tarnwick
