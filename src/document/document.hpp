// The object behind a Python Document: the source text and its node table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "document/node_table.hpp"

namespace tarnwick {

// The bytes a document reads: either its own, or a caller's buffer that the
// caller keeps alive and unchanged for as long as the document lives. Records
// point into these bytes, so a source is never moved once a table refers to it.
class DocumentSource {
public:
    static DocumentSource owned(std::string bytes) { return DocumentSource(std::move(bytes)); }
    static DocumentSource borrowed(const char* data, std::size_t size) { return DocumentSource(data, size); }

    DocumentSource(DocumentSource&&) = default;
    DocumentSource& operator=(DocumentSource&&) = default;

    const char* data() const { return borrowed_ ? borrowedData_ : ownedBytes_.data(); }
    std::size_t size() const { return borrowed_ ? borrowedSize_ : ownedBytes_.size(); }
    bool isBorrowed() const { return borrowed_; }

private:
    explicit DocumentSource(std::string bytes) : ownedBytes_(std::move(bytes)) {}
    DocumentSource(const char* data, std::size_t size) : borrowed_(true), borrowedData_(data), borrowedSize_(size) {}

    std::string ownedBytes_;
    bool borrowed_ = false;
    const char* borrowedData_ = nullptr;
    std::size_t borrowedSize_ = 0;
};

// Allocated once and never copied or moved: records point into the source,
// whose bytes may live inside the string object itself.
class PyDocument {
public:
    explicit PyDocument(DocumentSource source);
    explicit PyDocument(std::string xml) : PyDocument(DocumentSource::owned(std::move(xml))) {}
    PyDocument(const PyDocument&) = delete;
    PyDocument& operator=(const PyDocument&) = delete;

    std::string_view source() const { return {source_.data(), source_.size()}; }
    bool borrowsSource() const { return source_.isBorrowed(); }

private:
    DocumentSource source_;

public:
    NodeTable table;
};

// Refuses, before anything is built, a text whose offsets cannot fit 32 bits.
void checkSourceLength(std::size_t length);

}  // namespace tarnwick
