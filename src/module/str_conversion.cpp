#include "module/str_conversion.hpp"

#include "module/unlocked.hpp"
#include "text/utf8.hpp"

namespace tarnwick {
namespace {

// Shorter texts go through the interpreter, which also hands out its shared
// objects for the empty and one-character strs.
constexpr std::size_t kOwnConversionFrom = 64;

py::str interpreterDecoding(std::string_view bytes) { return py::str(bytes.empty() ? "" : bytes.data(), bytes.size()); }

}  // namespace

py::str strFromUtf8(std::string_view bytes) {
    if (bytes.size() < kOwnConversionFrom) return interpreterDecoding(bytes);
    const bool large = bytes.size() >= kUnlockedFrom;
    const Utf8Measure measure = unlockedWhen(large, [&] { return measureUtf8(bytes); });
    if (!measure.valid) return interpreterDecoding(bytes);
    const auto largest = static_cast<Py_UCS4>(largestCodePointOf(measure.range));
    PyObject* made = PyUnicode_New(static_cast<Py_ssize_t>(measure.codePoints), largest);
    if (made == nullptr) throw py::error_already_set();
    py::str result = py::reinterpret_steal<py::str>(made);
    // No other thread can see the new str yet.
    void* units = PyUnicode_DATA(made);
    unlockedWhen(large, [&] { decodeUtf8(bytes, measure, units); });
    return result;
}

bool holdsUtf8(PyObject* str) {
    return PyUnicode_IS_ASCII(str) || reinterpret_cast<PyCompactUnicodeObject*>(str)->utf8 != nullptr;
}

py::object utf8BytesOf(PyObject* str) {
    const auto count = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
    const unsigned unitBytes = static_cast<unsigned>(PyUnicode_KIND(str));
    const void* units = PyUnicode_DATA(str);
    // The caller holds the str, which cannot change, while the lock is given up.
    const bool large = count * unitBytes >= kUnlockedFrom;
    const Utf8Length length = unlockedWhen(large, [&] { return utf8LengthOf(units, count, unitBytes); });
    if (!length.encodable) return py::none();
    PyObject* made = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(length.bytes));
    if (made == nullptr) throw py::error_already_set();
    py::object bytes = py::reinterpret_steal<py::object>(made);
    char* out = PyBytes_AS_STRING(made);
    unlockedWhen(large, [&] { encodeUtf8(units, count, unitBytes, length, out); });
    return bytes;
}

}  // namespace tarnwick
