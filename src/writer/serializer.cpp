#include "writer/serializer.hpp"

#include "writer/escaping.hpp"

namespace tarnwick {
namespace {

void appendValue(const NodeTable& table, NodeIndex index, EscapeRule rule, bool escape, std::string& out) {
    const std::string_view value = nodeValue(table, index);
    if (escape)
        appendEscaped(value, rule, out);
    else
        out.append(value);
}

// A CDATA section is written back as a section wherever it stands: its bytes
// mean themselves, so escaping them would change what they say.
void writeCData(const NodeTable& table, NodeIndex index, std::string& out) {
    out.append("<![CDATA[");
    out.append(nodeValue(table, index));
    out.append("]]>");
}

bool hasElementChild(const NodeTable& table, NodeIndex index) {
    for (NodeIndex c = table[index].firstChild; c != kNoNode; c = table[c].nextSibling) {
        if (table[c].kind == NodeKind::Element) return true;
    }
    return false;
}

}  // namespace

void Serializer::writeIndentation(std::string& out, std::int32_t depth) const {
    if (!options_.pretty) return;
    for (std::int32_t level = 0; level < depth; ++level) out.append(options_.indent);
}

void Serializer::writeLineEnd(std::string& out) const {
    if (options_.pretty) out.push_back('\n');
}

void Serializer::writeText(const NodeTable& table, NodeIndex index, std::string& out) const {
    appendValue(table, index, EscapeRule::Text, options_.escapeSpecial, out);
}

void Serializer::writeNode(const NodeTable& table, NodeIndex index, std::string& out, std::int32_t depth) const {
    switch (table[index].kind) {
        case NodeKind::Element:
            writeElement(table, index, out, depth);
            break;
        case NodeKind::Text:
            writeText(table, index, out);
            break;
        case NodeKind::Comment:
            writeIndentation(out, depth);
            out.append("<!--");
            out.append(nodeValue(table, index));
            out.append("-->");
            writeLineEnd(out);
            break;
        case NodeKind::CData:
            writeCData(table, index, out);
            break;
        case NodeKind::ProcessingInstruction: {
            writeIndentation(out, depth);
            out.append("<?");
            out.append(nodeName(table, index));
            const std::string_view value = nodeValue(table, index);
            if (!value.empty()) {
                out.push_back(' ');
                out.append(value);
            }
            out.append("?>");
            writeLineEnd(out);
            break;
        }
        case NodeKind::Document:
        case NodeKind::Attribute:
            break;
    }
}

void Serializer::writeElement(const NodeTable& table, NodeIndex index, std::string& out, std::int32_t depth) const {
    const NodeRecord& element = table[index];
    const std::string_view name = nodeName(table, index);
    writeIndentation(out, depth);
    out.push_back('<');
    out.append(name);
    for (NodeIndex a = element.firstAttribute; a != kNoNode; a = table[a].nextSibling) {
        out.push_back(' ');
        out.append(nodeName(table, a));
        out.append("=\"");
        appendValue(table, a, EscapeRule::Attribute, options_.escapeSpecial, out);
        out.push_back('"');
    }
    if (element.firstChild == kNoNode) {
        if (options_.selfCloseEmpty) {
            out.append("/>");
        } else {
            out.append("></");
            out.append(name);
            out.push_back('>');
        }
        writeLineEnd(out);
        return;
    }
    out.push_back('>');
    if (hasElementChild(table, index)) {
        writeLineEnd(out);
        for (NodeIndex c = element.firstChild; c != kNoNode; c = table[c].nextSibling) {
            writeNode(table, c, out, depth + 1);
        }
        writeIndentation(out, depth);
    } else {
        // Text content: written as it falls, with no line breaks around it.
        for (NodeIndex c = element.firstChild; c != kNoNode; c = table[c].nextSibling) {
            if (table[c].kind == NodeKind::CData)
                writeCData(table, c, out);
            else
                writeText(table, c, out);
        }
    }
    out.append("</");
    out.append(name);
    out.push_back('>');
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
