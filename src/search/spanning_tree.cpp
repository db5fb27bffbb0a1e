// The spanning tree relaxation of path_bound.h: the cheapest tree over the
// path's nodes and both its ends (Prim), in the steps' own costs.

#include <algorithm>

#include "comb_share.h"
#include "relaxations.h"

Relaxed relax_to_spanning_tree(const SearchInstance& instance, const OpenPath& path, const Multipliers& multipliers) {
    const std::int32_t between = path.through_count;
    const std::int32_t k = between + 2;
    const std::int32_t home = k - 1;
    Relaxed relaxed;
    relaxed.vertex_count = k;
    relaxed.slot[0] = path.start;
    for (std::int32_t v = 1; v <= between; ++v) relaxed.slot[v] = path.through[v - 1];
    relaxed.slot[home] = HOME_SLOT;

    // Reduced steps are not symmetric where the weights are: the tree works
    // in the weights themselves, and the bound is reduced at the end.
    const auto node = [&](std::int32_t v) { return v == home ? 0 : relaxed.slot[v]; };
    const auto weight = [&](std::int32_t from, std::int32_t to) {
        return instance.step[from][to] + instance.leave_reduction[from] + instance.enter_reduction[to];
    };
    Cost reduction = instance.leave_reduction[path.start] + instance.enter_reduction[0];
    for (std::int32_t v = 1; v <= between; ++v) {
        reduction += instance.leave_reduction[relaxed.slot[v]] + instance.enter_reduction[relaxed.slot[v]];
    }

    const CombShare combs = comb_share(path, multipliers);
    std::array<Cost, MAX_CITIES + 1> penalty{};
    Cost taken_off = 0;
    for (std::int32_t v = 0; v < k; ++v) {
        penalty[v] = multipliers[relaxed.slot[v]];
        taken_off += penalty[v] * (v == 0 || v == home ? 1 : 2);
    }
    // edge[a][b] for a < b: the start only leaves, node 0 is only entered,
    // and they join directly only when nothing lies between.
    std::array<std::array<Cost, MAX_CITIES + 1>, MAX_CITIES + 1> edge;
    for (std::int32_t a = 0; a < k; ++a) {
        for (std::int32_t b = a + 1; b < k; ++b) {
            Cost cost = 0;
            if (a == 0 && b == home) {
                cost = between == 0 ? weight(path.start, 0) : ABSENT;
            } else if (a == 0) {
                cost = weight(path.start, node(b));
            } else if (b == home) {
                cost = weight(node(a), 0);
            } else {
                cost = std::min(weight(node(a), node(b)), weight(node(b), node(a)));
            }
            edge[a][b] = cost == ABSENT ? ABSENT
                                        : cost * BOUND_SCALE + penalty[a] + penalty[b] - combs.step_price(node(a), node(b));
            edge[b][a] = edge[a][b];
        }
    }

    // Prim over the vertices still outside, kept in order: each pass adds
    // the nearest (the lowest numbered of the nearest) and updates the rest.
    std::array<Cost, MAX_CITIES + 1> distance{};
    std::array<std::int32_t, MAX_CITIES + 1> nearest{};
    std::array<std::int32_t, MAX_CITIES + 1> outside{};
    std::array<std::int32_t, MAX_CITIES + 1> degree{};
    std::int32_t outside_count = 0;
    std::int32_t next_at = 0;
    for (std::int32_t v = 1; v < k; ++v) {
        distance[v] = edge[0][v];
        outside[outside_count] = v;
        if (distance[v] < distance[outside[next_at]]) next_at = outside_count;
        ++outside_count;
    }
    Cost tree = 0;
    while (outside_count > 0) {
        const std::int32_t next = outside[next_at];
        std::copy(outside.begin() + next_at + 1, outside.begin() + outside_count, outside.begin() + next_at);
        --outside_count;
        tree += distance[next];
        ++degree[next];
        ++degree[nearest[next]];
        relaxed.steps[relaxed.step_count++] = {node(nearest[next]), node(next)};
        const auto& from_next = edge[next];
        next_at = 0;
        for (std::int32_t i = 0; i < outside_count; ++i) {
            const std::int32_t v = outside[i];
            if (from_next[v] < distance[v]) {
                distance[v] = from_next[v];
                nearest[v] = next;
            }
            if (distance[v] < distance[outside[next_at]]) next_at = i;
        }
    }
    relaxed.scaled_bound = tree - taken_off - reduction * BOUND_SCALE + combs.credit;
    for (std::int32_t v = 0; v < k; ++v) relaxed.surplus[v] = degree[v] - (v == 0 || v == home ? 1 : 2);
    add_comb_surplus(path, relaxed);
    return relaxed;
}
