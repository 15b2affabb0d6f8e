// Location paths run step by step: the candidates of each context node,
// filtered through the step's predicates in turn, appended in order.
#include "xpath/paths.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "document/node_table.hpp"
#include "xpath/axes.hpp"
#include "xpath/evaluation.hpp"
#include "xpath/function_table.hpp"

namespace tarnwick::xpath {
namespace {

constexpr std::size_t kAllCandidates = std::numeric_limits<std::size_t>::max();

// Positions beyond this many candidates cannot occur: a list that long would
// not fit in memory, so such a position keeps gathering everything.
constexpr double kLargestPosition = 9.0e18;

// Whether a step may stop at the first candidate that survives it: when the
// query wants only to know whether any node is selected, or only the first
// node the whole evaluation would give (in evaluation order, which for "//x"
// is not the order of the text).
enum class Want : std::uint8_t { All, Any, First };

bool stopsEarly(Want want) { return want != Want::All; }

bool isNumberLiteral(const Expr& expr) { return expr.kind == ExprKind::Number; }

double numberOf(const Expr& expr) { return static_cast<const NumberLiteral&>(expr).value; }

// "[last()]" keeps the last candidate, the one whose position is the size.
bool isLastCall(const Expr& expr) {
    if (expr.kind != ExprKind::Call) return false;
    const auto& call = static_cast<const CallExpr&>(expr);
    return call.function.name == "last" && call.arguments.empty();
}

// A predicate mostly reads its candidate's record and the one right after it
// (its first attribute or child). Where the table is larger than the cache,
// each candidate waited for both in turn; they are asked for this many
// candidates ahead.
constexpr std::size_t kCandidatesAhead = 8;

// Filters the candidates of one context node through the step's predicates;
// positions and size are counted afresh for each. With Want::Any or First
// the last predicate stops at its first kept candidate.
void filterCandidates(QueryState& query, const Step& step, NodeList& candidates, Want want) {
    for (std::size_t p = 0; p < step.predicates.size(); ++p) {
        const Expr& predicate = *step.predicates[p];
        const std::size_t size = candidates.size();
        if (size == 0) return;
        if (isNumberLiteral(predicate)) {
            // Only one position can match; the others need no evaluation.
            const double number = numberOf(predicate);
            std::size_t kept = 0;
            if (number >= 1.0 && number < static_cast<double>(size) + 1.0) {
                candidates[0] = candidates[static_cast<std::size_t>(number) - 1];
                kept = 1;
            }
            candidates.resize(kept);
            continue;
        }
        if (isLastCall(predicate)) {
            candidates[0] = candidates[size - 1];
            candidates.resize(1);
            continue;
        }
        const bool stopAtFirst = stopsEarly(want) && p + 1 == step.predicates.size();
        std::size_t kept = 0;
        const NodeRecord* const nodes = query.table.nodes;
        for (std::size_t i = 0; i < size; ++i) {
            if (i + kCandidatesAhead < size) {
                const NodeRecord* const ahead = nodes + candidates[i + kCandidatesAhead];
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 1);
            }
            query.poller.tick();
            const EvalContext context{query, candidates[i], i + 1, size};
            if (keepsCandidate(predicate, context)) {
                candidates[kept++] = candidates[i];
                if (stopAtFirst) break;
            }
        }
        candidates.resize(kept);
    }
}

// A step whose first predicate is a number keeps at most the candidate at
// that position, so no candidate after it needs to be gathered: "[1]" after a
// sibling axis then costs one step per context node instead of all siblings.
std::size_t candidatesNeeded(const Step& step, Want want) {
    if (step.predicates.empty()) return stopsEarly(want) ? 1 : kAllCandidates;
    if (!isNumberLiteral(*step.predicates.front())) return kAllCandidates;
    const double position = numberOf(*step.predicates.front());
    if (!(position >= 1.0)) return 0;
    if (position >= kLargestPosition) return kAllCandidates;
    return static_cast<std::size_t>(position);
}

// Appends what the step selects from each context node; with Want::Any or
// First it stops once anything is selected.
void runStep(QueryState& query, NodeSpan context, const Step& step, Want want, NodeList& result) {
    NodeList candidates;
    const std::size_t needed = candidatesNeeded(step, want);
    for (const NodeIndex node : context) {
        query.poller.tick();
        if (step.predicates.empty()) {
            CandidateSink sink(result, needed);
            collectCandidates(query.table, node, step, sink, query.poller);
        } else {
            candidates.clear();
            CandidateSink sink(candidates, needed);
            collectCandidates(query.table, node, step, sink, query.poller);
            filterCandidates(query, step, candidates, want);
            result.insert(result.end(), candidates.begin(), candidates.end());
        }
        if (stopsEarly(want) && !result.empty()) return;
    }
}

// descendant-or-self::node() without predicates, the step that "//" makes.
bool isPlainDescendantOrSelf(const Step& step) {
    return step.axis == Axis::DescendantOrSelf && step.nodeTest == NodeTestKind::AnyNode && step.predicates.empty();
}

using ParentMatch = std::pair<NodeIndex, NodeIndex>;  // (parent, node)

// Matches gathered in index order, put in the order of their parents: a
// stable sort, so each parent's block keeps its sibling order, and what
// sorting the pairs gives. Least significant digit first, 11 bits a pass
// over the parents' offsets from lowest: a histogram that fits the first
// cache, and as many passes as the offsets need (two for 4 M nodes).
void orderByParent(std::vector<ParentMatch>& matches, NodeIndex lowest) {
    constexpr unsigned kDigitBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
    NodeIndex highest = lowest;
    for (const ParentMatch& match : matches) highest = std::max(highest, match.first);
    const std::uint32_t span = highest - lowest;
    std::vector<ParentMatch> sorted(matches.size());
    for (unsigned shift = 0; shift == 0 || (shift < 32 && (span >> shift) != 0); shift += kDigitBits) {
        std::size_t starts[kBuckets] = {};
        for (const ParentMatch& match : matches) ++starts[((match.first - lowest) >> shift) & (kBuckets - 1)];
        std::size_t start = 0;
        for (std::size_t& bucket : starts) start += std::exchange(bucket, start);
        for (const ParentMatch& match : matches)
            sorted[starts[((match.first - lowest) >> shift) & (kBuckets - 1)]++] = match;
        matches.swap(sorted);
    }
}

// "//x" taken literally lists every node of a subtree and then walks the
// children of each. The same nodes in the same order come from one scan of
// the subtree's index range: each match belongs to its parent's block, the
// parents in document order and each block in sibling order. Predicates see
// one parent's children at a time, as they would on the child axis.
void runChildrenOfDescendants(QueryState& query, NodeSpan context, const Step& child, Want want, NodeList& result) {
    const NodeTable& table = query.table;
    std::vector<ParentMatch> matches;
    NodeList block;
    const bool firstOnly = want == Want::First && child.predicates.empty();
    for (const NodeIndex node : context) {
        if (table[node].firstChild == kNoNode) continue;
        matches.clear();
        bool parentsInOrder = true;
        const NodeIndex end = subtreeEnd(table, node);
        query.poller.tick(end - node);
        // The first node in evaluation order is the first match of the
        // first parent that has one; no parent comes before the context node.
        NodeIndex earliest = kNoNode;
        NodeIndex earliestParent = kNoNode;
        for (NodeIndex d = node + 1; d < end; ++d) {
            const NodeRecord& record = table[d];
            if (record.kind == NodeKind::Attribute || !matchesChild(record, child)) continue;
            if (want == Want::Any && child.predicates.empty()) {
                result.push_back(d);
                return;
            }
            const NodeIndex parent = parentOf(table, d);
            if (firstOnly) {
                if (earliest == kNoNode || parent < earliestParent) {
                    earliest = d;
                    earliestParent = parent;
                    if (parent == node) break;
                }
                continue;
            }
            if (!matches.empty() && parent < matches.back().first) parentsInOrder = false;
            matches.emplace_back(parent, d);
        }
        if (firstOnly) {
            if (earliest == kNoNode) continue;
            result.push_back(earliest);
            return;
        }
        if (!parentsInOrder) orderByParent(matches, node);
        if (child.predicates.empty()) {
            for (const auto& match : matches) result.push_back(match.second);
            continue;
        }
        for (std::size_t first = 0; first < matches.size();) {
            std::size_t last = first;
            block.clear();
            while (last < matches.size() && matches[last].first == matches[first].first)
                block.push_back(matches[last++].second);
            filterCandidates(query, child, block, want);
            result.insert(result.end(), block.begin(), block.end());
            if (stopsEarly(want) && !result.empty()) return;
            first = last;
        }
    }
}

// The steps of a path, each one's result the next one's context, stopping at
// the first empty list. With Want::Any or First the last step may stop
// early, as long as none of its predicates could have thrown for the
// candidates it skips.
NodeList runSteps(const LocationPath& path, QueryState& query, NodeSpan start, Want want) {
    const std::vector<Step>& steps = path.steps;
    if (steps.empty()) return NodeList(start.begin(), start.end());
    NodeList current;
    NodeSpan context = start;
    for (std::size_t i = 0; i < steps.size() && !context.empty();) {
        const bool fused =
            i + 1 < steps.size() && isPlainDescendantOrSelf(steps[i]) && steps[i + 1].axis == Axis::Child;
        const Step& last = fused ? steps[i + 1] : steps[i];
        const std::size_t next = fused ? i + 2 : i + 1;
        const Want stepWant = next == steps.size() && !last.predicatesMayFail ? want : Want::All;
        NodeList result;
        if (fused) {
            runChildrenOfDescendants(query, context, last, stepWant, result);
        } else {
            runStep(query, context, last, stepWant, result);
        }
        current = std::move(result);
        context = NodeSpan(current);
        i = next;
    }
    return current;
}

// An absolute path starts at the document record, whatever the context.
NodeSpan startOf(const LocationPath& path, NodeSpan context) {
    static constexpr NodeIndex kDocument[] = {kDocumentNode};
    return path.absolute ? NodeSpan(kDocument, 1) : context;
}

}  // namespace

NodeList evaluateSteps(const LocationPath& path, QueryState& query, NodeSpan context) {
    return runSteps(path, query, context, Want::All);
}

NodeList evaluatePaths(const PathSet& paths, QueryState& query, NodeSpan context) {
    if (!paths.isUnion) {
        const LocationPath& path = paths.branches.front();
        return runSteps(path, query, startOf(path, context), Want::All);
    }
    // The set of nodes in document order: what appending each new node and
    // sorting once would give, without the quadratic search.
    NodeList result;
    for (const LocationPath& branch : paths.branches) {
        const NodeList nodes = runSteps(branch, query, startOf(branch, context), Want::All);
        result.insert(result.end(), nodes.begin(), nodes.end());
    }
    query.poller.tick(static_cast<std::uint32_t>(std::min<std::size_t>(result.size(), UINT32_MAX)));
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

NodeIndex firstOfPaths(const PathSet& paths, QueryState& query, NodeSpan context) {
    // A union's first node is its least index, which every branch must be run to know.
    const NodeList nodes = paths.isUnion ? evaluatePaths(paths, query, context)
                                         : runSteps(paths.branches.front(), query,
                                                    startOf(paths.branches.front(), context), Want::First);
    return nodes.empty() ? kNoNode : nodes.front();
}

bool pathsSelectAny(const PathSet& paths, QueryState& query, NodeIndex context) {
    const NodeSpan start(&context, 1);
    // Later branches are skipped once one selects a node; when one of them
    // could throw, every branch runs to the end instead, as a full evaluation would.
    const Want want = paths.mayFail && paths.isUnion ? Want::All : Want::Any;
    bool selected = false;
    for (const LocationPath& branch : paths.branches) {
        selected = !runSteps(branch, query, startOf(branch, start), want).empty() || selected;
        if (selected && want == Want::Any) return true;
    }
    return selected;
}

}  // namespace tarnwick::xpath
