#include "document/text_content.hpp"
#include "module/bindings.hpp"

namespace tarnwick {
namespace {

py::dict attributes(const PyElement& element) {
    const NodeTable& table = *element.table;
    py::dict result;
    for (NodeIndex a = table[element.index].firstAttribute; a != kNoNode; a = table[a].nextSibling) {
        // A later duplicate replaces the value; the key keeps its first place.
        result[toPyStr(nodeName(table, a))] = toPyStr(nodeValue(table, a));
    }
    return result;
}

ElementList elementChildren(const PyElement& element) {
    const NodeTable& table = *element.table;
    std::vector<NodeIndex> children;
    for (NodeIndex c = table[element.index].firstChild; c != kNoNode; c = table[c].nextSibling) {
        if (table[c].kind == NodeKind::Element) children.push_back(c);
    }
    return toElementList(table, element.document, children);
}

}  // namespace

void registerElement(py::class_<PyElement>& element) {
    element.def_property_readonly("name", [](const PyElement& e) { return toPyStr(nodeName(*e.table, e.index)); });
    element.def_property_readonly("text", [](const PyElement& e) { return toPyStr(textContent(*e.table, e.index)); });
    element.def_property_readonly("attrs", &attributes);
    element.def_property_readonly("children", &elementChildren);
    element.def("attr", [](const PyElement& e, const std::string& name) {
        return toPyStr(attributeValue(*e.table, e.index, name));
    });
    registerElementXPath(element);
    registerElementToXml(element);
    element.def("__repr__", [](const PyElement& e) {
        std::string text = "<Element '";
        text.append(nodeName(*e.table, e.index));
        text.append("'>");
        return toPyStr(text);
    });
}

}  // namespace tarnwick
