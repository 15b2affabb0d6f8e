#include "writer/serializer.hpp"

#include "text/simd_level.hpp"
#include "text/vector_kinds.hpp"
#include "writer/writer_engine.hpp"
#include "writer/writer_support.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

}  // namespace

void Serializer::writeNode(const NodeTable& table, NodeIndex index, OutputBuffer& out) const {
    switch (simdLevel()) {
#if defined(__x86_64__)
        case SimdLevel::Avx2: writeSubtreeAvx2(table, index, options_.pretty, out); break;
        case SimdLevel::Sse2: writeSubtree<Sse2Bytes>(table, index, options_.pretty, out); break;
#endif
        default: writeSubtree<SwarBytes>(table, index, options_.pretty, out); break;
    }
}

XmlText serializeDocument(const NodeTable& table, bool pretty) {
    const Serializer serializer(SerializeOptions{pretty});
    OutputBuffer out;
    out.append(kDeclaration);
    if (pretty) out.append("\n");
    if (table.root != kNoNode && table.root < table.count) serializer.writeNode(table, table.root, out);
    return XmlText(std::move(out));
}

XmlText serializeElement(const NodeTable& table, NodeIndex index, bool pretty) {
    const Serializer serializer(SerializeOptions{pretty});
    OutputBuffer out;
    serializer.writeNode(table, index, out);
    return XmlText(std::move(out));
}

}  // namespace tarnwick
