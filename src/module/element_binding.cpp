#include <cstring>

#include "document/text_content.hpp"
#include "module/bindings.hpp"
#include "module/member_calls.hpp"

namespace tarnwick {
namespace {

bool isAscii(const char* bytes, std::size_t size);

// Values are mostly short and ASCII: those are copied into a new str made
// for ASCII, which skips the decoder's dispatch; the others are decoded. A
// single byte is left to the decoder too, which hands out a shared str.
PyObject* decodeUtf8(std::string_view bytes) {
    const std::size_t size = bytes.size();
    if (size > 1 && isAscii(bytes.data(), size)) {
        PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(size), 127);
        if (str != nullptr) std::memcpy(PyUnicode_DATA(str), bytes.data(), size);
        return str;
    }
    return PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(size), nullptr);
}

NameCache& namesOf(const PyElement& element) { return boundDocument(element.document.ptr()).names(); }

bool isAscii(const char* bytes, std::size_t size) {
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        high |= word;
    }
    for (; i < size; ++i) high |= static_cast<unsigned char>(bytes[i]);
    return (high & 0x8080808080808080ull) == 0;
}

// The text below a node, as appendTextContent joins it, written straight into
// a new str: one run is decoded where it lies, several are copied once into
// a str made for ASCII, and decoded from there only when they are not ASCII.
PyObject* textOf(const NodeTable& table, NodeIndex index) {
    const NodeRecord& record = table[index];
    if (isCharacterData(record.kind)) return decodeUtf8(nodeValue(table, index));
    if (record.firstChild == kNoNode) return PyUnicode_New(0, 0);
    // The most common element with text holds one run and nothing else.
    const NodeRecord& first = table[record.firstChild];
    if (isCharacterData(first.kind) && first.nextSibling == kNoNode)
        return decodeUtf8(nodeValue(table, record.firstChild));
    std::size_t total = 0;
    std::size_t runs = 0;
    NodeIndex lastRun = kNoNode;
    forEachTextRun(table, index, [&](NodeIndex run) {
        total += nodeValue(table, run).size();
        ++runs;
        lastRun = run;
    });
    if (runs <= 1) return runs == 0 ? PyUnicode_New(0, 0) : decodeUtf8(nodeValue(table, lastRun));
    PyObject* joined = PyUnicode_New(static_cast<Py_ssize_t>(total), 127);
    if (joined == nullptr) return nullptr;
    char* const start = static_cast<char*>(PyUnicode_DATA(joined));
    char* out = start;
    forEachTextRun(table, index, [&](NodeIndex run) {
        const std::string_view bytes = nodeValue(table, run);
        if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
        out += bytes.size();
    });
    if (isAscii(start, total)) return joined;
    PyObject* decoded = decodeUtf8({start, total});
    Py_DECREF(joined);
    return decoded;
}

PyObject* attributesOf(const PyElement& element) {
    const NodeTable& table = *element.table;
    NameCache& names = namesOf(element);
    // Held as an object: the name cache can throw when it grows.
    py::object result = py::reinterpret_steal<py::object>(PyDict_New());
    if (!result) return nullptr;
    for (NodeIndex a = table[element.index].firstAttribute; a != kNoNode; a = table[a].nextSibling) {
        PyObject* key = names.get(nodeName(table, a));
        PyObject* value = key == nullptr ? nullptr : decodeUtf8(nodeValue(table, a));
        // A later duplicate replaces the value; the key keeps its first place.
        const bool stored = value != nullptr && PyDict_SetItem(result.ptr(), key, value) == 0;
        Py_XDECREF(key);
        Py_XDECREF(value);
        if (!stored) return nullptr;
    }
    return result.release().ptr();
}

PyObject* childrenOf(const PyElement& element) {
    const NodeTable& table = *element.table;
    const NodeIndex first = table[element.index].firstChild;
    Py_ssize_t count = 0;
    for (NodeIndex c = first; c != kNoNode; c = table[c].nextSibling) count += table[c].kind == NodeKind::Element;
    PyObject* result = PyList_New(count);
    if (result == nullptr) return nullptr;
    Py_ssize_t filled = 0;
    for (NodeIndex c = first; c != kNoNode; c = table[c].nextSibling) {
        if (table[c].kind != NodeKind::Element) continue;
        // A walk reads the child's name next; its bytes lie in the source,
        // which this pass does not touch otherwise.
        __builtin_prefetch(table[c].name);
        PyObject* child = newElement(table, element.document.ptr(), c);
        if (child == nullptr) {
            Py_DECREF(result);
            return nullptr;
        }
        PyList_SET_ITEM(result, filled++, child);
    }
    return result;
}

PyObject* reprOf(const PyElement& element) {
    std::string text = "<Element '";
    text.append(nodeName(*element.table, element.index));
    text.append("'>");
    return decodeUtf8(text);
}

// ---- the members as Python calls them ---------------------------------------

extern PyMethodDef nameGetter, textGetter, attrsGetter, childrenGetter, attrMethod, reprMethod;

PyObject* nameOf(const PyElement& element) { return namesOf(element).get(nodeName(*element.table, element.index)); }

PyObject* textOfElement(const PyElement& element) { return textOf(*element.table, element.index); }

PyObject* attrOf(const PyElement& element, const std::string& name) {
    return decodeUtf8(attributeValue(*element.table, element.index, name));
}

PyObject* repr(PyObject*, PyObject* const* args, Py_ssize_t count, PyObject* keywords) {
    if (count != 1 || keywords != nullptr || !isElement(args[0]))
        return incompatibleArguments(reprMethod, args, count, keywords);
    return guarded([&] { return reprOf(viewOf(args[0])); });
}

PyMethodDef nameGetter = {"", &elementGetter<nameGetter, nameOf>, METH_O, "(arg0: _tarnwick.Element) -> str\n"};
PyMethodDef textGetter = {"", &elementGetter<textGetter, textOfElement>, METH_O, "(arg0: _tarnwick.Element) -> str\n"};
PyMethodDef attrsGetter = {"", &elementGetter<attrsGetter, attributesOf>, METH_O,
                           "(arg0: _tarnwick.Element) -> dict\n"};
PyMethodDef childrenGetter = {"", &elementGetter<childrenGetter, childrenOf>, METH_O,
                              "(arg0: _tarnwick.Element) -> list[_tarnwick.Element]\n"};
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
