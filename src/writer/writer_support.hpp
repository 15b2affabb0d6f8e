// What the writer's compiled copies share beyond writer_engine.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/node_table.hpp"
#include "writer/output_buffer.hpp"

namespace tarnwick {

namespace writer_words {
constexpr std::string_view kIndent = "  ";  // one level of pretty output
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";
constexpr std::string_view kEmptyElementClose = "/>";
constexpr std::string_view kEndTagOpen = "</";
constexpr std::string_view kAttributeOpen = "=\"";
}  // namespace writer_words

// Whether one of the element's children is an element: pretty output then
// puts each child element on a line of its own, and the end tag too.
inline bool hasElementChild(const NodeRecord* nodes, NodeIndex element) {
    for (NodeIndex c = nodes[element].firstChild; c != kNoNode; c = nodes[c].nextSibling) {
        if (nodes[c].kind == NodeKind::Element) return true;
    }
    return false;
}

// The walk compiled for AVX2 (serializer_avx2.cpp); run only where the processor has it.
void writeSubtreeAvx2(const NodeTable& table, NodeIndex start, bool pretty, OutputBuffer& out);
void writeRangeAvx2(const NodeTable& table, NodeIndex start, NodeIndex stopAt, bool pretty, std::int32_t startLevel,
                    OutputBuffer& out);

// The text of start, then of its next siblings, up to where the walk would
// next visit stopAt (kNoNode: up to the last sibling), at any depth; elements
// still open are left open. Pretty lines are indented as if start stood
// startLevel levels below the element the whole text is of. For the kind of
// vectors the processor has.
void writeRangeOf(const NodeTable& table, NodeIndex start, NodeIndex stopAt, bool pretty, std::int32_t startLevel,
                  OutputBuffer& out);

// About as many bytes as that text: the stretch of source from start to stopAt,
// or to the end of the siblings' parent for kNoNode.
std::size_t expectedRangeBytes(const NodeTable& table, NodeIndex start, NodeIndex stopAt);

}  // namespace tarnwick
