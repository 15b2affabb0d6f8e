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

PyDocument::PyDocument(std::string xml) : sourceText(std::move(xml)) {
    checkSourceLength(sourceText.size());
    table = buildNodeTable(sourceText.data(), sourceText.size());
}

}  // namespace tarnwick
