// Runs the validator over any bytes against a plain reading of its rules:
// a second, deliberately simple implementation must give the same messages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table_check.hpp"
#include "validate/validator.hpp"

using namespace tarnwick;

namespace {

// The C locale's white space, which is what ends names.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One pass over the text with a stack of open element names, collecting messages in the order the
// markup raises them. Names are views into the text, which must outlive the validator.
class ReferenceValidator {
public:
    explicit ReferenceValidator(std::string_view text) : s_(text) {}

    std::vector<std::string> run() {
        std::size_t p = 0;
        while (p < s_.size()) {
            const std::size_t lt = s_.find('<', p);
            // A '<' as the last byte opens nothing, so readMarkup may read the byte after lt
            // unchecked.
            if (lt == std::string_view::npos || lt + 1 == s_.size()) break;
            p = readMarkup(lt);
        }
        // Innermost first: "<a><b>" reports b, then a.
        for (auto open = stack_.rbegin(); open != stack_.rend(); ++open) {
            messages_.push_back("Unclosed tag: <" + std::string(*open) + ">");
        }
        return messages_;
    }

private:
    // Where scanning goes on after the markup at lt.
    std::size_t readMarkup(std::size_t lt) {
        const char c = s_[lt + 1];
        // One dash is enough to start a comment, and the search begins past it: "<!-->" is still
        // open, "<!--->" is closed.
        if (c == '!' && lt + 2 < s_.size() && s_[lt + 2] == '-') return after(s_.find("-->", lt + 3), 3);
        if (c == '!' && s_.size() - lt >= 9 && s_.substr(lt + 2, 7) == "[CDATA[") {
            return after(s_.find("]]>", lt + 9), 3);
        }
        if (c == '!') return after(s_.find('>', lt + 2), 1);
        // Searching from the '?' itself lets "<?>" count as complete.
        if (c == '?') return after(s_.find("?>", lt + 1), 2);
        if (c == '/') return readEndTag(lt);
        return readStartTag(lt);
    }

    // Markup that never ends swallows the rest of the text, which ends the loop in run.
    std::size_t after(std::size_t found, std::size_t length) const {
        return found == std::string_view::npos ? s_.size() : found + length;
    }

    // A slash ends a start tag's name, so "<b/>" names b, but stays part of an end tag's: "</a/b>"
    // names "a/b".
    std::size_t nameEnd(std::size_t from, bool slashEnds) const {
        std::size_t end = from;
        while (end < s_.size() && s_[end] != '>' && !isSpace(s_[end]) && !(slashEnds && s_[end] == '/')) ++end;
        return end;
    }

    std::size_t readEndTag(std::size_t lt) {
        const std::size_t end = nameEnd(lt + 2, false);
        const std::string_view name = s_.substr(lt + 2, end - lt - 2);
        if (stack_.empty()) {
            messages_.push_back("End tag </" + std::string(name) + "> without matching start tag");
        } else {
            if (stack_.back() != name) {
                messages_.push_back("Mismatched tags: expected </" + std::string(stack_.back()) + ">, got </" +
                                    std::string(name) + ">");
            }
            // Popped even on a mismatch: "<a><b></a></b>" gives two mismatches and nothing
            // unclosed.
            stack_.pop_back();
        }
        return after(s_.find('>', end), 1);
    }

    std::size_t readStartTag(std::size_t lt) {
        const std::size_t end = nameEnd(lt + 1, true);
        const std::string_view name = s_.substr(lt + 1, end - lt - 1);
        for (std::size_t j = end; j < s_.size(); ++j) {
            const char c = s_[j];
            if (c == '"' || c == '\'') {
                // Jumps to the closing quote, so a '>' or '/' inside a value does not end the tag.
                j = s_.find(c, j + 1);
                if (j == std::string_view::npos) break;
            } else if (c == '/') {
                // Any slash outside quotes ends the tag without opening an element; after "<a
                // b/c>" scanning resumes at c, and a was never pushed.
                return j + 1 < s_.size() && s_[j + 1] == '>' ? j + 2 : j + 1;
            } else if (c == '>') {
                if (!name.empty()) stack_.push_back(name);
                return j + 1;
            }
        }
        // The text ended inside the tag or an open quote; the element still counts as open, so run
        // reports it unclosed.
        if (!name.empty()) stack_.push_back(name);
        return s_.size();
    }

    std::string_view s_;
    std::vector<std::string_view> stack_;
    std::vector<std::string> messages_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> messages = validateXml(text.data(), text.size());
    const std::vector<std::string> expected = ReferenceValidator(text).run();
    // Compared first, because the loop indexes expected by the size of messages.
    fuzz::require(messages.size() == expected.size(), "as many messages as the rules give");
    for (std::size_t i = 0; i < messages.size(); ++i) {
        fuzz::require(messages[i] == expected[i], "the message the rules give", i);
    }
    return 0;
}
