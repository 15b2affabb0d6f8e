#include "module/str_conversion.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "memory/allocation.hpp"
#include "memory/faults_ahead.hpp"
#include "module/unlocked.hpp"
#include "text/utf8.hpp"
#include "text/utf8_threads.hpp"

namespace tarnwick {
namespace {

// Shorter texts go through the interpreter, which also hands out its shared
// objects for the empty and one-character strs.
constexpr std::size_t kOwnConversionFrom = 64;

py::str interpreterDecoding(std::string_view bytes) { return py::str(bytes.empty() ? "" : bytes.data(), bytes.size()); }

// From this size on the fresh pages of a new str are backed by helper
// threads ahead of the copy (memory/faults_ahead.hpp), which would otherwise
// wait for the kernel to zero each. Smaller blocks the allocator mostly hands
// out from memory it has used before, where helpers only cost their start.
constexpr std::size_t kFaultsAheadFrom = std::size_t{32} << 20;
constexpr std::size_t kPageBytes = 4096;
// The copy tells the helpers how far it came once per step, in elements of
// this size, which sets how far ahead they stay.
constexpr std::size_t kCopyStepBytes = std::size_t{1} << 20;
constexpr std::size_t kBackedElementBytes = 32;

std::size_t copyAsciiAhead(std::string_view bytes, char* out) {
    if (bytes.size() < kFaultsAheadFrom) return copyAsciiPrefix(bytes, out);
    // The kernel backs whole pages only: from the first one inside out.
    const auto address = reinterpret_cast<std::uintptr_t>(out);
    const std::size_t skipped = (kPageBytes - address % kPageBytes) % kPageBytes;
    const std::size_t backed = bytes.size() - skipped;
    FaultsAhead ahead(BackedArray{out + skipped, backed, 0, kBackedElementBytes}, BackedArray{},
                      backed / kBackedElementBytes);
    std::size_t copied = 0;
    while (copied < bytes.size()) {
        const std::string_view step = bytes.substr(copied, kCopyStepBytes);
        const std::size_t done = copyAsciiPrefix(step, out + copied);
        copied += done;
        if (done < step.size()) break;
        if (copied > skipped) ahead.reached((copied - skipped) / kBackedElementBytes);
    }
    return copied;
}

// A str its maker alone holds, cut or grown to units where it lies.
py::str resizedStr(py::str str, std::size_t units) {
    PyObject* resized = str.release().ptr();
    if (PyUnicode_Resize(&resized, static_cast<Py_ssize_t>(units)) != 0) {
        Py_DECREF(resized);
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(resized);
}

// A str of measured, valid UTF-8 bytes that are not all ASCII.
py::str decodedStr(std::string_view bytes, const Utf8Measure& measure, bool large) {
    py::str result = newStr(measure.codePoints, largestCodePointOf(measure.range));
    // No other thread can see the new str yet.
    void* units = PyUnicode_DATA(result.ptr());
    unlockedWhen(large, [&] { decodeUtf8(bytes, measure, units); });
    return result;
}

// A str of bytes known to be ASCII.
py::str asciiCopy(std::string_view bytes, bool large) {
    py::str result = newStr(bytes.size(), 0x7F);
    unlockedWhen(large, [&] { std::memcpy(PyUnicode_DATA(result.ptr()), bytes.data(), bytes.size()); });
    return result;
}

// The str of measured bytes; the interpreter's decoding raises the error of
// bytes that are not valid.
py::str strOfMeasured(std::string_view bytes, const Utf8Measure& measure, bool large) {
    if (!measure.valid) return interpreterDecoding(bytes);
    if (measure.range == CodePointRange::Ascii) return asciiCopy(bytes, large);
    return decodedStr(bytes, measure, large);
}

// A str made with room for more units than its text took is cut to its
// text by the allocator when the cut is small and leaves its block, should
// the allocator have mapped it, as many pages; else it keeps its block and is
// shortened where it lies, while that wastes no more than a sixteenth of it;
// a text much shorter than its room is copied to its size. All three were
// measured on texts written again and again between other libraries' work:
// small cuts kept the next texts in memory the allocator had used before (the
// 1 MB catalog: 0.7-1.1 ms against 1.3-2.0 ms for the copy into a new str
// before); cuts of a page or more left a mapped block too short for the next
// text of its size, which then got a new mapping and faulted in every page
// (twice the time on the catalog, three times on each first write of a new
// 12 MB document); cuts of a few KB within a page lost the small cut's gain.
// The same held for decoded texts: cutting the room of the mime-types rules
// (a unit per byte, 4% more than its code points) to its text made every
// later write of it in a new process map and fault in 4.6 MB again. The
// allocator's own bytes beside a block are fewer than kAllocatorBytes, whose
// middle the estimate of pages takes.
constexpr std::size_t kSmallCutBytes = 1024;
constexpr std::size_t kAllocatorBytes = 32;
constexpr std::size_t kMostUnusedRoomPart = 16;

// Whether the mapped block of a str of roomUnits units, cut to units, would
// keep its number of pages.
bool cutKeepsPages(PyObject* str, std::size_t roomUnits, std::size_t units) {
    const auto unitBytes = static_cast<std::size_t>(PyUnicode_KIND(str));
    const std::size_t header = PyUnicode_IS_ASCII(str) ? sizeof(PyASCIIObject) : sizeof(PyCompactUnicodeObject);
    const std::size_t beside = header + unitBytes + kAllocatorBytes / 2;  // the closing zero, the allocator's
    return wholePages(roomUnits * unitBytes + beside) == wholePages(units * unitBytes + beside);
}

// The str of the first units of room, a str that nothing else holds yet.
py::str fittedStr(py::str room, std::size_t units, bool large) {
    PyObject* const str = room.ptr();
    const auto roomUnits = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
    const auto unitBytes = static_cast<std::size_t>(PyUnicode_KIND(str));
    const std::size_t unused = roomUnits - units;
    if (unused == 0) return room;
    if (unused * unitBytes > kSmallCutBytes || !cutKeepsPages(str, roomUnits, units)) {
        if (unused > roomUnits / kMostUnusedRoomPart) {
            py::str copy = newStr(units, PyUnicode_MAX_CHAR_VALUE(str));
            unlockedWhen(large,
                         [&] { std::memcpy(PyUnicode_DATA(copy.ptr()), PyUnicode_DATA(str), units * unitBytes); });
            return copy;
        }
        // The str alone tells its length; it ends with a zero like any other.
        reinterpret_cast<PyASCIIObject*>(str)->length = static_cast<Py_ssize_t>(units);
        PyUnicode_WRITE(PyUnicode_KIND(str), PyUnicode_DATA(str), units, 0);
        return room;
    }
    return resizedStr(std::move(room), units);
}

}  // namespace

py::str newStr(std::size_t units, Py_UCS4 largest) {
    PyObject* made = PyUnicode_New(static_cast<Py_ssize_t>(units), largest);
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(made);
}

py::str strFromUtf8(std::string_view bytes) {
    if (bytes.size() < kOwnConversionFrom) return interpreterDecoding(bytes);
    const bool large = bytes.size() >= kUnlockedFrom;
    std::size_t asciiPrefix = 0;
    {
        // Most texts are ASCII: made as such in one pass, and the others
        // measured first (those that start so are found out early).
        py::str ascii = newStr(bytes.size(), 0x7F);
        auto* units = static_cast<char*>(PyUnicode_DATA(ascii.ptr()));
        asciiPrefix = unlockedWhen(large, [&] { return copyAsciiAhead(bytes, units); });
        if (asciiPrefix == bytes.size()) return ascii;
    }
    // What the copy found ASCII needs no second look.
    // The rest starts at a byte that is not ASCII.
    Utf8Measure measure = unlockedWhen(large, [&] { return measureUtf8(bytes.substr(asciiPrefix)); });
    measure.codePoints += asciiPrefix;
    return strOfMeasured(bytes, measure, large);
}

py::str strFromNonAsciiUtf8(std::string_view bytes) {
    if (bytes.size() < kOwnConversionFrom) return interpreterDecoding(bytes);
    const bool large = bytes.size() >= kUnlockedFrom;
    return strOfMeasured(bytes, unlockedWhen(large, [&] { return measureUtf8(bytes); }), large);
}

py::str strFromUtf8Expecting(std::string_view bytes, CodePointRange expected) {
    if (bytes.size() < kOwnConversionFrom || expected == CodePointRange::Ascii) return strFromNonAsciiUtf8(bytes);
    const bool large = bytes.size() >= kUnlockedFrom;
    py::str room = newStr(bytes.size(), largestCodePointOf(expected));
    // No other thread can see the new str yet.
    void* units = PyUnicode_DATA(room.ptr());
    const Utf8Measure measure = unlockedWhen(large, [&] { return decodeUtf8Measuring(bytes, expected, units); });
    if (!measure.valid || measure.range != expected) {
        room = py::str();
        return strFromNonAsciiUtf8(bytes);
    }
    return fittedStr(std::move(room), measure.codePoints, large);
}

CodePointRange rangeOfStr(PyObject* str) {
    switch (PyUnicode_KIND(str)) {
        case PyUnicode_1BYTE_KIND: return PyUnicode_IS_ASCII(str) ? CodePointRange::Ascii : CodePointRange::Latin1;
        case PyUnicode_2BYTE_KIND: return CodePointRange::Bmp;
        default: return CodePointRange::All;
    }
}

py::str strFromWrittenRoom(py::str room, std::string_view inRoom, std::string_view after) {
    const std::size_t length = inRoom.size() + after.size();
    const bool large = length >= kUnlockedFrom;
    // The largest byte tells the kind of str that text of valid UTF-8 needs,
    // which is then decoded as it is measured, in one pass: the text's
    // measure would be a pass of its own.
    const CodePointRange range = unlockedWhen(large, [&] {
        return std::max(rangeOfLargestByte(inRoom), rangeOfLargestByte(after));
    });
    if (range != CodePointRange::Ascii) {
        if (after.empty()) return strFromUtf8Expecting(inRoom, range);
        std::string joined;
        joined.reserve(length);
        joined.append(inRoom).append(after);
        return strFromUtf8Expecting(joined, range);
    }
    if (after.empty()) return fittedStr(std::move(room), length, large);
    // A str its maker alone holds is grown where it lies: the allocator
    // mostly extends or moves its pages without copying them.
    py::str result = resizedStr(std::move(room), length);
    char* const units = static_cast<char*>(PyUnicode_DATA(result.ptr()));
    unlockedWhen(after.size() >= kUnlockedFrom, [&] { std::memcpy(units + inRoom.size(), after.data(), after.size()); });
    return result;
}

bool holdsUtf8(PyObject* str) {
    return PyUnicode_IS_ASCII(str) || reinterpret_cast<PyCompactUnicodeObject*>(str)->utf8 != nullptr;
}

bool encodeStr(PyObject* str, TextMemory& text, std::size_t& bytes) {
    const auto count = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
    const unsigned unitBytes = static_cast<unsigned>(PyUnicode_KIND(str));
    const void* units = PyUnicode_DATA(str);
    // Room for the longest form it could have, which costs address space
    // only: the pages past the form are never touched.
    if (!text.reserve(mostUtf8BytesOf(count, unitBytes))) throw std::bad_alloc();
    // The caller holds the str, which cannot change, while the lock is given up.
    const bool large = count * unitBytes >= kUnlockedFrom;
    const Utf8Encoding encoded =
        unlockedWhen(large, [&] { return encodeUtf8OnThreads(units, count, unitBytes, text.data()); });
    if (!encoded.encodable) {
        text = TextMemory();
        return false;
    }
    text.trim(encoded.bytes);
    bytes = encoded.bytes;
    return true;
}

}  // namespace tarnwick
