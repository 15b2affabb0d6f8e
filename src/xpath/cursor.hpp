// The query text as the grammar reads it: the bytes between a position and an
// end, passing over gaps. A path inside a predicate is read where it stands,
// but an absolute one may hold blanks between its tokens that belong to its
// extent and not to its text; those blanks are its gaps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::xpath {

// Bytes [from, to) of the text that the cursor passes over unseen. Gaps hold
// white space only, so scans that look for quotes, brackets and "|" may read
// the raw bytes across them.
struct Gap {
    std::size_t from;
    std::size_t to;
};

// Sorted, disjoint gaps; adjacent or overlapping ones are merged.
using GapList = std::vector<Gap>;

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text.data()), end_(text.size()) {}

    bool atEnd() const { return pos_ >= end_; }
    char peek() const { return text_[pos_]; }

    // The byte `ahead` bytes after the current one, or '\0' past the end.
    char peekAt(std::size_t ahead) const {
        if (gap_ == gapsEnd_) return pos_ + ahead < end_ ? text_[pos_ + ahead] : '\0';
        Cursor probe = *this;
        for (std::size_t i = 0; i < ahead && !probe.atEnd(); ++i) probe.advance();
        return probe.atEnd() ? '\0' : probe.peek();
    }

    // Whether at least `count` bytes are left.
    bool hasAhead(std::size_t count) const {
        if (gap_ == gapsEnd_) return end_ - std::min(pos_, end_) >= count;
        Cursor probe = *this;
        for (std::size_t i = 0; i < count; ++i) {
            if (probe.atEnd()) return false;
            probe.advance();
        }
        return true;
    }

    bool lookingAt(std::string_view literal) const {
        if (gap_ == gapsEnd_)
            return end_ - std::min(pos_, end_) >= literal.size() &&
                   std::memcmp(text_ + pos_, literal.data(), literal.size()) == 0;
        Cursor probe = *this;
        for (const char c : literal) {
            if (probe.atEnd() || probe.peek() != c) return false;
            probe.advance();
        }
        return true;
    }

    void advance() {
        ++pos_;
        if (gap_ != gapsEnd_ && gap_->from <= pos_) passGaps();
    }

    bool consume(char c) {
        if (atEnd() || peek() != c) return false;
        advance();
        return true;
    }

    // Takes the literal when the text continues with it; its length comes from the literal itself.
    bool consume(std::string_view literal) {
        if (!lookingAt(literal)) return false;
        for (std::size_t i = 0; i < literal.size(); ++i) advance();
        return true;
    }

    std::size_t position() const { return pos_; }

    // The raw bytes from here to the end, gaps included.
    std::string_view raw() const { return {text_ + pos_, end_ - std::min(pos_, end_)}; }

    // Moves forward to a position that a raw scan found.
    void jumpTo(std::size_t position) {
        pos_ = position;
        passGaps();
    }

    // The bytes read since `start` (a copy of this cursor made earlier), gaps left out.
    std::string textSince(const Cursor& start) const {
        if (start.gap_ == gap_) return std::string(text_ + start.pos_, std::min(pos_, end_) - start.pos_);
        std::string text;
        for (Cursor probe = start; probe.pos_ < pos_ && !probe.atEnd(); probe.advance()) text.push_back(probe.peek());
        return text;
    }

    // The same text from here up to `end` instead.
    Cursor until(std::size_t end) const {
        Cursor limited = *this;
        limited.end_ = std::min(end, end_);
        return limited;
    }

    // The same text from `from` to `to`, both positions inside this cursor's reach.
    Cursor slice(std::size_t from, std::size_t to) const {
        Cursor part = *this;
        part.gap_ =
            std::lower_bound(gapsBegin_, gapsEnd_, from, [](const Gap& gap, std::size_t at) { return gap.to <= at; });
        part.pos_ = from;
        part.end_ = to;
        part.passGaps();
        return part;
    }

    // The gaps of this cursor that lie at or after its position and before `to`.
    GapList gapsBefore(std::size_t to) const {
        GapList gaps;
        for (const Gap* gap = gap_; gap != gapsEnd_ && gap->from < to; ++gap) gaps.push_back(*gap);
        return gaps;
    }

    // This cursor seeing `gaps` instead of its own; the list must outlive it.
    Cursor withGaps(const GapList& gaps) const {
        Cursor seeing = *this;
        seeing.gapsBegin_ = gaps.data();
        seeing.gapsEnd_ = gaps.data() + gaps.size();
        seeing.gap_ = seeing.gapsBegin_;
        seeing.passGaps();
        return seeing;
    }

private:
    // Leaves pos_ outside every gap, and gap_ at the first gap after it.
    void passGaps() {
        while (gap_ != gapsEnd_ && gap_->from <= pos_) {
            if (pos_ < gap_->to) pos_ = gap_->to;
            ++gap_;
        }
    }

    const char* text_;
    std::size_t pos_ = 0;
    std::size_t end_;
    const Gap* gapsBegin_ = nullptr;
    const Gap* gap_ = nullptr;
    const Gap* gapsEnd_ = nullptr;
};

// The union of two gap lists, sorted and with touching gaps merged.
inline GapList mergeGaps(GapList first, const GapList& second) {
    first.insert(first.end(), second.begin(), second.end());
    std::sort(first.begin(), first.end(), [](const Gap& a, const Gap& b) { return a.from < b.from; });
    GapList merged;
    for (const Gap& gap : first) {
        if (!merged.empty() && gap.from <= merged.back().to) {
            merged.back().to = std::max(merged.back().to, gap.to);
        } else {
            merged.push_back(gap);
        }
    }
    return merged;
}

}  // namespace tarnwick::xpath
