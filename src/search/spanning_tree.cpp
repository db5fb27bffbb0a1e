// The spanning tree relaxation of path_bound.h, in the steps' own costs: a
// path is a tree over the nodes between its ends with one end joined to
// each of two of them (one only where one lies between), so the bound is the
// cheapest tree over those nodes (Prim) and the cheapest such pair of
// steps. The two ends at one node, as a tree over every vertex allows, would
// take one step of the cycle twice where the path starts at node 0.
// The same tree with the ends taken again bounds the paths whose first step
// goes to each vertex, at the cost of a look at each.
// The steps are prepared once per path; each set of multipliers then costs
// one tree, in 32-bit sums where everything fits, which a 32-bit CPU adds
// and compares several times as fast.

#include <algorithm>
#include <bit>
#include <limits>

#include "comb_share.h"
#include "nearest_by_selects.h"
#include "relaxations.h"

namespace {

using Degrees = std::array<std::int32_t, MAX_CITIES + 1>;

// What every edge fits in where the weights, multipliers and prices are
// small enough: a 32-bit CPU compares and adds these far quicker.
using NarrowCost = std::int32_t;
constexpr Cost NARROWEST_LIMIT = INT32_MAX;

// A step forbidden (NO_STEP) counts, in 32 bits, as this: above every step
// allowed, with room left for the multipliers. A step taken cheaper than
// it is only lowers the bound, which stays valid.
constexpr NarrowCost NARROW_FORBIDDEN = NarrowCost{1} << 30;

// The cheapest tree over vertices 1 .. between (Prim over the vertices still
// outside, a set walked in order: each pass adds the nearest, the lowest
// numbered of the nearest, and updates the rest). Edges are priced as they
// are met.
template <typename Value, typename Edge>
Cost tree_between(const Edge& edge, std::int32_t between, Degrees& degree, Relaxed& relaxed, const PathSteps& steps) {
    std::array<Value, MAX_CITIES + 1> distance;
    std::array<std::int32_t, MAX_CITIES + 1> nearest;
    static_assert(MAX_CITIES + 1 < 32);
    // Vertices 2 .. between: leaving, one moves no other.
    std::uint32_t outside = between < 2 ? 0 : ((std::uint32_t{1} << (between + 1)) - 1) & ~std::uint32_t{3};
    // The nearest so far is kept by value too: read back through its
    // place, each pass would wait on the one before.
    std::int32_t next = 2;
    Value next_distance = std::numeric_limits<Value>::max();
    for (std::int32_t v = 2; v <= between; ++v) {
        distance[v] = edge(1, v);
        nearest[v] = 1;
        if (distance[v] < next_distance) {
            next_distance = distance[v];
            next = v;
        }
    }
    Cost tree = 0;
    while (outside != 0) {
        outside &= ~(std::uint32_t{1} << next);
        tree += distance[next];
        ++degree[next];
        ++degree[nearest[next]];
        relaxed.steps[relaxed.step_count++] = {steps.node[nearest[next]], steps.node[next]};
        const std::int32_t added = next;
        next_distance = std::numeric_limits<Value>::max();
        next = outside == 0 ? 0 : std::countr_zero(outside);
        for (std::uint32_t left = outside; left != 0; left &= left - 1) {
            const auto v = static_cast<std::int32_t>(std::countr_zero(left));
            lower_and_pick(edge(added, v), added, distance[v], nearest[v], v, next_distance, next);
        }
    }
    return tree;
}

// The step from the start (vertex 0) into the tree and the step from the
// tree into node 0 (vertex `home`), the cheapest pair: at two different
// vertices, as a path's ends are, unless only one lies between.
template <typename Value, typename Edge>
Cost end_steps(const Edge& edge, std::int32_t between, std::int32_t home, Degrees& degree, Relaxed& relaxed,
               const PathSteps& steps) {
    // Vertex 0's are never read: zeroed so that the compiler can tell.
    std::array<Value, MAX_CITIES + 1> from_start{};
    std::array<Value, MAX_CITIES + 1> into_home{};
    for (std::int32_t v = 1; v <= between; ++v) {
        from_start[v] = edge(0, v);
        into_home[v] = edge(v, home);
    }
    // The cheapest and second cheapest vertex for each end.
    const auto two_cheapest = [&](const auto& cost) {
        std::array<std::int32_t, 2> cheapest{1, 0};
        for (std::int32_t v = 2; v <= between; ++v) {
            if (cost[v] < cost[cheapest[0]]) {
                cheapest = {v, cheapest[0]};
            } else if (cheapest[1] == 0 || cost[v] < cost[cheapest[1]]) {
                cheapest[1] = v;
            }
        }
        return cheapest;
    };
    const std::array<std::int32_t, 2> start_at = two_cheapest(from_start);
    const std::array<std::int32_t, 2> home_at = two_cheapest(into_home);
    // A path that leaves the start for v enters the home elsewhere, unless
    // v is all there is.
    const Cost cheapest_home = into_home[home_at[0]];
    const Cost next_cheapest_home = between >= 2 ? Cost{into_home[home_at[1]]} : cheapest_home;
    for (std::int32_t v = 1; v <= between; ++v) {
        relaxed.first_step_bound[v] = from_start[v] + (home_at[0] != v ? cheapest_home : next_cheapest_home);
    }
    std::int32_t leave = start_at[0];
    std::int32_t enter = home_at[0];
    if (between >= 2 && leave == enter) {
        if (Cost{from_start[start_at[0]]} + into_home[home_at[1]] <=
            Cost{from_start[start_at[1]]} + into_home[home_at[0]]) {
            enter = home_at[1];
        } else {
            leave = start_at[1];
        }
    }
    ++degree[0];
    ++degree[leave];
    ++degree[enter];
    ++degree[home];
    relaxed.steps[relaxed.step_count++] = {steps.node[0], steps.node[leave]};
    relaxed.steps[relaxed.step_count++] = {steps.node[enter], steps.node[home]};
    return Cost{from_start[leave]} + into_home[enter];
}

}  // namespace

PathSteps spanning_tree_steps(const SearchInstance& instance, const OpenPath& path) {
    PathSteps steps;
    const std::int32_t between = path.through_count;
    const std::int32_t k = between + 2;
    const std::int32_t home = k - 1;
    steps.vertex_count = k;
    steps.slot[0] = steps.node[0] = path.start;
    for (std::int32_t v = 1; v <= between; ++v) steps.slot[v] = steps.node[v] = path.through[v - 1];
    steps.slot[home] = HOME_SLOT;
    steps.node[home] = 0;

    // Reduced steps are not symmetric where the weights are: the tree works
    // in the weights themselves, and the bound is reduced at the end.
    Cost reduction = instance.leave_reduction[path.start] + instance.enter_reduction[0];
    for (std::int32_t v = 1; v <= between; ++v) {
        reduction += instance.leave_reduction[steps.node[v]] + instance.enter_reduction[steps.node[v]];
    }
    steps.reduction = reduction * BOUND_SCALE;
    // The start only leaves, node 0 is only entered, and they join directly
    // only when nothing lies between.
    const auto& node = steps.node;
    Cost widest_allowed = 0;
    bool forbidding = false;
    const auto join = [&](std::int32_t a, std::int32_t b, Cost weight, Cost step) {
        const Cost cost = weight * BOUND_SCALE;
        steps.cost[a][b] = steps.cost[b][a] = cost;
        const bool forbidden = step >= NO_STEP;
        forbidding = forbidding || forbidden;
        if (!forbidden) widest_allowed = std::max(widest_allowed, cost < 0 ? -cost : cost);
        // Used only if every cost fits.
        steps.narrow_cost[a][b] = steps.narrow_cost[b][a] =
            forbidden ? NARROW_FORBIDDEN : static_cast<NarrowCost>(cost);
    };
    if (between == 0) {
        join(0, home, step_weight(instance, path.start, 0), instance.step[path.start][0]);
    } else {
        steps.cost[0][home] = steps.cost[home][0] = ABSENT;
    }
    for (std::int32_t v = 1; v <= between; ++v) {
        join(0, v, step_weight(instance, path.start, node[v]), instance.step[path.start][node[v]]);
        join(v, home, step_weight(instance, node[v], 0), instance.step[node[v]][0]);
    }
    // Between the middle vertices, the cheaper direction: the inner loop of
    // a path's preparation, so each vertex's row and reductions are read once.
    for (std::int32_t a = 1; a <= between; ++a) {
        const auto& from_a = instance.step[node[a]];
        const Cost leave_a = instance.leave_reduction[node[a]];
        const Cost enter_a = instance.enter_reduction[node[a]];
        for (std::int32_t b = a + 1; b <= between; ++b) {
            const Cost forward = from_a[node[b]];
            const Cost backward = instance.step[node[b]][node[a]];
            join(a, b,
                 std::min(forward + leave_a + instance.enter_reduction[node[b]],
                          backward + instance.leave_reduction[node[b]] + enter_a),
                 std::min(forward, backward));
        }
    }
    steps.widest = !forbidding                          ? widest_allowed
                   : widest_allowed <= NARROW_FORBIDDEN ? Cost{NARROW_FORBIDDEN}
                                                        : ABSENT;
    return steps;
}

Relaxed relax_to_spanning_tree(const PathSteps& steps, const OpenPath& path, const Multipliers& multipliers) {
    const std::int32_t k = steps.vertex_count;
    const std::int32_t between = k - 2;
    const std::int32_t home = k - 1;
    Relaxed relaxed;
    relaxed.vertex_count = k;
    std::copy(steps.slot.begin(), steps.slot.begin() + k, relaxed.slot.begin());

    const CombShare combs = comb_share(path, multipliers);
    std::array<Cost, MAX_CITIES + 1> penalty;
    Cost taken_off = 0;
    for (std::int32_t v = 0; v < k; ++v) {
        penalty[v] = multipliers[steps.slot[v]];
        taken_off += penalty[v] * (v == 0 || v == home ? 1 : 2);
    }
    const auto edge = [&](std::int32_t a, std::int32_t b) {
        return steps.cost[a][b] + penalty[a] + penalty[b] - combs.step_price(steps.node[a], steps.node[b]);
    };
    // Every edge fits in NarrowCost if its parts' widest sum does.
    bool narrow = steps.widest <= NARROWEST_LIMIT;
    if (narrow) {
        Cost widest_penalty = 0;
        for (std::int32_t v = 0; v < k; ++v) {
            widest_penalty = std::max(widest_penalty, penalty[v] < 0 ? -penalty[v] : penalty[v]);
        }
        narrow = steps.widest + 2 * widest_penalty + combs.most_lowered <= NARROWEST_LIMIT;
    }
    std::array<NarrowCost, MAX_CITIES + 1> narrow_penalty;
    if (narrow) {
        for (std::int32_t v = 0; v < k; ++v) narrow_penalty[v] = static_cast<NarrowCost>(penalty[v]);
    }
    const auto narrow_edge = [&](std::int32_t a, std::int32_t b) {
        return steps.narrow_cost[a][b] + narrow_penalty[a] + narrow_penalty[b] -
               combs.narrow_step_price(steps.node[a], steps.node[b]);
    };
    Degrees degree{};
    // With no group of combs to price, or one or two, priced by a count
    // known when compiled.
    const auto narrow_edge_in = [&]<std::int32_t Groups>() {
        return [&](std::int32_t a, std::int32_t b) {
            return steps.narrow_cost[a][b] + narrow_penalty[a] + narrow_penalty[b] -
                   combs.narrow_step_price_in<Groups>(steps.node[a], steps.node[b]);
        };
    };
    // The tree apart from the ends: it is part of every bound by first step.
    Cost tree_alone = 0;
    const auto tree_and_ends = [&]<typename Value>(const auto& edge_of) {
        tree_alone = tree_between<Value>(edge_of, between, degree, relaxed, steps);
        return tree_alone + end_steps<Value>(edge_of, between, home, degree, relaxed, steps);
    };

    Cost tree = 0;
    if (between == 0) {
        tree = edge(0, home);
        degree[0] = degree[home] = 1;
        relaxed.steps[relaxed.step_count++] = {steps.node[0], steps.node[home]};
    } else {
        tree = !narrow                   ? tree_and_ends.operator()<Cost>(edge)
               : combs.group_count == 0 ? tree_and_ends.operator()<NarrowCost>(narrow_edge_in.operator()<0>())
               : combs.group_count == 1 ? tree_and_ends.operator()<NarrowCost>(narrow_edge_in.operator()<1>())
               : combs.group_count == 2 ? tree_and_ends.operator()<NarrowCost>(narrow_edge_in.operator()<2>())
                                        : tree_and_ends.operator()<NarrowCost>(narrow_edge);
    }
    const Cost besides = combs.credit - taken_off - steps.reduction;
    relaxed.scaled_bound = tree + besides;
    relaxed.first_steps = between > 0;
    for (std::int32_t v = 1; v <= between; ++v) relaxed.first_step_bound[v] += tree_alone + besides;
    for (std::int32_t v = 0; v < k; ++v) relaxed.surplus[v] = degree[v] - (v == 0 || v == home ? 1 : 2);
    add_comb_surplus(path, relaxed);
    return relaxed;
}

NodePairs steps_lifting_tree_to(const PathSteps& steps, const OpenPath& path, const Multipliers& multipliers,
                                Cost scaled_limit) {
    NodePairs lifting{};
    const std::int32_t between = steps.vertex_count - 2;
    if (between < 3) return lifting;
    const Relaxed relaxed = relax_to_spanning_tree(steps, path, multipliers);
    const CombShare combs = comb_share(path, multipliers);
    const auto edge = [&](std::int32_t a, std::int32_t b) {
        return steps.cost[a][b] + multipliers[steps.slot[a]] + multipliers[steps.slot[b]] -
               combs.step_price(steps.node[a], steps.node[b]);
    };
    // The tree's steps come first, by node: back to vertices.
    std::array<std::int32_t, MAX_CITIES> vertex_of{};
    for (std::int32_t v = 1; v <= between; ++v) vertex_of[steps.node[v]] = v;
    std::array<std::array<bool, MAX_CITIES + 1>, MAX_CITIES + 1> in_tree{};
    for (std::int32_t i = 0; i < between - 1; ++i) {
        const std::int32_t a = vertex_of[relaxed.steps[i].from];
        const std::int32_t b = vertex_of[relaxed.steps[i].to];
        in_tree[a][b] = in_tree[b][a] = true;
    }
    // From each vertex, the dearest step on the tree's path to every other.
    for (std::int32_t from = 1; from <= between; ++from) {
        std::array<Cost, MAX_CITIES + 1> dearest{};
        std::array<bool, MAX_CITIES + 1> reached{};
        std::array<std::int32_t, MAX_CITIES + 1> queue{};
        std::int32_t head = 0;
        std::int32_t tail = 0;
        queue[tail++] = from;
        reached[from] = true;
        dearest[from] = INT64_MIN;
        while (head < tail) {
            const std::int32_t at = queue[head++];
            for (std::int32_t next = 1; next <= between; ++next) {
                if (!in_tree[at][next] || reached[next]) continue;
                reached[next] = true;
                dearest[next] = std::max(dearest[at], edge(at, next));
                queue[tail++] = next;
            }
        }
        for (std::int32_t to = from + 1; to <= between; ++to) {
            if (in_tree[from][to] || !reached[to]) continue;
            if (relaxed.scaled_bound + edge(from, to) - dearest[to] >= scaled_limit) {
                lifting[steps.node[from]] |= std::uint32_t{1} << steps.node[to];
                lifting[steps.node[to]] |= std::uint32_t{1} << steps.node[from];
            }
        }
    }
    return lifting;
}
