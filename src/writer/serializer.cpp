#include "writer/serializer.hpp"

#include "document/huge_pages.hpp"
#include "writer/escaping.hpp"

namespace tarnwick {
namespace {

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
            case NodeKind::Comment: comment(index, depth); break;
            case NodeKind::CData: cdata(index); break;
            case NodeKind::ProcessingInstruction: processingInstruction(index, depth); break;
            case NodeKind::Document:
            case NodeKind::Attribute: break;
        }
    }

    void text(NodeIndex index) { value(index, EscapeRule::Text); }

private:
    void value(NodeIndex index, EscapeRule rule) {
        const std::string_view bytes = nodeValue(table_, index);
        if (options_.escapeSpecial)
            appendEscaped(bytes, rule, out_);
        else
            out_.append(bytes);
    }

    // A CDATA section is written back as a section wherever it stands: its
    // bytes mean themselves, so escaping them would change what they say.
    void cdata(NodeIndex index) {
        const std::string_view bytes = nodeValue(table_, index);
        out_.ensure(bytes.size() + 12);
        out_.put("<![CDATA[");
        out_.put(bytes);
        out_.put("]]>");
    }

    void comment(NodeIndex index, std::int32_t depth) {
        indentation(depth);
        const std::string_view bytes = nodeValue(table_, index);
        out_.ensure(bytes.size() + 7);
        out_.put("<!--");
        out_.put(bytes);
        out_.put("-->");
        lineEnd();
    }

    void processingInstruction(NodeIndex index, std::int32_t depth) {
        indentation(depth);
        const std::string_view target = nodeName(table_, index);
        const std::string_view bytes = nodeValue(table_, index);
        out_.ensure(target.size() + bytes.size() + 5);
        out_.put("<?");
        out_.put(target);
        if (!bytes.empty()) {
            out_.putByte(' ');
            out_.put(bytes);
        }
        out_.put("?>");
        lineEnd();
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
        out_.ensure(options_.indent.size() * static_cast<std::size_t>(depth));
        for (std::int32_t level = 0; level < depth; ++level) out_.put(options_.indent);
    }

    void lineEnd() {
        if (!options_.pretty) return;
        out_.ensure(1);
        out_.putByte('\n');
    }

    const SerializeOptions& options_;
    const NodeTable& table_;
    OutputBuffer& out_;
};

void NodeWriter::element(NodeIndex index, std::int32_t depth) {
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
        if (options_.selfCloseEmpty) {
            out_.append("/>");
        } else {
            out_.ensure(name.size() + 4);
            out_.put("></");
            out_.put(name);
            out_.putByte('>');
        }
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

void Serializer::writeText(const NodeTable& table, NodeIndex index, std::string& out) const {
    OutputBuffer buffer(out);
    NodeWriter(options_, table, buffer).text(index);
    buffer.finish();
}

std::string serializeDocument(const NodeTable& table, bool pretty) {
    SerializeOptions options;
    options.pretty = pretty;
    const Serializer serializer(options);
    std::string out;
    out.reserve(table.count * 40);
    adviseHugePages(out.data(), out.capacity());
    if (options.xmlDeclaration) {
        out.append("<?xml version=\"1.0\" encoding=\"");
        out.append(options.encoding);
        out.append("\"?>");
        if (options.pretty) out.push_back('\n');
    }
    if (table.root != kNoNode && table.root < table.count) serializer.writeNode(table, table.root, out, 0);
    return out;
}

std::string serializeElement(const NodeTable& table, NodeIndex index, bool pretty) {
    SerializeOptions options;
    options.pretty = pretty;
    options.xmlDeclaration = false;
    const Serializer serializer(options);
    std::string out;
    serializer.writeNode(table, index, out, 0);
    return out;
}

}  // namespace tarnwick
