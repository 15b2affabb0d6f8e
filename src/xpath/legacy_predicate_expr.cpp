// Temporary: the previous XPath front end, kept only until the differential test has passed.
#include "xpath/legacy/predicate_expr.hpp"

#include <utility>

namespace tarnwick::legacy_xpath {

XPathPredExpr::~XPathPredExpr() {
    if (operands.empty()) return;
    std::vector<PredExprPtr> pending = std::move(operands);
    while (!pending.empty()) {
        PredExprPtr node = std::move(pending.back());
        pending.pop_back();
        // The last owner empties the node before letting it go, so its own
        // destructor finds no operands and returns at once.
        if (node.use_count() == 1) {
            auto& children = const_cast<XPathPredExpr&>(*node).operands;
            for (PredExprPtr& child : children) pending.push_back(std::move(child));
            children.clear();
        }
    }
}

}  // namespace tarnwick::legacy_xpath
