// The object behind a Python Document: the source text and its node table.
#pragma once

#include <string>

#include "document/node_table.hpp"

namespace tarnwick {

// Allocated once and never copied or moved: records point into sourceText,
// whose bytes may live inside the string object itself.
class PyDocument {
public:
    explicit PyDocument(std::string xml);
    PyDocument(const PyDocument&) = delete;
    PyDocument& operator=(const PyDocument&) = delete;

    std::string sourceText;
    NodeTable table;
};

// Refuses, before anything is built, a text whose offsets cannot fit 32 bits.
void checkSourceLength(std::size_t length);

}  // namespace tarnwick
