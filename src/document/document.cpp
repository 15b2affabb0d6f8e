/*
 * Takes over the source, checks its length, then builds the node table.
 */
#include "document/document.hpp"

#include <stdexcept>
#include <utility>

#include "document/parser.hpp"

namespace tarnwick {

void checkSourceLength(std::size_t length) {
    if (std::uint64_t{length} >= kMaxSourceLength) {
        throw std::invalid_argument("XML input of 4 GiB or more cannot be parsed: node offsets are 32-bit");
    }
}

PyDocument::PyDocument(DocumentSource source) : source_(std::move(source)) {
    checkSourceLength(source_.size());
    // Reads the member, not the moved-from parameter, because records point into these bytes.
    table = buildNodeTable(source_.data(), source_.size());
}

}  // namespace tarnwick
