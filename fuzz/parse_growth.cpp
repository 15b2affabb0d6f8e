// Parses with the up-front reservation of the node array refused, so that the
// table grows from a small start by doubling, and checks that the grown
// table is the one the reservation gives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/parser.hpp"
#include "memory/allocation_faults.hpp"
#include "table_check.hpp"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const NodeTable reserved = buildNodeTable(text.data(), text.size());

    // The first raw allocation of a parse is the reservation for the most
    // records the text can make; only it is refused.
    allocation_faults::Plan refuseReservation;
    refuseReservation.failAt = 1;
    refuseReservation.countOperatorNew = false;
    allocation_faults::ArmedPlan refusal(refuseReservation);
    const NodeTable grown = buildNodeTable(text.data(), text.size());
    const allocation_faults::Outcome outcome = refusal.finish();
    fuzz::require(outcome.failed == 1, "the reservation was refused");

    fuzz::checkTable(grown, text);
    fuzz::checkSameTable(reserved, grown);
    return 0;
}
