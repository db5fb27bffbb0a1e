// The combs' share of a relaxation: see comb_share.h.

#include "comb_share.h"

#include <algorithm>

// Turns the multipliers of a path's combs into tables that price a step by lookup, and later
// measures how far a relaxation's steps fall short of each comb's least crossings. Both functions
// do nothing without combs and find comb j's multiplier at FIRST_COMB_SLOT + j. The share points
// into the path's CombSet, which must outlive it.
CombShare comb_share(const OpenPath& path, const Multipliers& multipliers) {
    CombShare share;
    if (path.combs == nullptr) return share;
    const CombSet& combs = *path.combs;
    share.packed_crossings = &combs.packed_crossings;
    for (std::int32_t first = 0; first < combs.count; first += COMBS_PER_GROUP) {
        std::array<Cost, COMBS_PER_GROUP> price{};
        for (std::int32_t j = first; j < std::min(first + COMBS_PER_GROUP, combs.count); ++j) {
            // A negative multiplier prices as 0, since the comb inequality bounds crossings only
            // from below.
            price[j - first] = std::max<Cost>(0, multipliers[FIRST_COMB_SLOT + j]);
            if (price[j - first] == 0) continue;
            share.credit += price[j - first] * (least_crossings(combs.comb[j]) - path.fixed_crossings[j]);
            share.most_lowered += price[j - first] * MOST_CROSSINGS_OF_A_STEP;
            ++share.priced_count;
        }
        // Unpriced groups take no table, so group g need not hold combs 2g and 2g + 1; its shift
        // records where its bits lie.
        if (price == std::array<Cost, COMBS_PER_GROUP>{}) continue;
        const std::int32_t g = share.group_count++;
        share.group_shift[g] = first * CROSSING_BITS;
        for (std::uint32_t bits = 0; bits < 1U << GROUP_BITS; ++bits) {
            Cost lowered = 0;
            for (std::int32_t i = 0; i < COMBS_PER_GROUP; ++i) {
                // With prices 5 and 7, bits 0b1001 mean one crossing of the first comb and two of
                // the second: 5 + 14 = 19.
                lowered += price[i] * (bits >> (i * CROSSING_BITS) & ((1U << CROSSING_BITS) - 1));
            }
            share.price_of_group[g][bits] = lowered;
            share.narrow_price_of_group[g][bits] = static_cast<std::int32_t>(lowered);
        }
    }
    return share;
}

void add_comb_surplus(const OpenPath& path, Relaxed& relaxed) {
    if (path.combs == nullptr) return;
    const CombSet& combs = *path.combs;
    relaxed.comb_count = combs.count;
    for (std::int32_t j = 0; j < combs.count; ++j) {
        std::int32_t crossed = path.fixed_crossings[j];
        for (std::int32_t i = 0; i < relaxed.step_count; ++i) {
            crossed += combs.crossing[j][relaxed.steps[i].from][relaxed.steps[i].to];
        }
        const std::int32_t entry = relaxed.vertex_count + j;
        relaxed.slot[entry] = FIRST_COMB_SLOT + j;
        // Positive where the crossings fall short: three teeth need 10, so 4 fixed and 3 taken
        // leave 3.
        relaxed.surplus[entry] = least_crossings(combs.comb[j]) - crossed;
    }
}
