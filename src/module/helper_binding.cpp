// The private functions behind the package's helpers (tarnwick.unescape,
// escape, iter, parent and the decoded values the command line prints). They
// sit in the extension because they touch many bytes or many nodes; their
// names begin with an underscore, so the module's public surface stays as it is.
#include <optional>
#include <string>
#include <utility>

#include "document/text_content.hpp"
#include "module/bindings.hpp"
#include "module/node_text.hpp"
#include "module/unlocked.hpp"
#include "text/byte_search.hpp"
#include "text/references.hpp"

namespace tarnwick {
namespace {

// A str whose text needs no change is returned itself: it cannot change, and
// the caller asked for a str.
bool returnsItself(const XmlText& text) { return text.keeper && PyUnicode_Check(text.keeper.ptr()); }

py::str unescape(const XmlText& text) {
    const std::string_view bytes = text.bytes();
    if (returnsItself(text) && findByte(bytes.data(), bytes.size(), 0, '&') == bytes.size())
        return py::reinterpret_borrow<py::str>(text.keeper);
    const std::string decoded = unlockedWhen(bytes.size() >= kUnlockedFrom, [&] { return unescapeReferences(bytes); });
    return toPyStr(decoded);
}

py::str escape(const XmlText& text, bool attribute) {
    const std::string_view bytes = text.bytes();
    const EscapeRule rule = attribute ? EscapeRule::Attribute : EscapeRule::Text;
    std::string escaped = unlockedWhen(bytes.size() >= kUnlockedFrom, [&] { return escapeReferences(bytes, rule); });
    if (returnsItself(text) && escaped.size() == bytes.size()) return py::reinterpret_borrow<py::str>(text.keeper);
    return toPyStr(escaped);
}

// The element that holds a node: attributes are on no child list, but follow
// their element directly in the table.
py::object parent(const ElementRef& node) {
    const PyElement& view = elementView(node);
    const NodeTable& table = *view.table;
    NodeIndex holder = parentOf(table, view.index);
    if (table[view.index].kind == NodeKind::Attribute) {
        holder = view.index;
        while (table[holder].kind == NodeKind::Attribute) --holder;
    }
    if (holder == kNoNode || table[holder].kind != NodeKind::Element) return py::none();
    return makeElement(table, view.document, holder);
}

py::str stringValue(const ElementRef& node, bool decode) {
    const PyElement& view = elementView(node);
    const NodeTable& table = *view.table;
    const NodeIndex index = view.index;
    if (!decode) return strOfStringValue(table, index);
    const NodeRecord& record = table[index];
    const bool large = record.kind == NodeKind::Element || record.kind == NodeKind::Document
                           ? subtreeEnd(table, index) - index >= kUnlockedFrom / sizeof(NodeRecord)
                           : nodeValue(table, index).size() >= kUnlockedFrom;
    const std::string value = unlockedWhen(large, [&] {
        std::string out;
        InterruptPoller interrupts;
        appendDecodedTextContent(table, index, out, interrupts);
        return out;
    });
    return toPyStr(value);
}

// ---- an iterator over the elements of a subtree ------------------------------

// Made one Element at a time, so that stopping early costs nothing for the
// rest of the subtree. Not a class of the module: Python reaches it only
// through _iter.
struct ElementIterator {
    PyObject_HEAD PyObject* document;
    const NodeTable* table;
    NodeIndex next;
    NodeIndex end;
    PyObject* name;  // bytes, or null for every element
};

PyObject* nextElement(PyObject* self) {
    auto* iterator = reinterpret_cast<ElementIterator*>(self);
    const NodeTable& table = *iterator->table;
    const char* name = iterator->name == nullptr ? nullptr : PyBytes_AS_STRING(iterator->name);
    const std::size_t nameLength = iterator->name == nullptr ? 0 : std::size_t(PyBytes_GET_SIZE(iterator->name));
    while (iterator->next < iterator->end) {
        const NodeIndex index = iterator->next++;
        const NodeRecord& record = table[index];
        if (record.kind != NodeKind::Element) continue;
        if (name != nullptr && nodeName(table, index) != std::string_view(name, nameLength)) continue;
        return newElement(table, iterator->document, index);
    }
    return nullptr;  // exhausted: StopIteration, with no exception set
}

void freeIterator(PyObject* self) {
    auto* iterator = reinterpret_cast<ElementIterator*>(self);
    PyTypeObject* type = Py_TYPE(self);
    Py_XDECREF(iterator->document);
    Py_XDECREF(iterator->name);
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot iteratorSlots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(nextElement)},
    {Py_tp_dealloc, reinterpret_cast<void*>(freeIterator)},
    {0, nullptr},
};

PyType_Spec iteratorSpec = {"_tarnwick._ElementIterator", sizeof(ElementIterator), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, iteratorSlots};

// The records an iteration visits: the node and its subtree when it is an
// element or the document; nothing for text and attributes.
std::pair<NodeIndex, NodeIndex> subtreeRange(const NodeTable& table, NodeIndex index) {
    const NodeKind kind = table[index].kind;
    if (kind != NodeKind::Element && kind != NodeKind::Document) return {index, index};
    return {index, subtreeEnd(table, index)};
}

py::object iterate(py::handle iteratorType, const ElementRef& node, const std::optional<std::string>& name) {
    const PyElement& view = elementView(node);
    py::object nameBytes;
    if (name) nameBytes = py::bytes(*name);
    auto* type = reinterpret_cast<PyTypeObject*>(iteratorType.ptr());
    PyObject* made = type->tp_alloc(type, 0);
    if (made == nullptr) throw py::error_already_set();
    auto* iterator = reinterpret_cast<ElementIterator*>(made);
    const auto [begin, end] = subtreeRange(*view.table, view.index);
    iterator->document = view.document.inc_ref().ptr();
    iterator->table = view.table;
    iterator->next = begin;
    iterator->end = end;
    iterator->name = nameBytes.release().ptr();
    return py::reinterpret_steal<py::object>(made);
}

}  // namespace

void registerHelpers(py::module_& module) {
    module.def("_unescape", &unescape, py::arg("text"),
               "The text with the predefined entity and the character references decoded.");
    module.def("_escape", &escape, py::arg("text"), py::arg("attribute"),
               "The text with the bytes that markup would take escaped.");
    PyObject* made = PyType_FromSpec(&iteratorSpec);
    if (made == nullptr) throw py::error_already_set();
    // Kept by the function for as long as the module lives.
    const py::object iteratorType = py::reinterpret_steal<py::object>(made);
    module.def(
        "_iter",
        [iteratorType](const ElementRef& node, const std::optional<std::string>& name) {
            return iterate(iteratorType, node, name);
        },
        py::arg("node"), py::arg("name"), "An iterator over the node and its descendant elements.");
    module.def("_parent", &parent, py::arg("node"), "The element that holds the node, or None.");
    module.def("_string_value", &stringValue, py::arg("node"), py::arg("decode"),
               "The string value of the node, its text references decoded when decode is true.");
}

}  // namespace tarnwick
