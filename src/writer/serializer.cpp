#include "writer/serializer.hpp"

#include "writer/escaping.hpp"

namespace tarnwick {
namespace {

void appendValue(const NodeTable& table, NodeIndex index, EscapeRule rule, bool escape, OutputBuffer& out) {
    const std::string_view value = nodeValue(table, index);
    if (escape)
        appendEscaped(value, rule, out);
    else
        out.append(value);
}

// A CDATA section is written back as a section wherever it stands: its bytes
// mean themselves, so escaping them would change what they say.
void writeCData(const NodeTable& table, NodeIndex index, OutputBuffer& out) {
    const std::string_view value = nodeValue(table, index);
    out.ensure(value.size() + 12);
    out.put("<![CDATA[");
    out.put(value);
    out.put("]]>");
}

bool hasElementChild(const NodeTable& table, NodeIndex index) {
    for (NodeIndex c = table[index].firstChild; c != kNoNode; c = table[c].nextSibling) {
        if (table[c].kind == NodeKind::Element) return true;
    }
    return false;
}

}  // namespace

void Serializer::writeIndentation(OutputBuffer& out, std::int32_t depth) const {
    if (!options_.pretty || depth <= 0) return;
    out.ensure(options_.indent.size() * static_cast<std::size_t>(depth));
    for (std::int32_t level = 0; level < depth; ++level) out.put(options_.indent);
}

void Serializer::writeLineEnd(OutputBuffer& out) const {
    if (!options_.pretty) return;
    out.ensure(1);
    out.putByte('\n');
}

void Serializer::writeText(const NodeTable& table, NodeIndex index, std::string& out) const {
    OutputBuffer buffer(out);
    writeTextTo(table, index, buffer);
    buffer.finish();
}

void Serializer::writeNode(const NodeTable& table, NodeIndex index, std::string& out, std::int32_t depth) const {
    OutputBuffer buffer(out);
    writeNodeTo(table, index, buffer, depth);
    buffer.finish();
}

void Serializer::writeTextTo(const NodeTable& table, NodeIndex index, OutputBuffer& out) const {
    appendValue(table, index, EscapeRule::Text, options_.escapeSpecial, out);
}

void Serializer::writeNodeTo(const NodeTable& table, NodeIndex index, OutputBuffer& out, std::int32_t depth) const {
    switch (table[index].kind) {
        case NodeKind::Element:
            writeElement(table, index, out, depth);
            break;
        case NodeKind::Text:
            writeTextTo(table, index, out);
            break;
        case NodeKind::Comment: {
            writeIndentation(out, depth);
            const std::string_view value = nodeValue(table, index);
            out.ensure(value.size() + 7);
            out.put("<!--");
            out.put(value);
            out.put("-->");
            writeLineEnd(out);
            break;
        }
        case NodeKind::CData:
            writeCData(table, index, out);
            break;
        case NodeKind::ProcessingInstruction: {
            writeIndentation(out, depth);
            const std::string_view name = nodeName(table, index);
            const std::string_view value = nodeValue(table, index);
            out.ensure(name.size() + value.size() + 5);
            out.put("<?");
            out.put(name);
            if (!value.empty()) {
                out.putByte(' ');
                out.put(value);
            }
            out.put("?>");
            writeLineEnd(out);
            break;
        }
        case NodeKind::Document:
        case NodeKind::Attribute:
            break;
    }
}

void Serializer::writeElement(const NodeTable& table, NodeIndex index, OutputBuffer& out, std::int32_t depth) const {
    const NodeRecord& element = table[index];
    const std::string_view name = nodeName(table, index);
    writeIndentation(out, depth);
    out.ensure(name.size() + 1);
    out.putByte('<');
    out.put(name);
    for (NodeIndex a = element.firstAttribute; a != kNoNode; a = table[a].nextSibling) {
        const std::string_view attributeName = nodeName(table, a);
        out.ensure(attributeName.size() + 3);
        out.putByte(' ');
        out.put(attributeName);
        out.put("=\"");
        appendValue(table, a, EscapeRule::Attribute, options_.escapeSpecial, out);
        out.ensure(1);
        out.putByte('"');
    }
    if (element.firstChild == kNoNode) {
        if (options_.selfCloseEmpty) {
            out.append("/>");
        } else {
            out.ensure(name.size() + 4);
            out.put("></");
            out.put(name);
            out.putByte('>');
        }
        writeLineEnd(out);
        return;
    }
    out.ensure(1);
    out.putByte('>');
    if (hasElementChild(table, index)) {
        writeLineEnd(out);
        for (NodeIndex c = element.firstChild; c != kNoNode; c = table[c].nextSibling) {
            writeNodeTo(table, c, out, depth + 1);
        }
        writeIndentation(out, depth);
    } else {
        // Text content: written as it falls, with no line breaks around it.
        for (NodeIndex c = element.firstChild; c != kNoNode; c = table[c].nextSibling) {
            if (table[c].kind == NodeKind::CData)
                writeCData(table, c, out);
            else
                writeTextTo(table, c, out);
        }
    }
    out.ensure(name.size() + 3);
    out.put("</");
    out.put(name);
    out.putByte('>');
    writeLineEnd(out);
}

std::string serializeDocument(const NodeTable& table, bool pretty) {
    SerializeOptions options;
    options.pretty = pretty;
    const Serializer serializer(options);
    std::string out;
    out.reserve(table.count * 40);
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
