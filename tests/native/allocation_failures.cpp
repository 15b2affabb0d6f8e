// Makes each allocation of a call fail in turn, for parsing, queries, writing
// and validating a few documents: every call must either throw std::bad_alloc
// or give the answer it gives without failures. Built with the fault-injection
// option; run under AddressSanitizer with leak detection, it also shows that
// the error paths release everything and touch no freed memory.
//
// Each call is swept twice: with one failure (the n-th allocation fails, the
// later ones succeed, as when one large request is refused) and with memory
// that stays exhausted (the n-th and every later one fail). Parsing is swept a
// third time with the worst-case reservation refused, so that the failures
// land in the growth that follows. Prints one line per call and exits
// non-zero when any call broke the rule.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "document/document.hpp"
#include "document/parser.hpp"
#include "memory/allocation_faults.hpp"
#include "validate/validator.hpp"
#include "writer/serializer.hpp"
#include "xpath/query.hpp"

using namespace tarnwick;
namespace faults = tarnwick::allocation_faults;

namespace {

struct Sample {
    const char* name;
    std::string text;
    bool queried = true;  // a document only written and validated makes the sweep quicker, not weaker
};

std::vector<Sample> samples() {
    std::vector<Sample> all;
    all.push_back({"catalog",
                   "<?xml version=\"1.0\"?>\n<!DOCTYPE catalog [<!ENTITY e \"x>y\">]>\n<catalog kind='books'>"
                   "<item id=\"1\" tag='a'>one &amp; <b>bold</b> two</item><!-- note -->"
                   "<item id=\"2\"><![CDATA[raw <x>]]>7</item><?pi data?><item id=\"3\" tag='b\"q'/>"
                   "<group><item id='4'><b>x</b><b>y</b></item></group>tail</catalog>\n"});
    all.push_back({"malformed", "lead<a x=1 y><b>text</a></c>< d>e<!x><>f<g h='unterminated"});
    all.push_back({"long_values", "<r v=\"" + std::string(70000, 'v') + "\">" + std::string(70000, 't') + "<e/></r>"});
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<e n='" + std::to_string(i) + "'>";
    deep += "bottom";
    for (int i = 0; i < 300; ++i) deep += "</e>";
    all.push_back({"deep", deep});
    // Dense enough that, with the worst-case reservation refused, the node
    // array grows by doubling several times.
    std::string wide = "<r>";
    for (int i = 0; i < 400; ++i) wide += "<a/>";
    all.push_back({"wide", wide + "</r>", false});
    // Large enough that its compact text is shared among threads, where the
    // caller's thread may fail to start a helper or to take in its text.
    std::string shared = "<r>";
    for (int i = 0; i < 70000; ++i) shared += "<i n='" + std::to_string(i) + "'>t</i>";
    all.push_back({"shared", shared + "</r>", false});
    all.push_back({"empty", ""});
    return all;
}

struct Query {
    std::string text;
    std::string_view knownFailure;
};

const std::vector<Query> kQueries = {
    {"//item[@id='2']", {}},
    {"/catalog/item[last()]/@id", {}},
    {"//*[contains(name(), 'i') and string-length(.) > 2]", {}},
    {"//item | //b | //@id | //text()", {}},
    {"//b/ancestor::*[1]/preceding-sibling::node()", {}},
    {"//item[position() = 2 or count(*) > 0]/following-sibling::*", {}},
    {"//*[sum(//item/@id) = 10][normalize-space(concat(' a ', 'b')) = 'a b']", {}},
    {"/*/*/../*/..", {}},
    {"//*[substring-before(concat(., ' '), ' ') != translate('ONE', 'ONE', 'one')]", {}},
    {"//*[number(@id) mod 2 = 1 or round(@n div 3) = floor(7.5) - ceiling(0.2)]", {}},
    {"//a[. = 3][starts-with(@i, '1')]/text()", {}},
    {"//e[last()]/ancestor-or-self::e[2]", {}},
    {"//*[not(*)][boolean(@v)]", {}},
    {"//item[number()]", {}},
    {"/x[" + std::string(300, '(') + "1" + std::string(300, ')') + "]", {}},
    {"", {}},
};

// A call's answer as text, so that answers of every kind compare alike.
std::string describe(const NodeTable& table) {
    std::string text = "count " + std::to_string(table.count) + " root " + std::to_string(table.root);
    for (std::size_t i = 0; i < table.count; ++i) {
        const NodeRecord& r = table.nodes[i];
        text += "\n" + std::to_string(static_cast<int>(r.kind)) + " " + std::string(nodeName(table, i)) + " " +
                std::to_string(r.firstChild) + " " + std::to_string(r.nextSibling) + " " +
                std::to_string(r.firstAttribute) + " " + std::to_string(table.parents[i]) + " " +
                std::to_string(r.flags) + " " + std::to_string(nodeValue(table, i).size()) + " " +
                std::string(nodeValue(table, i).substr(0, 16));
    }
    return text;
}

std::string describe(const xpath::NodeList& nodes) {
    std::string text = "nodes";
    for (const NodeIndex node : nodes) text += " " + std::to_string(node);
    return text;
}

std::string describe(const std::string& text) { return "text " + text; }

std::string describe(const std::vector<std::string>& messages) {
    std::string text = "messages";
    for (const std::string& message : messages) text += "\n" + message;
    return text;
}

std::string describe(const PyDocument& document) { return describe(document.table); }

template <typename Result>
std::string describe(const std::optional<Result>& result) {
    return result ? describe(*result) : std::string("nothing");
}

// Provided by the sanitizer runtimes; absent from a build without them.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

// An exception that reaches a noexcept function (a destructor that
// allocates, say) ends in std::terminate before the stack is unwound, so the
// stack printed here still shows where the allocation failed.
[[noreturn]] void reportTermination() {
    std::fprintf(stderr, "std::terminate: an exception left a function that may not throw\n");
    if (__sanitizer_print_stack_trace != nullptr) __sanitizer_print_stack_trace();
    std::abort();
}

[[noreturn]] void fail(const std::string& call, const std::string& what) {
    std::fprintf(stderr, "FAILED %s: %s\n", call.c_str(), what.c_str());
    std::exit(1);
}

// The answer of one call under a plan, or the error it raised other than the
// allocation failure.
struct Attempt {
    std::string answer;
    bool outOfMemory = false;
    faults::Outcome outcome;
};

// What a raised exception says, read with nothing armed.
std::string describeRaised(const std::exception_ptr& raised) {
    try {
        std::rethrow_exception(raised);
    } catch (const std::exception& error) {
        return std::string("raised ") + typeid(error).name() + ": " + error.what();
    }
}

// Calls call(result), which puts its answer into the optional it is given.
template <typename Result, typename Call>
Attempt attempt(const Call& call, const faults::Plan* plan) {
    std::optional<Result> result;
    Attempt attempt;
    std::exception_ptr raised;
    {
        std::optional<faults::ArmedPlan> armed;
        if (plan != nullptr) armed.emplace(*plan);
        try {
            call(result);
        } catch (const std::bad_alloc&) {
            attempt.outOfMemory = true;
        } catch (const std::exception&) {
            raised = std::current_exception();  // copies nothing: describing it could fail
        }
        if (armed) attempt.outcome = armed->finish();
    }
    // Described with nothing armed: the sweep is about the call, not about this.
    attempt.answer = raised ? describeRaised(raised) : describe(result);
    return attempt;
}

// Fails the n-th allocation for n = 1, 2, ... until the call makes fewer
// than that; `shape` sets the rest of the plan (and may move the position).
template <typename Result, typename Call, typename Shape>
std::uint64_t sweepPositions(const std::string& name, const Call& call, const std::string& expected, Shape shape) {
    for (std::uint64_t n = 1;; ++n) {
        faults::Plan plan;
        plan.failAt = n;
        shape(plan);
        const Attempt result = attempt<Result>(call, &plan);
        if (result.outOfMemory) {
            if (result.outcome.failed == 0) fail(name, "std::bad_alloc without an injected failure");
        } else if (result.answer != expected) {
            fail(name, "allocation " + std::to_string(plan.failAt) + " failed and the answer changed:\n" +
                           result.answer + "\ninstead of\n" + expected);
        }
        if (result.outcome.counted < plan.failAt) return n;
    }
}

template <typename Result, typename Call>
void sweepInProcess(const std::string& name, const Call& call, bool alsoAfterRefusedReservation) {
    const Attempt clean = attempt<Result>(call, nullptr);
    if (clean.outOfMemory) fail(name, "out of memory without any injected failure");
    std::uint64_t runs = sweepPositions<Result>(name, call, clean.answer, [](faults::Plan&) {});
    const std::uint64_t allocations = runs - 1;
    runs += sweepPositions<Result>(name, call, clean.answer, [](faults::Plan& plan) { plan.persistent = true; });
    if (alsoAfterRefusedReservation) {
        runs += sweepPositions<Result>(name, call, clean.answer, [](faults::Plan& plan) {
            plan.countOperatorNew = false;
            plan.alsoFailAt = 1;
            ++plan.failAt;
        });
    }
    std::printf("%-64.64s %6llu allocations %6llu runs\n", name.c_str(), static_cast<unsigned long long>(allocations),
                static_cast<unsigned long long>(runs));
}

// Each call is swept in a child process, so that one that takes the process
// down (an exception leaving a destructor, a leak reported at exit) fails
// alone and the others still run.
class Sweeps {
public:
    // Only the calls whose names contain the filter run.
    explicit Sweeps(std::string_view filter) : filter_(filter) {}

    template <typename Result, typename Call>
    void run(const std::string& name, const Call& call, std::string_view knownFailure = {},
             bool alsoAfterRefusedReservation = false) {
        if (name.find(filter_) == std::string::npos) return;
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child < 0) fail(name, "cannot fork");
        if (child == 0) {
            sweepInProcess<Result>(name, call, alsoAfterRefusedReservation);
            std::exit(0);  // not _exit: the leak check runs at exit
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        const bool known = !knownFailure.empty();
        ++calls_;
        if (passed && !known) return;
        if (!passed && known) {
            ++knownFailures_;
            std::printf("%-64.64s known failure: %.*s\n", name.c_str(), static_cast<int>(knownFailure.size()),
                        knownFailure.data());
            return;
        }
        ++failures_;
        if (passed) {
            std::printf("%-64.64s PASSED, but is listed as a known failure\n", name.c_str());
        } else if (WIFSIGNALED(status)) {
            std::printf("%-64.64s FAILED: terminated by signal %d\n", name.c_str(), WTERMSIG(status));
        } else {
            std::printf("%-64.64s FAILED: exit status %d\n", name.c_str(), WEXITSTATUS(status));
        }
    }

    int finish() const {
        std::printf("%d calls swept: %d failed, %d known failures\n", calls_, failures_, knownFailures_);
        return failures_ == 0 ? 0 : 1;
    }

private:
    std::string_view filter_;
    int calls_ = 0;
    int failures_ = 0;
    int knownFailures_ = 0;
};

}  // namespace

// With an argument, sweeps only the calls whose names contain it.
int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it is made, also in a log
    std::set_terminate(reportTermination);
    Sweeps sweeps(argc > 1 ? argv[1] : "");
    for (const Sample& sample : samples()) {
        const std::string& text = sample.text;
        const std::string prefix = std::string(sample.name) + " ";
        sweeps.run<NodeTable>(
            prefix + "parse", [&](auto& out) { out.emplace(buildNodeTable(text.data(), text.size())); }, {}, true);
        sweeps.run<PyDocument>(prefix + "document", [&](auto& out) { out.emplace(text); });
        sweeps.run<std::vector<std::string>>(prefix + "validate",
                                             [&](auto& out) { out.emplace(validateXml(text.data(), text.size())); });

        const NodeTable table = buildNodeTable(text.data(), text.size());
        for (const bool pretty : {false, true}) {
            const std::string mode = pretty ? " pretty" : " compact";
            sweeps.run<std::string>(prefix + "write document" + mode,
                                    [&](auto& out) { out.emplace(serializeDocument(table, pretty)); });
            sweeps.run<std::string>(prefix + "write root" + mode,
                                    [&](auto& out) { out.emplace(serializeElement(table, table.root, pretty)); });
        }
        if (!sample.queried) continue;
        // An element from the middle of the table, where paths run out early.
        const NodeIndex inner = table.count > 3 ? static_cast<NodeIndex>(table.count / 2) : table.root;
        for (const Query& query : kQueries) {
            const std::string& q = query.text;
            const std::string shown = "'" + q.substr(0, 40) + (q.size() > 40 ? "...'" : "'");
            sweeps.run<xpath::NodeList>(
                prefix + "xpath " + shown, [&](auto& out) { out.emplace(xpath::queryDocument(table, q)); },
                query.knownFailure);
            sweeps.run<std::string>(
                prefix + "xpath_string " + shown, [&](auto& out) { out.emplace(xpath::queryDocumentString(table, q)); },
                query.knownFailure);
            sweeps.run<xpath::NodeList>(
                prefix + "element xpath " + shown,
                [&](auto& out) { out.emplace(xpath::queryElement(table, inner, q)); }, query.knownFailure);
        }
    }
    return sweeps.finish();
}
