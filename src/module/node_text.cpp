#include "module/node_text.hpp"

#include <cstdint>
#include <cstring>

#include "document/text_content.hpp"
#include "module/str_conversion.hpp"
#include "module/unlocked.hpp"
#include "text/utf8.hpp"

namespace tarnwick {
namespace {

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

py::str strOfRun(std::string_view bytes) {
    // A long run is made without the lock, and its fresh pages backed ahead.
    if (bytes.size() >= kUnlockedFrom) return strFromUtf8(bytes);
    PyObject* str = strOfValue(bytes);
    if (str == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(str);
}

struct TextRuns {
    std::size_t bytes = 0;
    std::size_t count = 0;
    NodeIndex last = kNoNode;
};

TextRuns measureRuns(const NodeTable& table, NodeIndex index) {
    TextRuns runs;
    forEachTextRun(table, index, [&](NodeIndex run) {
        runs.bytes += nodeValue(table, run).size();
        ++runs.count;
        runs.last = run;
    });
    return runs;
}

void copyRuns(const NodeTable& table, NodeIndex index, char* out) {
    forEachTextRun(table, index, [&](NodeIndex run) {
        const std::string_view bytes = nodeValue(table, run);
        if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
        out += bytes.size();
    });
}

}  // namespace

// A single byte is left to the decoder, which hands out a shared str.
PyObject* strOfValue(std::string_view bytes) {
    const std::size_t size = bytes.size();
    if (size > 1 && isAscii(bytes.data(), size)) {
        PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(size), 127);
        if (str != nullptr) std::memcpy(PyUnicode_DATA(str), bytes.data(), size);
        return str;
    }
    return PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(size), nullptr);
}

// Several runs are copied once into a str made for ASCII, without the lock
// when there are many, and decoded from there only when they are not ASCII.
py::str strOfTextContent(const NodeTable& table, NodeIndex index) {
    const NodeRecord& record = table[index];
    if (isCharacterData(record.kind)) return strOfRun(nodeValue(table, index));
    if (record.firstChild == kNoNode) return newStr(0, 0);
    // The most common element with text holds one run and nothing else.
    const NodeRecord& first = table[record.firstChild];
    if (isCharacterData(first.kind) && first.nextSibling == kNoNode)
        return strOfRun(nodeValue(table, record.firstChild));
    const bool manyRecords = subtreeEnd(table, index) - index >= kUnlockedFrom / sizeof(NodeRecord);
    const TextRuns runs = unlockedWhen(manyRecords, [&] { return measureRuns(table, index); });
    if (runs.count <= 1) return runs.count == 0 ? newStr(0, 0) : strOfRun(nodeValue(table, runs.last));
    // The str is new: no other code sees it while the lock is given up.
    py::str room = newStr(runs.bytes, 0x7F);
    char* const units = static_cast<char*>(PyUnicode_DATA(room.ptr()));
    unlockedWhen(manyRecords || runs.bytes >= kUnlockedFrom, [&] { copyRuns(table, index, units); });
    const std::string_view joined(units, runs.bytes);
    const bool large = runs.bytes >= kUnlockedFrom;
    if (unlockedWhen(large, [&] { return rangeOfLargestByte(joined); }) == CodePointRange::Ascii) return room;
    // Measured first and made at its size: a room of a unit a byte, as the
    // writer's texts take, left the mime-types text 11% short of its room,
    // which then took a copy as well, and a new mapping for each on every call.
    return strFromNonAsciiUtf8(joined);
}

py::str strOfStringValue(const NodeTable& table, NodeIndex index) {
    if (table[index].kind == NodeKind::Attribute) return strOfRun(nodeValue(table, index));
    return strOfTextContent(table, index);
}

}  // namespace tarnwick
