// Writes the table of any bytes back out in both modes: both outputs must
// validate clean, the compact one must be a fixed point after one round
// (parsing and writing it again gives it back), and the document entry must
// be the declaration followed by what the element entry writes for the root.
// Written into room of a given size, which it may outgrow, the output is the
// same, and no store reaches past that room.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "document/parser.hpp"
#include "table_check.hpp"
#include "validate/validator.hpp"
#include "writer/serializer.hpp"

using namespace tarnwick;

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Elements checked one by one through the element entry; the rest of a large
// input is covered by the document entry.
constexpr NodeIndex kElementsWrittenAlone = 64;

void requireClean(const std::string& xml, const char* rule) {
    fuzz::require(validateXml(xml.data(), xml.size()).empty(), rule);
}

// The room lies on the heap at exactly its size, so that a store past it is
// caught by the address sanitizer.
std::string writtenInRoom(const NodeTable& table, std::size_t bytes) {
    const auto room = std::make_unique<char[]>(bytes == 0 ? 1 : bytes);
    OutputBuffer out(room.get(), bytes);
    writeDocument(table, false, out);
    if (out.inGivenRoom()) {
        fuzz::require(out.leftInRoom().empty() && out.text().data() == room.get(), "a text that fits lies in its room");
    } else {
        fuzz::require(out.leftInRoom().data() == room.get(), "a text that outgrew its room starts in it");
    }
    return std::string(out.leftInRoom()) + std::string(out.text());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const NodeTable table = buildNodeTable(reinterpret_cast<const char*>(data), size);
    const std::string compact = serializeDocument(table, false);
    const std::string pretty = serializeDocument(table, true);
    requireClean(compact, "compact output validates clean");
    requireClean(pretty, "pretty output validates clean");

    std::string compactRoot(kDeclaration);
    std::string prettyRoot(kDeclaration);
    prettyRoot += '\n';
    if (table.root != kNoNode) {
        compactRoot += serializeElement(table, table.root, false);
        prettyRoot += serializeElement(table, table.root, true);
    }
    fuzz::require(compact == compactRoot, "compact document = declaration + root element");
    fuzz::require(pretty == prettyRoot, "pretty document = declaration, line feed, root element");

    // The room the module gives, and one of a size the input chooses.
    fuzz::require(writtenInRoom(table, expectedDocumentBytes(table) + 256) == compact, "same text in the usual room");
    const std::size_t chosen = size == 0 ? 0 : (data[0] * std::size_t{131} + size) % (compact.size() + 300);
    fuzz::require(writtenInRoom(table, chosen) == compact, "same text in room of any size");

    NodeIndex written = 0;
    for (NodeIndex i = 2; i < table.count && written < kElementsWrittenAlone; ++i) {
        if (table[i].kind != NodeKind::Element) continue;
        ++written;
        requireClean(serializeElement(table, i, false), "an element written alone validates clean");
    }

    const NodeTable reread = buildNodeTable(compact.data(), compact.size());
    fuzz::checkTable(reread, compact);
    fuzz::require(serializeDocument(reread, false) == compact, "compact output is a fixed point");
    return 0;
}
