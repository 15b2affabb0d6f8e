/*
 * Computes what Python reads from an Element, straight from the node table at each access, and
 * attaches it to the class. Functions taking a PyElement return a new reference, or null with a
 * Python exception set. The PyMethodDef entries wrap them as C entry points, and registerElement
 * hands those entries to the class. Names in name and attrs go through a cache owned by the
 * Document, so elements of one document share it.
 */
#include "document/child_walk.hpp"
#include "module/bindings.hpp"
#include "module/member_calls.hpp"
#include "module/node_text.hpp"

namespace tarnwick {
namespace {

NameCache& namesOf(const PyElement& element) { return boundDocument(element.document.ptr()).names(); }

PyObject* attributesOf(const PyElement& element) {
    const NodeTable& table = *element.table;
    NameCache& names = namesOf(element);
    // Held as an object: the name cache can throw when it grows.
    py::object result = py::reinterpret_steal<py::object>(PyDict_New());
    if (!result) return nullptr;
    // Attributes form their own chain through nextSibling, ending at kNoNode; an element without
    // any gives an empty dict.
    for (NodeIndex a = table[element.index].firstAttribute; a != kNoNode; a = table[a].nextSibling) {
        PyObject* key = names.get(nodeName(table, a));
        PyObject* value = key == nullptr ? nullptr : strOfValue(nodeValue(table, a));
        // A later duplicate replaces the value; the key keeps its first place.
        const bool stored = value != nullptr && PyDict_SetItem(result.ptr(), key, value) == 0;
        // PyDict_SetItem takes its own references, so both are dropped here whether or not it
        // succeeded. Either may be null after a failure, hence the X forms.
        Py_XDECREF(key);
        Py_XDECREF(value);
        if (!stored) return nullptr;
    }
    return result.release().ptr();
}

// Two passes: the first counts child elements to size the list exactly, the second fills it. Both
// must apply the same kind test, or slots would stay null or be written past the end. For
// <a>x<b/>y<c/></a> the count is 2, and b and c go to slots 0 and 1.
PyObject* childrenOf(const PyElement& element) {
    const NodeTable& table = *element.table;
    Py_ssize_t count = 0;
    forEachChild(table, element.index, [&](NodeIndex c) {
        count += table[c].kind == NodeKind::Element;
        // False continues the walk; true ends it, as the second pass does when an Element cannot
        // be made.
        return false;
    });
    PyObject* result = PyList_New(count);
    if (result == nullptr) return nullptr;
    Py_ssize_t filled = 0;
    bool made = true;
    forEachChild(table, element.index, [&](NodeIndex c) {
        if (table[c].kind != NodeKind::Element) return false;
        // A walk reads the child's name next; its bytes lie in the source,
        // which this pass does not touch otherwise.
        __builtin_prefetch(table[c].name);
        PyObject* child = newElement(table, element.document.ptr(), c);
        made = child != nullptr;
        // PyList_SET_ITEM takes over the reference to child, so it is not released here.
        if (made) PyList_SET_ITEM(result, filled++, child);
        return !made;
    });
    if (!made) {
        // Frees the children stored so far; the slots not yet filled are null, which list
        // deallocation accepts.
        Py_DECREF(result);
        return nullptr;
    }
    return result;
}

PyObject* reprOf(const PyElement& element) {
    std::string text = "<Element '";
    text.append(nodeName(*element.table, element.index));
    text.append("'>");
    return strOfValue(text);
}

// ---- the members as Python calls them ---------------------------------------

extern PyMethodDef nameGetter, textGetter, attrsGetter, childrenGetter, attrMethod, reprMethod;

PyObject* nameOf(const PyElement& element) { return namesOf(element).get(nodeName(*element.table, element.index)); }

PyObject* textOfElement(const PyElement& element) {
    return strOfTextContent(*element.table, element.index).release().ptr();
}

PyObject* attrOf(const PyElement& element, const std::string& name) {
    return strOfValue(attributeValue(*element.table, element.index, name));
}

PyObject* repr(PyObject*, PyObject* const* args, Py_ssize_t count, PyObject* keywords) {
    // The instance arrives as args[0], so a plain call has a count of 1. The count is tested
    // first, so args[0] is read only when it exists.
    if (count != 1 || keywords != nullptr || !isElement(args[0]))
        return incompatibleArguments(reprMethod, args, count, keywords);
    return guarded([&] { return reprOf(viewOf(args[0])); });
}

// The address of each entry is a template argument of its own wrapper, which is why the entries
// are declared before they are defined. They need static lifetime, since function objects made
// from them keep the pointer.
PyMethodDef nameGetter = {"", &elementGetter<nameGetter, nameOf>, METH_O, "(arg0: _tarnwick.Element) -> str\n"};
PyMethodDef textGetter = {"", &elementGetter<textGetter, textOfElement>, METH_O, "(arg0: _tarnwick.Element) -> str\n"};
PyMethodDef attrsGetter = {"", &elementGetter<attrsGetter, attributesOf>, METH_O,
                           "(arg0: _tarnwick.Element) -> dict\n"};
PyMethodDef childrenGetter = {"", &elementGetter<childrenGetter, childrenOf>, METH_O,
                              "(arg0: _tarnwick.Element) -> list[_tarnwick.Element]\n"};
// The docstring must begin with the member's name: incompatibleArguments skips that many
// characters, here 4, leaving "(self: ..." for its message. The getters have an empty name and
// skip none.
PyMethodDef attrMethod = {"attr", fastCall<elementMethodOfText<attrMethod, attrOf>>(), METH_FASTCALL | METH_KEYWORDS,
                          "attr(self: _tarnwick.Element, arg0: str) -> str\n"};
PyMethodDef reprMethod = {"__repr__", fastCall<repr>(), METH_FASTCALL | METH_KEYWORDS,
                          "__repr__(self: _tarnwick.Element) -> str\n"};

}  // namespace

void registerElement(ElementClass& element) {
    element.addProperty("name", nameGetter);
    element.addProperty("text", textGetter);
    element.addProperty("attrs", attrsGetter);
    element.addProperty("children", childrenGetter);
    element.addMethod(attrMethod);
    registerElementXPath(element);
    registerElementToXml(element);
    element.addMethod(reprMethod);
}

}  // namespace tarnwick
