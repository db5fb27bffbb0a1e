// Comb inequalities against brute force: every cycle crosses a comb's
// boundaries at least 3k + 1 times, and steps lowered by priced combs, with
// the credit added back, never bound a path above its cheapest completion.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "problem_kinds.h"
#include "random_comb.h"
#include "search/comb_cuts.h"
#include "search/combs.h"
#include "search/path_bound.h"
#include "search/search_instance.h"

namespace {

NodeBits bits(std::initializer_list<std::int32_t> nodes) {
    NodeBits set = 0;
    for (const std::int32_t node : nodes) set |= NodeBits{1} << node;
    return set;
}

Comb comb_of(NodeBits handle, std::initializer_list<NodeBits> teeth) {
    Comb comb;
    comb.handle = handle;
    for (const NodeBits tooth : teeth) comb.teeth[comb.tooth_count++] = tooth;
    return comb;
}

// The fewest crossings of any cycle through nodes 0 .. n-1.
std::int32_t fewest_crossings(const Comb& comb, std::int32_t n) {
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::int32_t fewest = INT32_MAX;
    do {
        std::int32_t count = 0;
        for (std::size_t i = 0; i < order.size(); ++i) count += crossings(comb, order[i], order[(i + 1) % order.size()]);
        fewest = std::min(fewest, count);
    } while (std::next_permutation(order.begin() + 1, order.end()));
    return fewest;
}

TEST(CombCuts, EveryCycleCrossesACombAtLeastThreeTimesItsTeethPlusOne) {
    // Three teeth of two nodes each over six nodes: a cycle can cross exactly
    // ten times, so a bound one higher would cut a tour.
    const Comb blossom = comb_of(bits({0, 1, 2}), {bits({0, 3}), bits({1, 4}), bits({2, 5})});
    ASSERT_TRUE(is_comb(blossom, 6));
    EXPECT_EQ(least_crossings(blossom), 10);
    EXPECT_EQ(fewest_crossings(blossom, 6), 10);

    std::mt19937 random(77);
    std::int32_t tried = 0;
    for (std::int32_t draw = 0; draw < 400 && tried < 60; ++draw) {
        const std::int32_t n = std::uniform_int_distribution<std::int32_t>(6, 9)(random);
        Comb comb;
        if (!random_comb(n, random, comb)) continue;
        ++tried;
        EXPECT_GE(fewest_crossings(comb, n), least_crossings(comb)) << "draw " << draw << ", n " << n;
    }
    EXPECT_GE(tried, 30);
}

TEST(CombCuts, WhatIsNotACombIsRefused) {
    const NodeBits handle = bits({0, 1, 2, 3});
    struct Case {
        const char* what;
        Comb comb;
    };
    const Case cases[] = {
        {"two teeth", comb_of(handle, {bits({0, 4}), bits({1, 5})})},
        {"four teeth", comb_of(handle, {bits({0, 4}), bits({1, 5}), bits({2, 6}), bits({3, 7})})},
        {"teeth that meet", comb_of(handle, {bits({0, 4}), bits({1, 4}), bits({2, 6})})},
        {"a tooth inside the handle", comb_of(handle, {bits({0, 1}), bits({2, 5}), bits({3, 6})})},
        {"a tooth outside the handle", comb_of(handle, {bits({4, 5}), bits({1, 6}), bits({2, 7})})},
        {"a node past the count", comb_of(handle, {bits({0, 4}), bits({1, 5}), bits({2, 8})})},
    };
    CombSet set;
    for (const Case& c : cases) {
        EXPECT_FALSE(is_comb(c.comb, 8)) << c.what;
        EXPECT_FALSE(set.add(c.comb, 8)) << c.what;
    }
    const Comb comb = comb_of(handle, {bits({0, 4}), bits({1, 5}), bits({2, 6, 7})});
    EXPECT_TRUE(is_comb(comb, 8));
    EXPECT_TRUE(set.add(comb, 8));
    EXPECT_EQ(set.count, 1);
}

// The cheapest cycle through every node, tried in every order.
Cost cheapest_cycle(const StepMatrix& step, std::int32_t n) {
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    Cost cheapest = INT64_MAX;
    do {
        Cost cost = 0;
        for (std::size_t i = 0; i < order.size(); ++i) cost += step[order[i]][order[(i + 1) % order.size()]];
        cheapest = std::min(cheapest, cost);
    } while (std::next_permutation(order.begin() + 1, order.end()));
    return cheapest;
}

// A problem of `kind` as the search sees it, and its cheapest cycle.
struct SmallProblem {
    SearchInstance instance;
    Cost cheapest = 0;
};

SmallProblem small_problem(const ProblemKind& kind, std::int32_t n, std::uint32_t seed) {
    set_problem_of_kind(kind, n, seed);
    Tour tour{};
    std::iota(tour.begin(), tour.end(), City{0});
    SmallProblem problem;
    problem.instance = make_search_task(tour, 0).instance;
    problem.cheapest = cheapest_cycle(problem.instance.step, n);
    return problem;
}

OpenPath whole_cycle(std::int32_t n) {
    OpenPath path;
    for (std::int32_t node = 1; node < n; ++node) path.through[path.through_count++] = node;
    return path;
}

// The pricing's combs are combs, and every bound that prices them, from the
// multipliers the pricing gives or from none, stays at or below the
// cheapest cycle.
TEST(CombCuts, FoundCombsAreCombsAndTheirBoundsHold) {
    std::vector<ProblemKind> kinds = random_weight_kinds();
    kinds.insert(kinds.end(), hard_problem_kinds().begin(), hard_problem_kinds().end());
    std::int32_t found = 0;
    for (const ProblemKind& kind : kinds) {
        for (std::int32_t n = 6; n <= 9; ++n) {
            const auto [instance, cheapest] = small_problem(kind, n, static_cast<std::uint32_t>(n * 31));
            SCOPED_TRACE(testing::Message() << kind.name << ", n " << n);

            for (const Relaxation relaxation : {Relaxation::arborescence, Relaxation::spanning_tree}) {
                OpenPath path = whole_cycle(n);
                Multipliers priced{};
                settle_path_bound(relaxation, instance, path, priced, cheapest + 10, {20, 2.0, 5, 0.85},
                                  {200, 2.0, 10, 0.85});
                // Enough from the start: no comb is looked for.
                Multipliers unmoved = priced;
                CombSet none;
                const Cost start = path_bound(relaxation, instance, path, priced);
                EXPECT_EQ(price_combs(relaxation, instance, path, unmoved, cheapest + 10, start, cheapest + 10, none),
                          start);
                EXPECT_EQ(none.count, 0);
                EXPECT_EQ(unmoved, priced);

                CombSet combs;
                EXPECT_LE(price_combs(relaxation, instance, path, priced, cheapest + 10, NO_STEP, cheapest + 10, combs),
                          cheapest);
                found += combs.count;
                for (std::int32_t j = 0; j < combs.count; ++j) EXPECT_TRUE(is_comb(combs.comb[j], n));
                path.combs = &combs;
                for (Multipliers start : {priced, Multipliers{}}) {
                    EXPECT_LE(raise_path_bound(relaxation, instance, path, start, cheapest + 10, {100, 2.0, 10}), cheapest);
                }
            }
        }
    }
    // Aimed above the answer, the pricing meets combs on some small problems.
    EXPECT_GT(found, 0);
}

// Looking for more combs from where the first pricing left off only raises
// the bound, never past the cheapest cycle; the multipliers it leaves give
// the bound it returns, and every comb it adds is one.
TEST(CombCuts, MoreCombsOnlyRaiseTheBoundAndItHolds) {
    std::int32_t added = 0;
    std::int32_t raised = 0;
    for (const ProblemKind& kind : every_problem_kind()) {
        for (std::int32_t n = 7; n <= 10; ++n) {
            const auto [instance, cheapest] = small_problem(kind, n, static_cast<std::uint32_t>(n * 17 + 3));
            SCOPED_TRACE(testing::Message() << kind.name << ", n " << n);

            for (const Relaxation relaxation : {Relaxation::arborescence, Relaxation::spanning_tree}) {
                OpenPath path = whole_cycle(n);
                Multipliers multipliers{};
                settle_path_bound(relaxation, instance, path, multipliers, cheapest + 10, {20, 2.0, 5, 0.85},
                                  {200, 2.0, 10, 0.85});
                CombSet combs;
                price_combs(relaxation, instance, path, multipliers, cheapest + 10, NO_STEP, cheapest + 10, combs);
                const std::int32_t known = combs.count;
                path.combs = &combs;
                const Cost before = path_bound(relaxation, instance, path, multipliers);
                const Cost after =
                    price_more_combs(relaxation, instance, path, multipliers, before, cheapest + 10, NO_STEP, combs);
                EXPECT_GE(after, before);
                EXPECT_LE(after, cheapest);
                EXPECT_EQ(path_bound(relaxation, instance, path, multipliers), after);
                for (std::int32_t j = 0; j < combs.count; ++j) EXPECT_TRUE(is_comb(combs.comb[j], n));
                added += combs.count - known;
                raised += after > before ? 1 : 0;
                for (Multipliers start : {multipliers, Multipliers{}}) {
                    EXPECT_LE(raise_path_bound(relaxation, instance, path, start, cheapest + 10, {100, 2.0, 10}), cheapest);
                }
            }
        }
    }
    EXPECT_GT(added, 0);
    EXPECT_GT(raised, 0);
}

}  // namespace
