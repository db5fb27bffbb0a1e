// The combs' share of a relaxation: see comb_share.h.

#include "comb_share.h"

#include <algorithm>

CombShare comb_share(const OpenPath& path, const Multipliers& multipliers) {
    CombShare share;
    if (path.combs == nullptr || path.combs->count == 0) return share;
    const CombSet& combs = *path.combs;
    share.count = combs.count;
    std::array<std::int32_t, MAX_CITIES + 1> nodes{};
    std::int32_t node_count = 0;
    nodes[node_count++] = 0;
    if (path.start != 0) nodes[node_count++] = path.start;
    for (std::int32_t i = 0; i < path.through_count; ++i) nodes[node_count++] = path.through[i];
    for (std::int32_t j = 0; j < combs.count; ++j) {
        const Cost price = std::max<Cost>(0, multipliers[FIRST_COMB_SLOT + j]);
        if (price == 0) continue;
        share.credit += price * (least_crossings(combs.comb[j]) - path.fixed_crossings[j]);
        const auto& crossing = combs.crossing[j];
        for (std::int32_t x = 0; x < node_count; ++x) {
            for (std::int32_t y = x + 1; y < node_count; ++y) {
                const std::int32_t a = nodes[x], b = nodes[y];
                const Cost lowered = price * crossing[a][b];
                share.step_price[a][b] += lowered;
                share.step_price[b][a] += lowered;
            }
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
        relaxed.surplus[entry] = least_crossings(combs.comb[j]) - crossed;
    }
}
