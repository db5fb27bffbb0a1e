// The spanning tree relaxation of path_bound.h, in the steps' own costs: a
// path is a tree over the nodes between its ends with one end joined to
// each of two of them (one only where one lies between), so the bound is the
// cheapest tree over those nodes (Prim) and the cheapest such pair of
// steps. The two ends at one node, as a tree over every vertex allows, would
// take one step of the cycle twice where the path starts at node 0.

#include <algorithm>

#include "comb_share.h"
#include "relaxations.h"

namespace {

using Edges = std::array<std::array<Cost, MAX_CITIES + 1>, MAX_CITIES + 1>;
using Degrees = std::array<std::int32_t, MAX_CITIES + 1>;

// The cheapest tree over vertices 1 .. between (Prim over the vertices still
// outside, kept in order: each pass adds the nearest, the lowest numbered of
// the nearest, and updates the rest).
template <typename NodeOf>
Cost tree_between(const Edges& edge, std::int32_t between, Degrees& degree, Relaxed& relaxed, const NodeOf& node) {
    std::array<Cost, MAX_CITIES + 1> distance{};
    std::array<std::int32_t, MAX_CITIES + 1> nearest{};
    std::array<std::int32_t, MAX_CITIES + 1> outside{};
    std::int32_t outside_count = 0;
    std::int32_t next_at = 0;
    for (std::int32_t v = 2; v <= between; ++v) {
        distance[v] = edge[1][v];
        nearest[v] = 1;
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
    return tree;
}

// The step from the start (vertex 0) into the tree and the step from the
// tree into node 0 (vertex `home`), the cheapest pair: at two different
// vertices, as a path's ends are, unless only one lies between.
template <typename NodeOf>
Cost end_steps(const Edges& edge, std::int32_t between, std::int32_t home, Degrees& degree, Relaxed& relaxed,
               const NodeOf& node) {
    // The cheapest and second cheapest vertex for each end.
    const auto two_cheapest = [&](const auto& cost) {
        std::array<std::int32_t, 2> cheapest{1, 0};
        for (std::int32_t v = 2; v <= between; ++v) {
            if (cost(v) < cost(cheapest[0])) {
                cheapest = {v, cheapest[0]};
            } else if (cheapest[1] == 0 || cost(v) < cost(cheapest[1])) {
                cheapest[1] = v;
            }
        }
        return cheapest;
    };
    const auto from_start = [&](std::int32_t v) { return edge[0][v]; };
    const auto into_home = [&](std::int32_t v) { return edge[v][home]; };
    const std::array<std::int32_t, 2> start_at = two_cheapest(from_start);
    const std::array<std::int32_t, 2> home_at = two_cheapest(into_home);
    std::int32_t leave = start_at[0];
    std::int32_t enter = home_at[0];
    if (between >= 2 && leave == enter) {
        if (from_start(start_at[0]) + into_home(home_at[1]) <= from_start(start_at[1]) + into_home(home_at[0])) {
            enter = home_at[1];
        } else {
            leave = start_at[1];
        }
    }
    ++degree[0];
    ++degree[leave];
    ++degree[enter];
    ++degree[home];
    relaxed.steps[relaxed.step_count++] = {node(0), node(leave)};
    relaxed.steps[relaxed.step_count++] = {node(enter), node(home)};
    return from_start(leave) + into_home(enter);
}

}  // namespace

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

    std::array<std::int32_t, MAX_CITIES + 1> degree{};
    Cost tree = 0;
    if (between == 0) {
        tree = edge[0][home];
        degree[0] = degree[home] = 1;
        relaxed.steps[relaxed.step_count++] = {node(0), node(home)};
    } else {
        tree = tree_between(edge, between, degree, relaxed, node) + end_steps(edge, between, home, degree, relaxed, node);
    }
    relaxed.scaled_bound = tree - taken_off - reduction * BOUND_SCALE + combs.credit;
    for (std::int32_t v = 0; v < k; ++v) relaxed.surplus[v] = degree[v] - (v == 0 || v == home ? 1 : 2);
    add_comb_surplus(path, relaxed);
    return relaxed;
}
