// Runs an expression against a document, both taken from the input: the
// expression is everything before the first NUL byte, the document
// everything after it (a small built-in document when there is no NUL).
// Checks that results name records of the table, that the string query
// answers with the first node's string, that a repeated query gives the same
// answer, and that errors are only the ones queries may raise.
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "document/parser.hpp"
#include "table_check.hpp"
#include "xpath/query.hpp"

using namespace tarnwick;

namespace {

constexpr std::string_view kDefaultDocument =
    "<?xml version='1.0'?><r a='1' b='x'><i id='1'>one<b>2</b></i><i id='2' c=\"&amp;\">two<![CDATA[c]]></i>"
    "<x><y><z>3</z><z>4</z></y></x>tail<i id='3'/></r>";

// Work a query may spend, in checks of the interruption poller (one per
// InterruptPoller::kUnitsPerCheck units): ample for a short document, while
// queries that take exponential time or build exponentially long results
// stop within a second, the same way every run.
constexpr std::uint32_t kQueryBudget = 4;

// The error a query raised, by its kind and message.
struct Raised {
    std::string message;
    friend bool operator==(const Raised& a, const Raised& b) { return a.message == b.message; }
};

template <typename Result>
using Answer = std::variant<Result, Raised>;

template <typename Query>
auto answer(Query query) -> Answer<decltype(query())> {
    fuzz::WorkBudget budget(kQueryBudget);
    const InterruptScope scope(&budget);
    try {
        return query();
    } catch (const Interrupted& stop) {
        return Raised{stop.what()};
    } catch (const std::invalid_argument& error) {  // number() of a text without a number
        return Raised{std::string("ValueError: ") + error.what()};
    } catch (const std::out_of_range& error) {  // number() out of range
        return Raised{std::string("IndexError: ") + error.what()};
    } catch (const std::length_error& error) {  // a node list beyond what a vector holds
        return Raised{std::string("ValueError: ") + error.what()};
    } catch (const std::runtime_error& error) {  // nesting too deep
        return Raised{std::string("RuntimeError: ") + error.what()};
    }
}

void requireNodesOfTable(const NodeTable& table, const Answer<xpath::NodeList>& nodes) {
    if (const auto* list = std::get_if<xpath::NodeList>(&nodes)) {
        for (const NodeIndex node : *list) fuzz::require(node < table.count, "results name records of the table", node);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view expression = input.substr(0, split);
    const std::string_view document = split == std::string_view::npos ? kDefaultDocument : input.substr(split + 1);
    const NodeTable table = buildNodeTable(document.data(), document.size());

    const auto nodes = answer([&] { return xpath::queryDocument(table, expression); });
    requireNodesOfTable(table, nodes);
    fuzz::require(answer([&] { return xpath::queryDocument(table, expression); }) == nodes,
                  "a repeated query gives the same answer");

    const auto text = answer([&] { return xpath::queryDocumentString(table, expression); });
    if (const auto* list = std::get_if<xpath::NodeList>(&nodes)) {
        const std::string expected = list->empty() ? std::string() : fuzz::stringOfNode(table, list->front());
        fuzz::require(text == Answer<std::string>(expected), "the string query answers with the first node's string");
    } else if (std::get<Raised>(nodes).message != Interrupted().what()) {
        fuzz::require(text == Answer<std::string>(std::get<Raised>(nodes)),
                      "the string query raises what the query raises");
    }

    // From the root and from the last element, where paths run out of nodes.
    NodeIndex lastElement = table.root;
    for (NodeIndex i = 2; i < table.count; ++i) {
        if (table[i].kind == NodeKind::Element) lastElement = i;
    }
    for (const NodeIndex context : {table.root, lastElement}) {
        requireNodesOfTable(table, answer([&] { return xpath::queryElement(table, context, expression); }));
    }
    return 0;
}
