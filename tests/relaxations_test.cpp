// Each relaxation's exact value against a plain model of it, at every scale:
// their sums run in 32 bits where the steps, multipliers and prices leave
// room, and in 64 bits otherwise, and both must give the same bound, right
// up to the point where they change over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "cheapest_completion.h"
#include "random_comb.h"
#include "search/path_bound.h"
#include "search/relaxations.h"
#include "search/search_instance.h"

namespace {

// What the path's combs lower the step between nodes a and b by, and what
// they give back.
Cost comb_price(const OpenPath& path, const Multipliers& multipliers, std::int32_t a, std::int32_t b) {
    Cost price = 0;
    for (std::int32_t j = 0; path.combs != nullptr && j < path.combs->count; ++j) {
        price += std::max<Cost>(0, multipliers[FIRST_COMB_SLOT + j]) * crossings(path.combs->comb[j], a, b);
    }
    return price;
}

Cost comb_credit(const OpenPath& path, const Multipliers& multipliers) {
    Cost credit = 0;
    for (std::int32_t j = 0; path.combs != nullptr && j < path.combs->count; ++j) {
        credit += std::max<Cost>(0, multipliers[FIRST_COMB_SLOT + j]) *
                  (least_crossings(path.combs->comb[j]) - path.fixed_crossings[j]);
    }
    return credit;
}

// How the spanning tree relaxation prices a step as defined: each at its
// cheaper direction between the nodes between the path's ends, lowered by
// its ends' multipliers and its combs' prices; and what the bound takes
// off the steps' sum.
struct TreePrices {
    const SearchInstance& instance;
    const OpenPath& path;
    const Multipliers& multipliers;

    Cost weight(std::int32_t from, std::int32_t to) const {
        return instance.step[from][to] + instance.leave_reduction[from] + instance.enter_reduction[to];
    }
    Cost price(std::int32_t a, std::int32_t b) const { return comb_price(path, multipliers, a, b); }
    Cost leaving_start(std::int32_t node) const {
        return weight(path.start, node) * BOUND_SCALE + multipliers[path.start] + multipliers[node] -
               price(path.start, node);
    }
    // From the start too, where nothing lies between.
    Cost entering_home(std::int32_t node) const {
        return weight(node, 0) * BOUND_SCALE + multipliers[node] + multipliers[HOME_SLOT] - price(node, 0);
    }
    Cost middle(std::int32_t a, std::int32_t b) const {
        return std::min(weight(a, b), weight(b, a)) * BOUND_SCALE + multipliers[a] + multipliers[b] - price(a, b);
    }
    // What the bound adds to the steps' sum.
    Cost besides() const {
        Cost reduction = instance.leave_reduction[path.start] + instance.enter_reduction[0];
        Cost taken_off = multipliers[path.start] + multipliers[HOME_SLOT];
        for (std::int32_t i = 0; i < path.through_count; ++i) {
            reduction += instance.leave_reduction[path.through[i]] + instance.enter_reduction[path.through[i]];
            taken_off += 2 * multipliers[path.through[i]];
        }
        return comb_credit(path, multipliers) - taken_off - reduction * BOUND_SCALE;
    }
};

// The spanning tree relaxation as defined, by plain means: the cheapest
// tree over the nodes between the path's ends, and the cheapest step from
// the start and step into node 0 at two different nodes of it (one node
// where only one lies between). With `first`, the step from the start goes
// to that node.
Cost tree_model(const SearchInstance& instance, const OpenPath& path, const Multipliers& multipliers,
                std::optional<std::int32_t> first = {}) {
    const TreePrices prices{instance, path, multipliers};
    const std::vector<std::int32_t> between(path.through.begin(), path.through.begin() + path.through_count);
    Cost relaxed = 0;
    if (between.empty()) {
        relaxed = prices.entering_home(path.start);
    } else {
        // Prim, growing from the first node, the nearest added each time.
        std::vector<bool> in_tree(between.size(), false);
        in_tree[0] = true;
        for (std::size_t added = 1; added < between.size(); ++added) {
            Cost nearest = INT64_MAX;
            std::size_t nearest_at = 0;
            for (std::size_t i = 0; i < between.size(); ++i) {
                for (std::size_t j = 0; j < between.size(); ++j) {
                    if (in_tree[i] && !in_tree[j] && prices.middle(between[i], between[j]) < nearest) {
                        nearest = prices.middle(between[i], between[j]);
                        nearest_at = j;
                    }
                }
            }
            in_tree[nearest_at] = true;
            relaxed += nearest;
        }
        Cost ends = INT64_MAX;
        for (const std::int32_t leave : between) {
            for (const std::int32_t enter : between) {
                if ((leave == enter && between.size() > 1) || (first && leave != *first)) continue;
                ends = std::min(ends, prices.leaving_start(leave) + prices.entering_home(enter));
            }
        }
        relaxed += ends;
    }
    return relaxed + prices.besides();
}

// What the steps a spanning tree relaxation took cost, priced as defined,
// if they are a tree over the nodes between the path's ends, a step from
// the start into one of those and a step from another into node 0, and
// each node's surplus is its degree less 2; else a cost no bound has.
Cost tree_taken(const SearchInstance& instance, const OpenPath& path, const Multipliers& multipliers,
                const Relaxed& relaxed) {
    const TreePrices prices{instance, path, multipliers};
    const std::int32_t between = path.through_count;
    std::vector<std::int32_t> group(MAX_CITIES);
    for (std::int32_t node = 0; node < MAX_CITIES; ++node) group[static_cast<std::size_t>(node)] = node;
    const auto group_of = [&](std::int32_t node) {
        while (group[static_cast<std::size_t>(node)] != node) node = group[static_cast<std::size_t>(node)];
        return node;
    };
    std::vector<std::int32_t> degree(MAX_CITIES, 0);
    std::int32_t middles = 0;
    std::int32_t leave = -1;
    std::int32_t enter = -1;
    bool well_formed = relaxed.step_count == between + 1;
    Cost cost = prices.besides();
    for (std::int32_t i = 0; i < relaxed.step_count && well_formed; ++i) {
        const NodeStep step = relaxed.steps[i];
        if (step.to == 0) {
            well_formed = enter == -1;
            enter = step.from;
            cost += prices.entering_home(step.from);
        } else if (step.from == path.start) {
            well_formed = leave == -1;
            leave = step.to;
            cost += prices.leaving_start(step.to);
        } else {
            // Joining two parts, never one part to itself.
            well_formed = group_of(step.from) != group_of(step.to);
            group[static_cast<std::size_t>(group_of(step.from))] = group_of(step.to);
            ++middles;
            cost += prices.middle(step.from, step.to);
        }
        ++degree[static_cast<std::size_t>(step.from)];
        ++degree[static_cast<std::size_t>(step.to)];
    }
    if (between == 0) {
        well_formed = well_formed && enter == path.start;
    } else {
        well_formed = well_formed && middles == between - 1 && leave != -1 && enter != -1 &&
                      (leave != enter || between == 1);
    }
    for (std::int32_t v = 1; v <= between && well_formed; ++v) {
        const std::int32_t node = path.through[v - 1];
        well_formed = node != 0 && node != path.start && relaxed.surplus[v] == degree[static_cast<std::size_t>(node)] - 2;
    }
    return well_formed ? cost : INT64_MIN;
}

SearchInstance random_instance(std::int32_t n, std::int32_t weight_bits, std::mt19937& random) {
    city_count = n;
    const Weight widest_weight = (Weight{1} << weight_bits) - 1;
    std::uniform_int_distribution<Weight> any_weight(-widest_weight, widest_weight);
    for (std::int32_t from = 0; from < n; ++from) {
        for (std::int32_t to = 0; to < n; ++to) weights[from][to] = from == to ? 0 : any_weight(random);
    }
    Tour tour{};
    for (City city = 0; city < MAX_CITIES; ++city) tour[city] = city;
    return make_search_task(tour, 0).instance;
}

// From node 0 or another start, through a random part of the rest.
OpenPath random_path(std::int32_t n, bool from_node_0, std::mt19937& random) {
    OpenPath path;
    std::vector<std::int32_t> others;
    for (std::int32_t node = 1; node < n; ++node) others.push_back(node);
    std::shuffle(others.begin(), others.end(), random);
    path.start = from_node_0 ? 0 : others.back();
    if (path.start != 0) others.pop_back();
    const auto kept = std::uniform_int_distribution<std::size_t>(0, others.size())(random);
    for (std::size_t i = 0; i < kept; ++i) path.through[path.through_count++] = others[i];
    return path;
}

// The arborescence relaxation as defined, by plain means, over every way to
// give each of the path's nodes a step in: the cheapest such choice that
// closes no cycle, with the cheapest step into node 0, every step raised
// by the multiplier of the node it leaves and lowered by its combs' prices.
Cost arborescence_model(const SearchInstance& instance, const OpenPath& path, const Multipliers& multipliers) {
    std::vector<std::int32_t> node = {path.start};
    node.insert(node.end(), path.through.begin(), path.through.begin() + path.through_count);
    const auto k = static_cast<std::int32_t>(node.size());
    const auto price = [&](std::int32_t a, std::int32_t b) { return comb_price(path, multipliers, a, b); };
    const Cost credit = comb_credit(path, multipliers);
    if (k == 1) return instance.step[path.start][0] * BOUND_SCALE - price(path.start, 0) + credit;
    const auto step = [&](std::int32_t from, std::int32_t to) {
        return instance.step[node[from]][node[to]] * BOUND_SCALE + multipliers[node[from]] - price(node[from], node[to]);
    };

    Cost cheapest = INT64_MAX;
    std::vector<std::int32_t> parent(static_cast<std::size_t>(k), 0);
    const auto reaches_root = [&](std::int32_t v) {
        for (std::int32_t walked = 0; walked < k; ++walked, v = parent[static_cast<std::size_t>(v)]) {
            if (v == 0) return true;
        }
        return false;
    };
    // Every choice of parents, counted like a number in base k.
    while (true) {
        bool acyclic = true;
        Cost cost = 0;
        for (std::int32_t v = 1; v < k && acyclic; ++v) {
            acyclic = parent[static_cast<std::size_t>(v)] != v && reaches_root(v);
            cost += step(parent[static_cast<std::size_t>(v)], v);
        }
        if (acyclic) cheapest = std::min(cheapest, cost);
        std::int32_t digit = 1;
        while (digit < k && ++parent[static_cast<std::size_t>(digit)] == k) parent[static_cast<std::size_t>(digit++)] = 0;
        if (digit == k) break;
    }
    Cost home = INT64_MAX;
    Cost taken_off = 0;
    for (std::int32_t u = 0; u < k; ++u) {
        taken_off += multipliers[node[u]];
        if (u > 0) {
            home = std::min(home, instance.step[node[u]][0] * BOUND_SCALE + multipliers[node[u]] - price(node[u], 0));
        }
    }
    return cheapest + home - taken_off + credit;
}

// What the steps an arborescence relaxation took cost, priced as it prices
// them, if they enter each of the path's nodes but its start once and
// node 0 once; else a cost no bound has.
Cost arborescence_taken(const SearchInstance& instance, const OpenPath& path, const Multipliers& multipliers,
                        const Relaxed& relaxed) {
    std::vector<std::int32_t> entered(MAX_CITIES, 0);
    Cost cost = comb_credit(path, multipliers) - multipliers[path.start];
    for (std::int32_t i = 0; i < path.through_count; ++i) cost -= multipliers[path.through[i]];
    for (std::int32_t i = 0; i < relaxed.step_count; ++i) {
        const NodeStep step = relaxed.steps[i];
        ++entered[static_cast<std::size_t>(step.to)];
        cost += instance.step[step.from][step.to] * BOUND_SCALE + multipliers[step.from] -
                comb_price(path, multipliers, step.from, step.to);
    }
    bool once = entered[0] == 1 && (path.start == 0 || entered[static_cast<std::size_t>(path.start)] == 0);
    for (std::int32_t i = 0; i < path.through_count; ++i) {
        once = once && entered[static_cast<std::size_t>(path.through[i])] == 1;
    }
    return once ? cost : INT64_MIN;
}

// Weights within ±2^weight_bits and multipliers within ±2^multiplier_bits
// (in units of 1/BOUND_SCALE): on either side of where the sums outgrow 32
// bits, and far past it.
TEST(Relaxations, BoundIsTheModelsAtEveryScale) {
    std::mt19937 random(2024);
    for (const std::int32_t weight_bits : {6, 14, 20, 21, 22, 23, 24, 30}) {
        for (const std::int32_t multiplier_bits : {0, 12, 24, 28, 29, 30, 31, 40}) {
            for (std::int32_t trial = 0; trial < 40; ++trial) {
                // The arborescences' model tries up to 6^6 choices.
                const std::int32_t n = std::uniform_int_distribution<std::int32_t>(3, trial % 3 == 0 ? 10 : 7)(random);
                const SearchInstance instance = random_instance(n, weight_bits, random);
                OpenPath path = random_path(n, trial % 4 == 0, random);

                CombSet combs;
                if (n >= 6 && trial % 2 == 1) {
                    for (std::int32_t draw = 0; draw < 20 && combs.count < 2; ++draw) {
                        Comb comb;
                        if (random_comb(n, random, comb)) combs.add(comb, n);
                    }
                    path.combs = &combs;
                    for (std::int32_t j = 0; j < combs.count; ++j) {
                        path.fixed_crossings[j] = std::uniform_int_distribution<std::int32_t>(0, 4)(random);
                    }
                }
                Multipliers multipliers{};
                const Cost widest_multiplier = (Cost{1} << multiplier_bits) - 1;
                std::uniform_int_distribution<Cost> any_multiplier(-widest_multiplier, widest_multiplier);
                for (Cost& multiplier : multipliers) multiplier = any_multiplier(random);

                SCOPED_TRACE(testing::Message() << "weights within 2^" << weight_bits << ", multipliers within 2^"
                                                << multiplier_bits << ", trial " << trial << ", n " << n << ", "
                                                << path.through_count << " between, " << combs.count << " combs");
                const Relaxed tree = relax_to_spanning_tree(spanning_tree_steps(instance, path), path, multipliers);
                EXPECT_EQ(tree.scaled_bound, tree_model(instance, path, multipliers));
                EXPECT_EQ(tree_taken(instance, path, multipliers, tree), tree.scaled_bound);
                EXPECT_EQ(tree.first_steps, path.through_count > 0);
                for (std::int32_t v = 1; tree.first_steps && v <= path.through_count; ++v) {
                    EXPECT_EQ(tree.first_step_bound[v], tree_model(instance, path, multipliers, path.through[v - 1]))
                        << "first step to node " << path.through[v - 1];
                }
                if (n <= 7) {
                    const PathSteps steps = arborescence_steps(instance.step, path);
                    const Relaxed relaxed = relax_to_arborescence(steps, path, multipliers);
                    EXPECT_EQ(relaxed.scaled_bound, arborescence_model(instance, path, multipliers));
                    EXPECT_EQ(arborescence_taken(instance, path, multipliers, relaxed), relaxed.scaled_bound);
                }
            }
        }
    }
}

// The search forbids steps as it goes (NO_STEP): into node 0, and steps no
// tour below the limit can take. The relaxation may count them cheaper
// than they are, never dearer: its bound stays at or below every
// completion's, and at or above the bound with them allowed.
TEST(Relaxations, TreeStepsForbiddenRaiseTheBoundButNeverPastACompletion) {
    std::mt19937 random(77);
    for (const std::int32_t weight_bits : {6, 16, 22}) {
        for (std::int32_t trial = 0; trial < 300; ++trial) {
            const std::int32_t n = std::uniform_int_distribution<std::int32_t>(3, 8)(random);
            const SearchInstance allowed = random_instance(n, weight_bits, random);
            SearchInstance forbidding = allowed;
            std::uniform_int_distribution<std::int32_t> one_in_four(0, 3);
            for (std::int32_t from = 0; from < n; ++from) {
                for (std::int32_t to = from + 1; to < n; ++to) {
                    if (one_in_four(random) != 0) continue;
                    // Into node 0 alone, or both ways.
                    if (from == 0) {
                        forbidding.step[to][0] = NO_STEP;
                    } else {
                        forbidding.step[from][to] = forbidding.step[to][from] = NO_STEP;
                    }
                }
            }
            const OpenPath path = random_path(n, trial % 4 == 0, random);
            Multipliers multipliers{};
            std::uniform_int_distribution<Cost> any_multiplier(-(Cost{1} << 12), Cost{1} << 12);
            for (Cost& multiplier : multipliers) multiplier = any_multiplier(random);
            SCOPED_TRACE(testing::Message() << "weights within 2^" << weight_bits << ", trial " << trial);

            const auto bound = [&](const SearchInstance& instance) {
                return relax_to_spanning_tree(spanning_tree_steps(instance, path), path, multipliers).scaled_bound;
            };
            EXPECT_LE(bound(forbidding), cheapest_completion(forbidding.step, path) * BOUND_SCALE);
            EXPECT_GE(bound(forbidding), bound(allowed));
        }
    }
}

// Each step dropped for a limit is one no completion below the limit takes;
// and some are dropped, by either relaxation.
TEST(Relaxations, StepsDroppedLeaveNoCompletionBelowTheLimit) {
    for (const Relaxation relaxation : {Relaxation::arborescence, Relaxation::spanning_tree}) {
        SCOPED_TRACE(relaxation == Relaxation::arborescence ? "arborescence" : "spanning tree");
        std::mt19937 random(5);
        std::int32_t dropped = 0;
        for (std::int32_t trial = 0; trial < 400; ++trial) {
            const std::int32_t n = std::uniform_int_distribution<std::int32_t>(5, 8)(random);
            const SearchInstance instance = random_instance(n, trial % 2 == 0 ? 6 : 20, random);
            const OpenPath path = random_path(n, trial % 4 == 0, random);
            const Cost cheapest = cheapest_completion(instance.step, path);
            const Cost limit = cheapest + std::uniform_int_distribution<Cost>(0, 3)(random);
            // Without multipliers a tree is often a path, and its bound exact.
            Multipliers multipliers{};
            if (trial % 3 != 0) raise_path_bound(relaxation, instance, path, multipliers, limit, {100, 2.0, 10});
            const NodePairs lifting = steps_no_path_below(relaxation, instance, path, multipliers, limit);
            for (std::int32_t from = 0; from < n; ++from) {
                for (std::int32_t to = 0; to < n; ++to) {
                    if ((lifting[from] >> to & 1) == 0) continue;
                    ++dropped;
                    EXPECT_GE(cheapest_completion(instance.step, path, NodeStep{from, to}), limit)
                        << "trial " << trial << ", step " << from << " to " << to;
                }
            }
        }
        EXPECT_GT(dropped, 0);
    }
}

// A multiplier's move rounds as std::llround does: halves away from 0, on
// both sides of 32 bits.
TEST(Relaxations, MovesRoundAsLlround) {
    for (const double move : {0.0, -0.0, 0.49, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 7.499, -7.501, 2147483646.5,
                              2147483647.49, 2147483647.5, -2147483647.5, -2147483648.49, -2147483648.5, 1e12 + 0.5,
                              -1e12 - 0.5, 3.5e14}) {
        EXPECT_EQ(rounded_move(move), std::llround(move)) << "move " << move;
    }
    std::mt19937_64 random(3);
    for (std::int32_t trial = 0; trial < 10000; ++trial) {
        const double scale = std::ldexp(1.0, std::uniform_int_distribution<std::int32_t>(0, 46)(random));
        const double move = std::uniform_real_distribution<double>(-scale, scale)(random);
        EXPECT_EQ(rounded_move(move), std::llround(move)) << "move " << move;
    }
}

// The bound kept for each first step holds for every completion that takes
// it, and is at least the path's; by trees it often says more.
TEST(Relaxations, FirstStepBoundsLeaveNoCompletionBelowThem) {
    for (const Relaxation relaxation : {Relaxation::arborescence, Relaxation::spanning_tree}) {
        SCOPED_TRACE(relaxation == Relaxation::arborescence ? "arborescence" : "spanning tree");
        std::mt19937 random(11);
        std::int32_t above_the_bound = 0;
        for (std::int32_t trial = 0; trial < 400; ++trial) {
            const std::int32_t n = std::uniform_int_distribution<std::int32_t>(3, 8)(random);
            const SearchInstance instance = random_instance(n, trial % 2 == 0 ? 6 : 24, random);
            const OpenPath path = random_path(n, trial % 4 == 0, random);
            const Cost limit =
                cheapest_completion(instance.step, path) + std::uniform_int_distribution<Cost>(0, 3)(random);
            Multipliers multipliers{};
            FirstStepBounds first_steps{};
            const Cost bound = raise_path_bound_by_first_steps(relaxation, instance, path, multipliers, limit,
                                                               {trial % 5 == 0 ? 0 : 20, 2.0, 10}, first_steps);
            for (std::int32_t i = 0; i < path.through_count; ++i) {
                const std::int32_t first = path.through[i];
                SCOPED_TRACE(testing::Message() << "trial " << trial << ", first step to node " << first);
                EXPECT_LE(first_steps[first], cheapest_completion(instance.step, path, NodeStep{path.start, first}));
                EXPECT_GE(first_steps[first], bound);
                if (first_steps[first] > bound) ++above_the_bound;
            }
        }
        if (relaxation == Relaxation::spanning_tree) {
            EXPECT_GT(above_the_bound, 0);
        }
    }
}

}  // namespace
