// Where a path inside a predicate ends, and which blanks inside it are left
// out of its text. Its text is then read in place, as a query of its own.
#include <optional>
#include <utility>

#include "xpath/nesting.hpp"
#include "xpath/parser.hpp"

namespace tarnwick::xpath {
namespace {

// A bracket group of a path inside a predicate, from its "[" to the "]" that
// balances it, every bracket counted, quoted or not; to the end when unclosed.
std::size_t bracketGroupLength(std::string_view text) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') {
            ++depth;
        } else if (text[i] == ']' && --depth == 0) {
            return i + 1;
        }
    }
    return text.size();
}

// Records the tokens of a path inside a predicate as its extent is read: the
// text ends with the last token, and the blanks between two tokens are gaps.
class ExtentRecorder {
public:
    explicit ExtentRecorder(std::size_t end) : end_(end) {}

    void blanksFrom(std::size_t from, std::size_t to) {
        if (from == to) return;
        pending_ = pending_ ? Gap{pending_->from, to} : Gap{from, to};
    }
    void tokenEndsAt(std::size_t end) {
        if (pending_) gaps_.push_back(*pending_);
        pending_.reset();
        end_ = end;
    }
    std::size_t end() const { return end_; }
    const GapList& gaps() const { return gaps_; }

private:
    std::size_t end_;
    GapList gaps_;
    std::optional<Gap> pending_;
};

void skipRecordedWhitespace(Cursor& cursor, ExtentRecorder& extent) {
    const std::size_t from = cursor.position();
    skipWhitespace(cursor);
    extent.blanksFrom(from, cursor.position());
}

void readSlashes(Cursor& cursor, ExtentRecorder& extent) {
    cursor.advance();  // "/"
    cursor.consume('/');
    extent.tokenEndsAt(cursor.position());
}

void readBracketGroup(Cursor& cursor, ExtentRecorder& extent, InterruptPoller& poller) {
    const std::size_t length = bracketGroupLength(cursor.raw());
    tickBytes(poller, length);
    cursor.jumpTo(cursor.position() + length);
    extent.tokenEndsAt(cursor.position());
}

// After a name, "(" and a ")" right after it belong to the path («text()»).
void readCallParentheses(Cursor& cursor, ExtentRecorder& extent) {
    if (!cursor.consume('(')) return;
    extent.tokenEndsAt(cursor.position());
    if (cursor.consume(')')) extent.tokenEndsAt(cursor.position());
}

}  // namespace

// An absolute path ends at the first token that cannot continue it (")",
// "," or "]" where a step would start, for instance); white space between its
// tokens is skipped, and at most one bracket group follows each step.
ExprPtr Parser::parseAbsolutePathPrimary(Cursor& cursor) {
    checkPathLevel();
    const Cursor start = cursor;
    ExtentRecorder extent(cursor.position());
    readSlashes(cursor, extent);
    for (;;) {
        skipRecordedWhitespace(cursor, extent);
        if (cursor.atEnd()) break;
        if (cursor.consume('@')) extent.tokenEndsAt(cursor.position());
        if (cursor.consume('*')) {
            extent.tokenEndsAt(cursor.position());
        } else {
            if (readExprName(cursor).empty()) break;
            extent.tokenEndsAt(cursor.position());
            readCallParentheses(cursor, extent);
        }
        skipRecordedWhitespace(cursor, extent);
        if (cursor.atEnd()) break;
        if (cursor.peek() == '[') readBracketGroup(cursor, extent, poller_);
        skipRecordedWhitespace(cursor, extent);
        if (cursor.atEnd() || cursor.peek() != '/') break;
        readSlashes(cursor, extent);
    }
    return parseNestedPaths(start, extent.end(), extent.gaps());
}

// A relative path goes on from its first name with no white space between
// its tokens, any number of bracket groups after each step. The white space
// after the first name (read to see whether a call follows) is a gap.
ExprPtr Parser::parseRelativePathPrimary(const Cursor& name, std::size_t nameEnd, Cursor& cursor) {
    checkPathLevel();
    ExtentRecorder extent(nameEnd);
    extent.blanksFrom(nameEnd, cursor.position());
    while (!cursor.atEnd()) {
        if (cursor.peek() == '[') {
            readBracketGroup(cursor, extent, poller_);
            continue;
        }
        if (cursor.peek() != '/') break;
        readSlashes(cursor, extent);
        if (cursor.consume('@')) extent.tokenEndsAt(cursor.position());
        if (!readExprName(cursor).empty()) {
            extent.tokenEndsAt(cursor.position());
            readCallParentheses(cursor, extent);
        } else if (cursor.consume('*')) {
            extent.tokenEndsAt(cursor.position());
        }
    }
    return parseNestedPaths(name, extent.end(), extent.gaps());
}

// The path's text, from start to end without its gaps, read as a query of
// its own one level deeper: so a "|" that its bracket groups hide from the
// extent but not from the union split still makes it a union.
ExprPtr Parser::parseNestedPaths(const Cursor& start, std::size_t end, const GapList& gaps) {
    const Cursor limited = start.until(end);
    const GapList seen = mergeGaps(limited.gapsBefore(end), gaps);
    enterLevel();
    PathSet paths = parsePathSet(limited.withGaps(seen));
    leaveLevel();
    return std::make_unique<PathExpr>(std::move(paths));
}

// "." and "..": one step on the self or parent axis.
ExprPtr Parser::makeOneStepPath(Axis axis) {
    checkPathLevel();
    Step step;
    step.axis = axis;
    step.nodeTest = NodeTestKind::AnyNode;
    LocationPath path;
    path.steps.push_back(std::move(step));
    PathSet paths;
    paths.branches.push_back(std::move(path));
    paths.readsContext = true;
    return std::make_unique<PathExpr>(std::move(paths));
}

}  // namespace tarnwick::xpath
