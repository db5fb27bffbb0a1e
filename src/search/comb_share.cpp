// The combs' share of a relaxation: see comb_share.h.

#include "comb_share.h"

#include <algorithm>

CombShare comb_share(const OpenPath& path, const Multipliers& multipliers) {
    CombShare share;
    if (path.combs == nullptr) return share;
    const CombSet& combs = *path.combs;
    for (std::int32_t j = 0; j < combs.count; ++j) {
        const Cost price = std::max<Cost>(0, multipliers[FIRST_COMB_SLOT + j]);
        if (price == 0) continue;
        share.credit += price * (least_crossings(combs.comb[j]) - path.fixed_crossings[j]);
        share.crossing[share.priced_count] = &combs.crossing[j];
        for (std::int32_t count = 0; count <= MOST_CROSSINGS_OF_A_STEP; ++count) {
            share.price_of_crossings[share.priced_count][count] = price * count;
            share.narrow_price_of_crossings[share.priced_count][count] = static_cast<std::int32_t>(price * count);
        }
        share.most_lowered += price * MOST_CROSSINGS_OF_A_STEP;
        ++share.priced_count;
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
        relaxed.surplus[entry] = least_crossings(combs.comb[j]) - crossed;
    }
}
