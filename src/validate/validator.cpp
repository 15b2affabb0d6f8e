#include "validate/validator.hpp"

#include "runtime/interruption.hpp"
#include "text/byte_classes.hpp"
#include "text/byte_search.hpp"

#include <string_view>

namespace tarnwick {
namespace {

constexpr std::string_view kCommentOpen = "<!-";  // one dash is enough
constexpr std::string_view kCDataOpen = "<![CDATA[";

class TagChecker {
public:
    TagChecker(const char* s, std::size_t n) : s_(s), n_(n) {}

    std::vector<std::string> run();

private:
    // Returns the position where scanning goes on (n_ when it ends).
    std::size_t checkMarkup(std::size_t lt);
    std::size_t checkEndTag(std::size_t lt);
    std::size_t checkStartTag(std::size_t lt);

    std::size_t find(std::size_t from, char byte) const { return findByte(s_, n_, from, byte); }

    std::size_t skipPast(std::size_t from, std::string_view needle) const {
        return tarnwick::skipPast(s_, n_, from, needle);
    }

    // First position at or after from whose byte has one of the classes, or n_.
    std::size_t findClass(std::size_t from, std::uint8_t classes) const {
        while (from < n_ && !(kTagClass[static_cast<unsigned char>(s_[from])] & classes)) ++from;
        return from;
    }

    bool matchAt(std::size_t pos, std::string_view word) const { return matchesAt(s_, n_, pos, word); }

    void reportEndTag(std::string_view name);

    const char* s_;
    std::size_t n_;
    // Names of the open elements point into the text, which outlives the pass.
    std::vector<std::string_view> open_;
    std::vector<std::string> messages_;
    InterruptPoller interrupts_;
};

std::vector<std::string> TagChecker::run() {
    std::size_t p = 0;
    while (p < n_) {
        interrupts_.tick();
        const std::size_t lt = find(p, '<');
        if (lt + 1 >= n_) break;  // no "<" left, or a "<" as the last byte
        p = checkMarkup(lt);
    }
    for (auto name = open_.rbegin(); name != open_.rend(); ++name) {
        std::string message = "Unclosed tag: <";
        message.append(*name);
        message.push_back('>');
        messages_.push_back(std::move(message));
    }
    return std::move(messages_);
}

std::size_t TagChecker::checkMarkup(std::size_t lt) {
    switch (s_[lt + 1]) {
        case '!':
            if (matchAt(lt, kCommentOpen)) return skipPast(lt + kCommentOpen.size(), "-->");
            if (matchAt(lt, kCDataOpen)) return skipPast(lt + kCDataOpen.size(), "]]>");
            return skipPast(lt + 2, ">");         // internal brackets are not counted
        case '?': return skipPast(lt + 1, "?>");  // so "<?>" is already complete
        case '/': return checkEndTag(lt);
        default: return checkStartTag(lt);
    }
}

std::size_t TagChecker::checkEndTag(std::size_t lt) {
    const std::size_t nameStart = lt + 2;
    const std::size_t nameEnd = findClass(nameStart, tag_class::Space | tag_class::Close);
    reportEndTag(std::string_view(s_ + nameStart, nameEnd - nameStart));
    const std::size_t close = find(nameEnd, '>');
    return close == n_ ? n_ : close + 1;
}

void TagChecker::reportEndTag(std::string_view name) {
    if (open_.empty()) {
        std::string message = "End tag </";
        message.append(name);
        message.append("> without matching start tag");
        messages_.push_back(std::move(message));
        return;
    }
    if (open_.back() != name) {
        std::string message = "Mismatched tags: expected </";
        message.append(open_.back());
        message.append(">, got </");
        message.append(name);
        message.push_back('>');
        messages_.push_back(std::move(message));
    }
    open_.pop_back();
}

std::size_t TagChecker::checkStartTag(std::size_t lt) {
    const std::size_t nameStart = lt + 1;
    const std::size_t nameEnd = findClass(nameStart, tag_class::Space | tag_class::Slash | tag_class::Close);
    const std::string_view name(s_ + nameStart, nameEnd - nameStart);
    std::size_t q = findClass(nameEnd, tag_class::Slash | tag_class::Close | tag_class::Quote);
    while (q < n_) {
        const char c = s_[q];
        if (c == '/') {
            // Self-closing: nothing stays open.
            return q + 1 < n_ && s_[q + 1] == '>' ? q + 2 : q + 1;
        }
        if (c == '>') {
            if (!name.empty()) open_.push_back(name);
            return q + 1;
        }
        // A quoted stretch: "/" and ">" inside attribute values count for nothing.
        const std::size_t closing = find(q + 1, c);
        if (closing == n_) break;
        q = findClass(closing + 1, tag_class::Slash | tag_class::Close | tag_class::Quote);
    }
    // The text ended inside the tag: the element counts as open.
    if (!name.empty()) open_.push_back(name);
    return n_;
}

}  // namespace

std::vector<std::string> validateXml(const char* text, std::size_t length) {
    if (length == 0) return {};
    return TagChecker(text, length).run();
}

}  // namespace tarnwick
