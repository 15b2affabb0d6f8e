// Comparisons in which a node list stands for its nodes' string values: true
// when some node (or pair of nodes) compares true.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

#include "runtime/interruption.hpp"
#include "xpath/operators.hpp"
#include "xpath/values.hpp"

namespace tarnwick::xpath {

// What comparing one fixed node list with any value needs of it, gathered in
// one pass: a list computed once per query (an absolute path such as
// «//i/@n») is then compared with each candidate's value at once instead of
// node by node. The answers are those of compareScalars, node by node.
class NodeSetSummary {
public:
    // For comparisons by op with the list on the right (mirror the operator
    // for a list on the left).
    NodeSetSummary(const NodeTable& table, const NodeList& nodes, BinaryOp op, InterruptPoller& poller);

    // Whether compareScalars(op, value, s) holds for the string value s of some node.
    bool anyMatches(const ScalarRef& value) const;

private:
    // The values of the nodes whose text reads as a number.
    struct Numbers {
        std::size_t count = 0;
        bool hasNaN = false;
        std::size_t ordered = 0;  // the values that are not NaN
        double min = 0.0;
        double max = 0.0;
        bool allEqual = true;               // every value that is not NaN equals min
        std::unordered_set<double> values;  // Equal only; -0 kept as 0, NaN left out

        void add(double value, bool keepSet);
        bool any(BinaryOp op, double value) const;
    };
    // The texts of a group of nodes.
    struct Texts {
        std::size_t count = 0;
        std::string_view min;
        std::string_view max;
        bool allEqual = true;
        std::unordered_set<std::string_view> values;  // Equal only

        void add(std::string_view text, bool keepSet);
        bool any(BinaryOp op, std::string_view text) const;
    };

    BinaryOp op_;
    Numbers numbers_;
    Texts nonNumericTexts_;
    Texts allTexts_;
    std::deque<std::string> assembled_;  // element string values, which the texts view
};

}  // namespace tarnwick::xpath
