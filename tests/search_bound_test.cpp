// The lower bounds of the fast search against brute force: on small
// problems of every kind, the random weights and the hard kinds, no bound may
// pass the cheapest completion of a path, whatever the multipliers, with
// combs priced or without.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cheapest_completion.h"
#include "problem_kinds.h"
#include "random_comb.h"
#include "search/path_bound.h"
#include "search/search_instance.h"

namespace {

Tour shuffled_tour(std::int32_t n, std::mt19937& random) {
    Tour tour{};
    for (City city = 0; city < MAX_CITIES; ++city) tour[city] = city;
    std::shuffle(tour.begin() + 1, tour.begin() + n, random);
    return tour;
}

// The whole cycle (from node 0 back to it) or a path from a node after a
// prefix, through a random part of the rest.
OpenPath random_path(std::int32_t node_count, std::mt19937& random) {
    OpenPath path;
    std::vector<std::int32_t> others;
    for (std::int32_t node = 1; node < node_count; ++node) others.push_back(node);
    std::shuffle(others.begin(), others.end(), random);
    const bool whole_cycle = std::uniform_int_distribution<std::int32_t>(0, 3)(random) == 0;
    path.start = whole_cycle ? 0 : others.back();
    if (!whole_cycle) others.pop_back();
    const auto kept = whole_cycle ? others.size()
                                  : std::uniform_int_distribution<std::size_t>(0, others.size())(random);
    for (std::size_t i = 0; i < kept; ++i) path.through[path.through_count++] = others[i];
    return path;
}

// Random combs over the instance's nodes, and how often the steps before the
// path (node 0, the nodes the path leaves out in a random order, its start)
// cross each: the bound may count those as fixed.
void add_random_combs(std::int32_t node_count, std::mt19937& random, CombSet& combs, OpenPath& path) {
    combs = {};
    for (std::int32_t draw = 0; draw < 20 && combs.count < 2; ++draw) {
        Comb comb;
        if (random_comb(node_count, random, comb)) combs.add(comb, node_count);
    }
    std::vector<bool> on_path(static_cast<std::size_t>(node_count), false);
    on_path[0] = on_path[static_cast<std::size_t>(path.start)] = true;
    for (std::int32_t i = 0; i < path.through_count; ++i) on_path[static_cast<std::size_t>(path.through[i])] = true;
    std::vector<std::int32_t> before = {0};
    for (std::int32_t node = 1; node < node_count; ++node) {
        if (!on_path[static_cast<std::size_t>(node)]) before.push_back(node);
    }
    std::shuffle(before.begin() + 1, before.end(), random);
    if (path.start != 0) before.push_back(path.start);
    path.combs = &combs;
    path.fixed_crossings = {};
    for (std::size_t i = 0; i + 1 < before.size(); ++i) {
        for (std::int32_t j = 0; j < combs.count; ++j) path.fixed_crossings[j] += combs.crossing[j][before[i]][before[i + 1]];
    }
}

class EveryProblemKind : public testing::TestWithParam<ProblemKind> {};

TEST_P(EveryProblemKind, NoBoundPassesTheCheapestCompletion) {
    std::mt19937 random(1234);
    for (std::int32_t n = 3; n <= 9; ++n) {
        for (std::int32_t seed = 0; seed < (n <= 7 ? 10 : 3); ++seed) {
            set_problem_of_kind(GetParam(), n, static_cast<std::uint32_t>(n * 100 + seed));
            const SearchInstance instance = make_search_task(shuffled_tour(n, random), 0).instance;
            for (std::int32_t trial = 0; trial < 6; ++trial) {
                OpenPath path = random_path(instance.node_count, random);
                CombSet combs;
                // Half the trials price combs, where there are nodes for them.
                if (n >= 6 && trial % 2 == 1) add_random_combs(n, random, combs, path);
                const Cost cheapest = cheapest_completion(instance.step, path);
                SCOPED_TRACE(testing::Message() << "n " << n << ", seed " << seed << ", trial " << trial << ", start "
                                                << path.start << ", " << path.through_count << " between, "
                                                << combs.count << " combs");

                for (const Relaxation relaxation : {Relaxation::arborescence, Relaxation::spanning_tree}) {
                    SCOPED_TRACE(relaxation == Relaxation::arborescence ? "arborescence" : "spanning tree");
                    const Multipliers none{};
                    const Cost plain = path_bound(relaxation, instance, path, none);
                    EXPECT_LE(plain, cheapest);

                    Multipliers any{};
                    // Combs' multipliers below 0 count as 0.
                    for (Cost& m : any) m = std::uniform_int_distribution<Cost>(-4000, 4000)(random) * BOUND_SCALE / 7;
                    EXPECT_LE(path_bound(relaxation, instance, path, any), cheapest);

                    // Aimed above the answer, the steps push as far as they can.
                    Multipliers raised{};
                    const Cost bound = raise_path_bound(relaxation, instance, path, raised, cheapest + 10, {60, 2.0, 10});
                    EXPECT_LE(bound, cheapest);
                    EXPECT_GE(bound, plain);
                    EXPECT_EQ(bound, path_bound(relaxation, instance, path, raised));

                    // Short of a checkpoint the steps stop there, as if they
                    // had been no more; a checkpoint met changes nothing.
                    Multipliers checked{};
                    Multipliers fewer{};
                    EXPECT_EQ(raise_path_bound(relaxation, instance, path, checked, cheapest + 10, {60, 2.0, 10},
                                               NO_STEP, nullptr, {20, bound + 1}),
                              raise_path_bound(relaxation, instance, path, fewer, cheapest + 10, {20, 2.0, 10}));
                    EXPECT_EQ(checked, fewer);
                    // With patience p the steps stop after p rounds in a row
                    // without a better bound, as if there had been no more.
                    for (const std::int32_t patience : {1, 3}) {
                        Multipliers patient{};
                        const Cost patient_bound = raise_path_bound(relaxation, instance, path, patient, cheapest + 10,
                                                                    {60, 2.0, 10, 0.5, patience});
                        std::int32_t without_better = 0;
                        for (std::int32_t rounds = 1; rounds <= 60; ++rounds) {
                            Multipliers fewer_rounds{};
                            Multipliers one_more{};
                            raise_path_bound(relaxation, instance, path, fewer_rounds, cheapest + 10,
                                             {rounds - 1, 2.0, 10});
                            const Cost after = raise_path_bound(relaxation, instance, path, one_more, cheapest + 10,
                                                                {rounds, 2.0, 10});
                            // The best multipliers move only with a better bound.
                            without_better = one_more == fewer_rounds ? without_better + 1 : 0;
                            if (without_better < patience && rounds < 60) continue;
                            EXPECT_EQ(patient_bound, after) << patience << ", " << rounds;
                            EXPECT_EQ(patient, one_more) << patience << ", " << rounds;
                            break;
                        }
                        // Spared within the target, the patience gives up only
                        // below it: where it gave up, and after, the bound
                        // lies at least where it was then.
                        const Cost target = cheapest + 10;
                        for (const bool spared : {false, true}) {
                            Multipliers sparing{};
                            const Cost spared_within = target - patient_bound - (spared ? 0 : 1);
                            const Cost sparing_bound = raise_path_bound(relaxation, instance, path, sparing, target,
                                                                        {60, 2.0, 10, 0.5, patience, spared_within});
                            EXPECT_EQ(sparing_bound, spared ? bound : patient_bound) << patience << ", " << spared;
                            EXPECT_EQ(sparing, spared ? raised : patient) << patience << ", " << spared;
                        }
                    }
                    Multipliers met{};
                    EXPECT_EQ(raise_path_bound(relaxation, instance, path, met, cheapest + 10, {60, 2.0, 10}, NO_STEP,
                                               nullptr, {20, plain}),
                              bound);

                    // Settled by cost scaling, from the multipliers above or
                    // from none, with a slow decay.
                    for (Multipliers settled : {Multipliers{}, any}) {
                        const Cost by_scaling = settle_path_bound(relaxation, instance, path, settled, cheapest + 10,
                                                                  {20, 2.0, 5, 0.85}, {60, 2.0, 10, 0.85});
                        EXPECT_LE(by_scaling, cheapest);
                        EXPECT_EQ(by_scaling, path_bound(relaxation, instance, path, settled));
                    }
                    // Enough at any bound: only the shifted steps move the
                    // multipliers, as if the last schedule were empty.
                    Multipliers stopped{};
                    Multipliers coarse_only{};
                    settle_path_bound(relaxation, instance, path, stopped, cheapest + 10, {20, 2.0, 5, 0.85},
                                      {60, 2.0, 10, 0.85}, -NO_STEP);
                    settle_path_bound(relaxation, instance, path, coarse_only, cheapest + 10, {20, 2.0, 5, 0.85},
                                      {0, 2.0, 10, 0.85});
                    EXPECT_EQ(stopped, coarse_only);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SearchBound, EveryProblemKind, testing::ValuesIn(every_problem_kind()),
                         [](const testing::TestParamInfo<ProblemKind>& info) { return std::string(info.param.name); });

}  // namespace
