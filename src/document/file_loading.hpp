// Building a document from a file read whole into memory.
#pragma once

#include <memory>
#include <string>

#include "document/document.hpp"

namespace tarnwick {

// Reads the whole file as bytes. Throws std::invalid_argument for a path with a
// NUL byte, std::runtime_error "Cannot open file: " + path when it cannot be
// opened or names a directory, and "Cannot read file: " + path on a read error.
std::string readFile(const std::string& path);

std::unique_ptr<PyDocument> parseFile(const std::string& path);

}  // namespace tarnwick
