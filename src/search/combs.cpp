// Combs and their crossings: see combs.h.

#include "combs.h"

namespace {

// Checks that a handle and its teeth form a comb, counts the boundaries a step crosses, and stores
// those counts for each pair of nodes. CombSet::add validates first, because the two-bit packing
// relies on disjoint teeth keeping each count at 3 or less.
bool has(NodeBits set, std::int32_t node) { return (set >> node & 1) != 0; }

bool same(const Comb& a, const Comb& b) {
    return a.handle == b.handle && a.tooth_count == b.tooth_count && a.teeth == b.teeth;
}

}  // namespace

std::int32_t crossings(const Comb& comb, std::int32_t a, std::int32_t b) {
    // A boundary is crossed when exactly one end lies inside, so the direction of the step does
    // not matter.
    const auto crosses = [&](NodeBits set) { return has(set, a) != has(set, b) ? 1 : 0; };
    std::int32_t count = crosses(comb.handle);
    for (std::int32_t i = 0; i < comb.tooth_count; ++i) count += crosses(comb.teeth[i]);
    return count;
}

std::int32_t least_crossings(const Comb& comb) { return 3 * comb.tooth_count + 1; }

bool is_comb(const Comb& comb, std::int32_t node_count) {
    if (comb.tooth_count < 3 || comb.tooth_count % 2 == 0) return false;
    // The shift needs node_count below 32, the width of NodeBits.
    const NodeBits every = (NodeBits{1} << node_count) - 1;
    NodeBits seen = 0;
    for (std::int32_t i = 0; i < comb.tooth_count; ++i) {
        const NodeBits tooth = comb.teeth[i];
        if ((tooth & ~every) != 0 || (tooth & seen) != 0) return false;
        // A tooth wholly outside the handle fails the first test, one wholly inside the second; an
        // empty tooth fails too.
        if ((tooth & comb.handle) == 0 || (tooth & ~comb.handle) == 0) return false;
        seen |= tooth;
    }
    return (comb.handle & ~every) == 0;
}

bool CombSet::add(const Comb& added, std::int32_t node_count) {
    // The prices count on a comb's steps crossing few of its boundaries.
    if (count == MOST_COMBS || !is_comb(added, node_count)) return false;
    for (std::int32_t j = 0; j < count; ++j) {
        if (same(comb[j], added)) return false;
    }
    comb[count] = added;
    for (std::int32_t a = 0; a < node_count; ++a) {
        for (std::int32_t b = 0; b < node_count; ++b) {
            const std::int32_t crossed = a == b ? 0 : crossings(added, a, b);
            crossing[count][a][b] = static_cast<std::int8_t>(crossed);
            // OR suffices because this comb's bits are still zero: for comb 3, two crossings set 2
            // << 6 = 128.
            packed_crossings[a][b] |= static_cast<std::uint32_t>(crossed) << (CROSSING_BITS * count);
        }
    }
    ++count;
    return true;
}
