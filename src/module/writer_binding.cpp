#include "module/bindings.hpp"
#include "module/bound_document.hpp"
#include "module/member_calls.hpp"
#include "module/str_conversion.hpp"
#include "module/unlocked.hpp"
#include "writer/output_buffer.hpp"
#include "writer/serializer.hpp"

// An ASCII text is written straight into the str that returns it, in room
// guessed from the stretch of source it comes from, and the str is then cut
// to the text: no copy, and no other buffer passing through the caches.
// Any other text is made into its str from the writer's buffer, which its
// thread keeps for the next output. A document that has written such a text
// most likely writes more of them, of the same kind: they are decoded with
// no attempt at ASCII first, in one pass into a str of the kind the last one
// had where the decoder can.
namespace tarnwick {
namespace {

// Texts shorter than this are made by the interpreter (str_conversion.cpp),
// and from the other end texts are copied into their str with helpers backing
// its pages ahead, where the writer would wait for the kernel at every page.
constexpr std::size_t kWrittenInPlaceFrom = 64;
constexpr std::size_t kWrittenInPlaceBelow = std::size_t{32} << 20;

// Compact output comes close to its source; the room past it takes the
// writer's stores of whole vectors and a closing tag or two. A text that
// outgrows its room goes on in the writer's buffer, and the str is then
// grown to take the rest. A document written again gets room
// for the length its last compact text had, which its next one has too:
// room much larger than the text would be cut by many pages, and the
// allocator would then map each new text afresh, one fault a page.
// Pretty output adds indentation, which the source does not tell, so it
// goes to the writer's buffer.
constexpr std::size_t kRoomPastExpected = 256;

// What a text is written for: a whole document remembers its length.
enum class Written { Element, Document };

// What a text that is not ASCII tells of the document's next ones.
void noteWritten(const BoundDocument& document, const py::str& text) {
    const CodePointRange range = rangeOfStr(text.ptr());
    if (range == CodePointRange::Ascii) return;
    document.noteWrittenRange(range);
}

template <class Write>
py::str writtenStr(const BoundDocument& document, std::size_t expected, Write&& write, bool pretty, Written what) {
    // A short text is written with the lock held: giving it up and taking it
    // back would cost more than the writing. Even pretty output, whose
    // indentation the estimate leaves out, then takes a few milliseconds at most.
    const bool large = expected >= kUnlockedFrom;
    const CodePointRange writtenBefore = document.expectedRange();
    const bool nonAsciiBefore = writtenBefore != CodePointRange::Ascii;
    if (pretty || expected < kWrittenInPlaceFrom || expected >= kWrittenInPlaceBelow || nonAsciiBefore) {
        OutputBuffer out;
        unlockedWhen(large, [&] { write(out); });
        py::str result = nonAsciiBefore ? strFromUtf8Expecting(out.text(), writtenBefore) : strFromUtf8(out.text());
        noteWritten(document, result);
        return result;
    }
    const std::size_t known = what == Written::Document ? document.compactLength() : 0;
    const std::size_t room = (known != 0 ? known : expected) + kRoomPastExpected;
    py::str str = newStr(room, 0x7F);
    // No other thread can see the new str yet.
    OutputBuffer out(static_cast<char*>(PyUnicode_DATA(str.ptr())), room);
    unlockedWhen(large, [&] { write(out); });
    // The text fits its room, or went on past it in the writer's buffer.
    const std::string_view inRoom = out.inGivenRoom() ? out.text() : out.leftInRoom();
    const std::string_view after = out.inGivenRoom() ? std::string_view() : out.text();
    if (what == Written::Document) document.noteCompactLength(inRoom.size() + after.size());
    py::str result = strFromWrittenRoom(std::move(str), inRoom, after);
    noteWritten(document, result);
    return result;
}

extern PyMethodDef elementToXmlMethod;

// pretty, positional or by keyword, taken as the binding library takes a bool.
bool readPretty(PyObject* const* args, Py_ssize_t count, PyObject* keywords, bool& pretty) {
    const Py_ssize_t keywordCount = keywords == nullptr ? 0 : PyTuple_GET_SIZE(keywords);
    if (count + keywordCount > 2) return false;
    PyObject* given = nullptr;
    if (count == 2) given = args[1];
    if (keywordCount == 1) {
        if (PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(keywords, 0), "pretty") != 0) return false;
        given = args[count];
    }
    if (given == nullptr) {
        pretty = true;
        return true;
    }
    py::detail::make_caster<bool> value;
    if (!value.load(given, true)) return false;
    pretty = py::detail::cast_op<bool>(value);
    return true;
}

PyObject* elementToXml(PyObject*, PyObject* const* args, Py_ssize_t count, PyObject* keywords) {
    bool pretty = true;
    if (count < 1 || !isElement(args[0]) || !readPretty(args, count, keywords, pretty))
        return incompatibleArguments(elementToXmlMethod, args, count, keywords);
    const PyElement& element = viewOf(args[0]);
    return guarded([&] {
        const NodeTable& table = *element.table;
        const std::size_t expected = expectedElementBytes(table, element.index);
        auto write = [&](OutputBuffer& out) { writeElement(table, element.index, pretty, out); };
        return writtenStr(boundDocument(element.document.ptr()), expected, write, pretty, Written::Element)
            .release()
            .ptr();
    });
}

PyMethodDef elementToXmlMethod = {"to_xml", fastCall<elementToXml>(), METH_FASTCALL | METH_KEYWORDS,
                                  "to_xml(self: _tarnwick.Element, pretty: bool = True) -> str\n"};

}  // namespace

void registerDocumentToXml(DocumentClass& document) {
    document.def(
        "to_xml",
        [](const BoundDocument& doc, bool pretty) {
            auto write = [&](OutputBuffer& out) { writeDocument(doc.table(), pretty, out); };
            return writtenStr(doc, expectedDocumentBytes(doc.table()), write, pretty, Written::Document);
        },
        py::arg("pretty") = true);
}

void registerElementToXml(ElementClass& element) { element.addMethod(elementToXmlMethod); }

}  // namespace tarnwick
