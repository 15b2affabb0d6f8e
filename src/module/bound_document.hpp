// What a Python Document holds: the parsed document, the Python object whose
// buffer the document reads when it borrows one (or the str whose UTF-8 form
// it reads), that form, and the names it has made.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

#include "document/document.hpp"
#include "memory/text_memory.hpp"
#include "module/name_cache.hpp"
#include "text/utf8.hpp"

namespace tarnwick {

namespace py = pybind11;

class BoundDocument {
public:
    // source keeps alive the buffer the document borrows (none when it owns
    // its bytes); encoded holds the bytes it reads when it parsed a str's form.
    BoundDocument(std::unique_ptr<PyDocument> parsed, py::object source, TextMemory encoded = TextMemory())
        : source_(std::move(source)), encoded_(std::move(encoded)), document_(std::move(parsed)) {}
    BoundDocument(const BoundDocument&) = delete;
    BoundDocument& operator=(const BoundDocument&) = delete;
    // Runs with the lock held, like every deallocation of a Python object,
    // so the kept source may be released here. Freeing even a large table
    // takes under a millisecond (its unused end was given back after parsing).
    ~BoundDocument() = default;

    const PyDocument& document() const { return *document_; }
    const NodeTable& table() const { return document_->table; }
    NameCache& names() const { return names_; }

    // The range of the widest code point of the document's last text that
    // was not ASCII, Ascii before the first: what its next such text most
    // likely needs. Once it is not Ascii, later texts go straight to the
    // writer's own buffer, as text that must be decoded does best, and are
    // decoded for that range. Only where a text is written and the time it
    // takes depend on it.
    CodePointRange expectedRange() const noexcept { return expectedRange_.load(std::memory_order_relaxed); }
    void noteWrittenRange(CodePointRange range) const noexcept {
        expectedRange_.store(range, std::memory_order_relaxed);
    }

    // The length of the document's last compact text, or 0 before the first:
    // the room its next one is written in. Only the room depends on it.
    std::size_t compactLength() const noexcept { return compactLength_.load(std::memory_order_relaxed); }
    void noteCompactLength(std::size_t bytes) const noexcept {
        compactLength_.store(bytes, std::memory_order_relaxed);
    }

private:
    // Declared first, freed last: the document reads them until it is gone.
    py::object source_;
    TextMemory encoded_;
    std::unique_ptr<PyDocument> document_;
    mutable NameCache names_;
    mutable std::atomic<std::size_t> compactLength_{0};
    mutable std::atomic<CodePointRange> expectedRange_{CodePointRange::Ascii};
};

// The BoundDocument inside a Python Document object.
BoundDocument& boundDocument(PyObject* document);

}  // namespace tarnwick
