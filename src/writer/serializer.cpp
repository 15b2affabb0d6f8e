#include "writer/serializer.hpp"

#include "memory/huge_pages.hpp"
#include "runtime/interruption.hpp"
#include "writer/escaping.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kIndent = "  ";  // one level of pretty output
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

// Room reserved per record: well above what markup-heavy documents write (a
// generated catalog: 12 bytes a record compact, 14 pretty), so that they never
// grow the output; documents of long texts outgrow it and grow in chunks.
// Reserved room that stays unwritten costs address space only.
constexpr std::size_t kReservedBytesPerRecord = 40;

// The work of one Serializer call. Kept local to this file so that its
// many small steps are direct calls the compiler may inline.
class NodeWriter {
public:
    NodeWriter(const SerializeOptions& options, const NodeTable& table, OutputBuffer& out)
        : options_(options), table_(table), out_(out) {}

    void node(NodeIndex index, std::int32_t depth) {
        switch (table_[index].kind) {
            case NodeKind::Element: element(index, depth); break;
            case NodeKind::Text: text(index); break;
            case NodeKind::CData: cdata(index); break;
            default: break;  // the document record and attributes write nothing of their own
        }
    }

private:
    void text(NodeIndex index) { value(index, EscapeRule::Text); }

    void value(NodeIndex index, EscapeRule rule) { appendEscaped(nodeValue(table_, index), rule, out_); }

    // A CDATA section is written back as a section wherever it stands: its
    // bytes mean themselves, so escaping them would change what they say.
    void cdata(NodeIndex index) {
        const std::string_view bytes = nodeValue(table_, index);
        out_.ensure(kCDataOpen.size() + bytes.size() + kCDataClose.size());
        out_.put(kCDataOpen);
        out_.put(bytes);
        out_.put(kCDataClose);
    }

    void element(NodeIndex index, std::int32_t depth);

    bool hasElementChild(NodeIndex index) const {
        for (NodeIndex c = table_[index].firstChild; c != kNoNode; c = table_[c].nextSibling) {
            if (table_[c].kind == NodeKind::Element) return true;
        }
        return false;
    }

    void indentation(std::int32_t depth) {
        if (!options_.pretty || depth <= 0) return;
        out_.ensure(kIndent.size() * static_cast<std::size_t>(depth));
        for (std::int32_t level = 0; level < depth; ++level) out_.put(kIndent);
    }

    void lineEnd() {
        if (!options_.pretty) return;
        out_.ensure(1);
        out_.putByte('\n');
    }

    const SerializeOptions& options_;
    const NodeTable& table_;
    OutputBuffer& out_;
    InterruptPoller interrupts_;
};

void NodeWriter::element(NodeIndex index, std::int32_t depth) {
    interrupts_.tick();
    const NodeRecord& record = table_[index];
    const std::string_view name = nodeName(table_, index);
    indentation(depth);
    out_.ensure(name.size() + 1);
    out_.putByte('<');
    out_.put(name);
    for (NodeIndex a = record.firstAttribute; a != kNoNode; a = table_[a].nextSibling) {
        const std::string_view attributeName = nodeName(table_, a);
        out_.ensure(attributeName.size() + 3);
        out_.putByte(' ');
        out_.put(attributeName);
        out_.put("=\"");
        value(a, EscapeRule::Attribute);
        out_.ensure(1);
        out_.putByte('"');
    }
    if (record.firstChild == kNoNode) {
        out_.append("/>");
        lineEnd();
        return;
    }
    out_.ensure(1);
    out_.putByte('>');
    if (hasElementChild(index)) {
        lineEnd();
        for (NodeIndex c = record.firstChild; c != kNoNode; c = table_[c].nextSibling) node(c, depth + 1);
        indentation(depth);
    } else {
        // Text content: written as it falls, with no line breaks around it.
        for (NodeIndex c = record.firstChild; c != kNoNode; c = table_[c].nextSibling) {
            if (table_[c].kind == NodeKind::CData)
                cdata(c);
            else
                text(c);
        }
    }
    out_.ensure(name.size() + 3);
    out_.put("</");
    out_.put(name);
    out_.putByte('>');
    lineEnd();
}

}  // namespace

void Serializer::writeNode(const NodeTable& table, NodeIndex index, std::string& out, std::int32_t depth) const {
    OutputBuffer buffer(out);
    NodeWriter(options_, table, buffer).node(index, depth);
    buffer.finish();
}

std::string serializeDocument(const NodeTable& table, bool pretty) {
    SerializeOptions options;
    options.pretty = pretty;
    const Serializer serializer(options);
    std::string out;
    out.reserve(table.count * kReservedBytesPerRecord);
    adviseHugePages(out.data(), out.capacity());
    out.append(kDeclaration);
    if (options.pretty) out.push_back('\n');
    if (table.root != kNoNode && table.root < table.count) serializer.writeNode(table, table.root, out, 0);
    return out;
}

std::string serializeElement(const NodeTable& table, NodeIndex index, bool pretty) {
    SerializeOptions options;
    options.pretty = pretty;
    const Serializer serializer(options);
    std::string out;
    serializer.writeNode(table, index, out, 0);
    return out;
}

}  // namespace tarnwick
