// The fragment searches, under assignments (alone, and checked by
// arborescences), arborescences and trees, against brute force: on small
// problems of every kind, and on graphs of few allowed steps, each finds a
// cycle through a path below the limit exactly when the cheapest one lies
// below it, reports a cost some cycle has, whatever the multipliers, and
// gives up only past its budget.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "problem_kinds.h"
#include "search/fragment_search.h"
#include "search/search_instance.h"
#include "search/tree_fragment_search.h"

namespace {

constexpr Cost NO_CYCLE = INT64_MAX;

// The cheapest cycle through order[0], ..., order[placed], then the rest in
// any order, by trying every order; NO_CYCLE where each takes a NO_STEP.
Cost cheapest_cycle_after(const StepMatrix& step, std::int32_t n, const NodeOrder& order, std::int32_t placed) {
    Cost prefix = 0;
    for (std::int32_t i = 0; i < placed; ++i) {
        if (step[order[i]][order[i + 1]] >= NO_STEP) return NO_CYCLE;
        prefix += step[order[i]][order[i + 1]];
    }
    std::vector<std::int32_t> rest(order.begin() + placed + 1, order.begin() + n);
    std::sort(rest.begin(), rest.end());
    Cost cheapest = NO_CYCLE;
    do {
        Cost cost = prefix;
        std::int32_t at = order[placed];
        for (std::size_t i = 0; i <= rest.size() && cost != NO_CYCLE; ++i) {
            const std::int32_t next = i < rest.size() ? rest[i] : 0;
            cost = step[at][next] >= NO_STEP ? NO_CYCLE : cost + step[at][next];
            at = next;
        }
        cheapest = std::min(cheapest, cost);
    } while (std::next_permutation(rest.begin(), rest.end()));
    return cheapest;
}

// Node 0, then the rest shuffled; a random part of it placed.
std::int32_t shuffle_path(std::int32_t n, std::mt19937& random, NodeOrder& order) {
    for (std::int32_t node = 0; node < MAX_CITIES; ++node) order[node] = node;
    std::shuffle(order.begin() + 1, order.begin() + n, random);
    return std::uniform_int_distribution<std::int32_t>(0, n - 2)(random);
}

enum class Bound { assignments, checked_assignments, arborescences, trees };

constexpr std::array<Bound, 4> EVERY_BOUND{Bound::assignments, Bound::checked_assignments, Bound::arborescences,
                                           Bound::trees};

std::string name(Bound bound) {
    switch (bound) {
        case Bound::assignments: return "assignments";
        case Bound::checked_assignments: return "assignments checked by arborescences";
        case Bound::arborescences: return "arborescences";
        case Bound::trees: break;
    }
    return "trees";
}

// Each search, by its bound.
CompletionResult search(Bound bound, const SearchInstance& instance, const NodeOrder& order, std::int32_t placed,
                        Cost limit, const Multipliers& multipliers, std::int64_t budget) {
    switch (bound) {
        case Bound::arborescences:
            return cheaper_completion_by_arborescences(instance, order, placed, limit, multipliers, budget);
        case Bound::trees:
            return cheaper_completion_by_trees(instance, order, placed, limit, multipliers, budget);
        case Bound::checked_assignments: {
            // Every state near the start checked.
            DepthChecks checks(DepthCheckTuning{.states_before_checking = 0, .states_a_check_costs = 0});
            return cheaper_completion(instance.step, instance.node_count, order, placed, limit, budget, nullptr,
                                      nullptr, Wanted::any, &checks, &multipliers);
        }
        case Bound::assignments:
            break;
    }
    return cheaper_completion(instance.step, instance.node_count, order, placed, limit, budget);
}

// Multipliers a Held-Karp search may start from: none, or any, in units of a
// step's 1/BOUND_SCALE; the answer must not depend on them.
Multipliers drawn_multipliers(std::mt19937& random) {
    Multipliers multipliers{};
    if (random() % 3 == 0) return multipliers;
    std::uniform_int_distribution<Cost> multiplier(-4 * BOUND_SCALE, 4 * BOUND_SCALE);
    for (Cost& m : multipliers) m = multiplier(random);
    return multipliers;
}

// Both searches, at limits at, just above and well above the cheapest
// cycle, and below it. The tree's needs a step placed.
void expect_exact_at_every_limit(const SearchInstance& instance, const NodeOrder& order, std::int32_t placed,
                                 std::mt19937& random, const std::string& what) {
    const std::int32_t n = instance.node_count;
    const Cost cheapest = cheapest_cycle_after(instance.step, n, order, placed);
    const Cost known = cheapest == NO_CYCLE ? 50 : cheapest;
    const Multipliers multipliers = drawn_multipliers(random);
    for (const Cost limit : {known - 1, known, known + 1, known + 7}) {
        for (const Bound bound : EVERY_BOUND) {
            if (bound == Bound::trees && placed == 0) continue;
            const CompletionResult result = search(bound, instance, order, placed, limit, multipliers, INT64_MAX);
            const std::string where = what + ", limit " + std::to_string(limit) + ", by " + name(bound);
            ASSERT_NE(result.outcome, CompletionOutcome::gave_up) << where;
            if (cheapest >= limit) {
                EXPECT_EQ(result.outcome, CompletionOutcome::none_below_limit) << where;
                continue;
            }
            ASSERT_EQ(result.outcome, CompletionOutcome::found) << where;
            EXPECT_GE(result.cost, cheapest) << where;
            EXPECT_LT(result.cost, limit) << where;
        }
    }
}

// Steps of 0 and 1, or 0 to 3, where most are forbidden; symmetric between
// every two nodes but node 0, whose steps in are drawn apart, if asked.
SearchInstance few_steps(std::int32_t n, std::int32_t draw, bool symmetric, std::mt19937& random) {
    std::bernoulli_distribution keeps(0.25 + 0.1 * (draw % 6));
    std::uniform_int_distribution<Cost> weight(0, draw % 2 == 0 ? 1 : 3);
    SearchInstance instance;
    instance.node_count = n;
    for (auto& row : instance.step) row.fill(NO_STEP);
    for (std::int32_t from = 0; from < n; ++from) {
        for (std::int32_t to = 0; to < n; ++to) {
            if (from == to || (symmetric && to > 0 && to < from)) continue;
            instance.step[from][to] = keeps(random) ? weight(random) : NO_STEP;
            if (symmetric && from > 0 && to > 0) instance.step[to][from] = instance.step[from][to];
        }
    }
    return instance;
}

class EveryKind : public testing::TestWithParam<ProblemKind> {};

// Reduced steps as the searches get them, from every kind.
TEST_P(EveryKind, FindsACheaperCycleExactlyWhenOneExists) {
    std::mt19937 random(7);
    for (std::int32_t n = 3; n <= 8; ++n) {
        for (std::uint32_t seed = 0; seed < 12; ++seed) {
            set_problem_of_kind(GetParam(), n, 100 * static_cast<std::uint32_t>(n) + seed);
            Tour tour{};
            for (City city = 0; city < MAX_CITIES; ++city) tour[city] = city;
            const SearchInstance instance = make_search_task(tour, 0).instance;
            NodeOrder order{};
            const std::int32_t placed = shuffle_path(n, random, order);
            expect_exact_at_every_limit(instance, order, placed, random,
                                        "n " + std::to_string(n) + ", seed " + std::to_string(seed));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FragmentSearch, EveryKind, testing::ValuesIn(every_problem_kind()),
                         [](const testing::TestParamInfo<ProblemKind>& info) { return std::string(info.param.name); });

// Many such graphs hold no cycle at all, and many paths none that every
// fragment can close into.
TEST(FragmentSearch, FindsACheaperCycleExactlyWhenOneExistsAmongFewSteps) {
    std::mt19937 random(11);
    for (const bool symmetric : {false, true}) {
        for (std::int32_t n = 3; n <= 9; ++n) {
            for (std::int32_t draw = 0; draw < 60; ++draw) {
                const SearchInstance instance = few_steps(n, draw, symmetric, random);
                NodeOrder order{};
                const std::int32_t placed = shuffle_path(n, random, order);
                expect_exact_at_every_limit(instance, order, placed, random,
                                            std::string(symmetric ? "symmetric" : "directed") + ", n " +
                                                std::to_string(n) + ", draw " + std::to_string(draw));
            }
        }
    }
}

// A path that already holds every node: only its closing step is left.
TEST(FragmentSearch, AWholePathClosesByItsLastStep) {
    SearchInstance instance;
    instance.node_count = 4;
    for (auto& row : instance.step) row.fill(2);
    instance.step[3][0] = NO_STEP;
    for (const Bound bound : EVERY_BOUND) {
        NodeOrder order{};
        for (std::int32_t node = 0; node < MAX_CITIES; ++node) order[node] = node;
        const Multipliers none{};
        EXPECT_EQ(search(bound, instance, order, 3, 9, none, INT64_MAX).outcome, CompletionOutcome::none_below_limit)
            << name(bound);
        std::swap(order[2], order[3]);
        const CompletionResult closed = search(bound, instance, order, 3, 9, none, INT64_MAX);
        ASSERT_EQ(closed.outcome, CompletionOutcome::found) << name(bound);
        EXPECT_EQ(closed.cost, 8) << name(bound);
        EXPECT_EQ(search(bound, instance, order, 3, 8, none, INT64_MAX).outcome, CompletionOutcome::none_below_limit)
            << name(bound);
    }
}

// Cities in pairs, free both ways within a pair and 5 between pairs: the
// assignment closes each pair into a cycle of two at no cost, and every
// tour pays to enter each pair, 20 in all. Adding the cycles' ways in, the
// search over assignments rules that out in its first state, and finds the
// tour at the next limit.
TEST(FragmentSearch, OverAssignmentsEachCycleTheyCloseIsPaidToEnter) {
    SearchInstance instance;
    instance.node_count = 8;
    for (std::int32_t from = 0; from < 8; ++from) {
        for (std::int32_t to = 0; to < 8; ++to) {
            instance.step[from][to] = from == to ? NO_STEP : from / 2 == to / 2 ? 0 : 5;
        }
    }
    NodeOrder order{};
    for (std::int32_t node = 0; node < MAX_CITIES; ++node) order[node] = node;
    const CompletionResult none = cheaper_completion(instance.step, 8, order, 0, 20, 1);
    EXPECT_EQ(none.outcome, CompletionOutcome::none_below_limit);
    EXPECT_EQ(none.branches, 1);
    const CompletionResult found = cheaper_completion(instance.step, 8, order, 0, 21, INT64_MAX);
    ASSERT_EQ(found.outcome, CompletionOutcome::found);
    EXPECT_EQ(found.cost, 20);
}

// Within a budget short of what it needs it gives up, having opened one
// state past it; from that budget on it answers as without one.
TEST(FragmentSearch, GivesUpOnlyPastItsBudget) {
    for (const Bound bound : EVERY_BOUND) {
        std::mt19937 random(5);
        std::int32_t searched = 0;
        for (std::uint32_t seed = 0; seed < 40; ++seed) {
            set_problem_of_kind(random_weight_kinds().front(), 9, seed);
            Tour tour{};
            for (City city = 0; city < MAX_CITIES; ++city) tour[city] = city;
            const SearchInstance instance = make_search_task(tour, 0).instance;
            NodeOrder order{};
            const std::int32_t placed = std::max(1, shuffle_path(9, random, order) / 2);
            const Cost limit = cheapest_cycle_after(instance.step, 9, order, placed) + (seed % 2);
            const Multipliers none{};
            const CompletionResult full = search(bound, instance, order, placed, limit, none, INT64_MAX);
            if (full.branches < 3) continue;
            ++searched;
            const std::string what = "seed " + std::to_string(seed) + ", by " + name(bound);
            const CompletionResult short_of = search(bound, instance, order, placed, limit, none, full.branches - 2);
            EXPECT_EQ(short_of.outcome, CompletionOutcome::gave_up) << what;
            EXPECT_EQ(short_of.branches, full.branches - 1) << what;
            const CompletionResult enough = search(bound, instance, order, placed, limit, none, full.branches);
            EXPECT_EQ(enough.outcome, full.outcome) << what;
            EXPECT_EQ(enough.branches, full.branches) << what;
        }
        EXPECT_GT(searched, 5) << name(bound);
    }
}

// Taken up where it stopped, a few states at a time, a search ends as it
// does in one go, with the same cycle's cost, in as many states and one
// more for each time it stopped: the one it stopped at, opened again. The
// states on the way down to it are not counted again. Checked by
// arborescences where checks judge them worth it, it answers as exactly,
// though the states it checks change as it goes: a state on the way down
// is checked again where it was, or its choices would not be those the
// place names.
TEST(FragmentSearch, TakenUpWhereItStoppedItAnswersAsInOneGo) {
    std::mt19937 random(17);
    std::int32_t taken_up = 0;
    std::int32_t found = 0;
    // Checks judged never worth it, and made every other time all the
    // same: which states take one changes as the searches go.
    DepthChecks checks(DepthCheckTuning{.states_before_checking = 0,
                                        .states_a_check_costs = INT64_MAX / 4,
                                        .checks_before_judging = 0,
                                        .check_again_every = 2});
    for (const Bound bound : {Bound::assignments, Bound::checked_assignments, Bound::trees}) {
        for (std::int32_t draw = 0; draw < 80; ++draw) {
            // Few steps, directed; under trees, and checked by
            // arborescences, weights of every random kind, where the trees
            // leave many edges open and the arborescences close many steps
            // the assignments leave: there a state checked on the way down
            // where it was not, or not where it was, loses cycles.
            std::int32_t n = 10 + draw % 5;
            SearchInstance instance;
            NodeOrder order{};
            std::int32_t placed = 0;
            Cost limit = 0;
            if (bound == Bound::assignments) {
                instance = few_steps(n, draw, false, random);
                placed = std::max(1, shuffle_path(n, random, order) / 3);
                // Near the cheapest cycle's cost, above or below it.
                limit = n / (draw % 2 == 0 ? 3 : 1) + draw % 3;
            } else {
                n = 10;
                const std::vector<ProblemKind>& kinds = random_weight_kinds();
                set_problem_of_kind(kinds[static_cast<std::size_t>(draw) % kinds.size()], n,
                                    static_cast<std::uint32_t>(draw));
                Tour tour{};
                for (City city = 0; city < MAX_CITIES; ++city) tour[city] = city;
                instance = make_search_task(tour, 0).instance;
                placed = 1 + draw % 2;
                shuffle_path(n, random, order);
                limit = cheapest_cycle_after(instance.step, n, order, placed) + draw % 3;
            }
            const Multipliers none{};
            const auto search_from = [&](std::int64_t budget, SearchPlace* place) {
                if (bound == Bound::trees) {
                    return cheaper_completion_by_trees(instance, order, placed, limit, none, budget, place);
                }
                return bound == Bound::checked_assignments
                           ? cheaper_completion(instance.step, n, order, placed, limit, budget, place, nullptr,
                                                Wanted::any, &checks, &none)
                           : cheaper_completion(instance.step, n, order, placed, limit, budget, place);
            };
            const CompletionResult whole = bound == Bound::checked_assignments
                                               ? cheaper_completion(instance.step, n, order, placed, limit, INT64_MAX)
                                               : search_from(INT64_MAX, nullptr);
            const std::string what = name(bound) + ", draw " + std::to_string(draw);
            SearchPlace place;
            CompletionResult part;
            std::int64_t states = 0;
            std::int32_t times = 0;
            do {
                part = search_from(1 + draw % 4, &place);
                states += part.branches;
                ++times;
            } while (part.outcome == CompletionOutcome::gave_up && times < 100000);
            taken_up += times > 1;
            found += whole.outcome == CompletionOutcome::found;
            EXPECT_EQ(part.outcome, whole.outcome) << what;
            EXPECT_EQ(place.depth, 0) << what;
            if (bound == Bound::checked_assignments) {
                // Its checks cut, and change which node is narrowest: it
                // may meet another cycle first.
                if (part.outcome == CompletionOutcome::found) {
                    const CompletionResult cheapest = cheaper_completion(instance.step, n, order, placed, limit,
                                                                         INT64_MAX, nullptr, nullptr, Wanted::cheapest);
                    EXPECT_GE(part.cost, cheapest.cost) << what;
                    EXPECT_LT(part.cost, limit) << what;
                }
                continue;
            }
            EXPECT_EQ(part.cost, whole.cost) << what;
            EXPECT_EQ(states, whole.branches + times - 1) << what;
        }
    }
    EXPECT_GT(taken_up, 60);
    EXPECT_GT(found, 30);
    EXPECT_LT(found, 210);
}

// Searches over one matrix that share what they exhausted answer as each
// would alone: from paths of every length, in any order, at limits that
// rise as well as fall, with budgets that run out among them.
TEST(FragmentSearch, SharingWhatOthersExhaustedItAnswersAsAlone) {
    std::mt19937 random(23);
    std::int32_t passed_by = 0;
    for (std::int32_t draw = 0; draw < 120; ++draw) {
        const std::int32_t n = 6 + draw % 4;
        const SearchInstance instance = few_steps(n, draw, false, random);
        ExhaustedFragments exhausted;
        for (std::int32_t search = 0; search < 16; ++search) {
            NodeOrder order{};
            const std::int32_t placed = shuffle_path(n, random, order);
            const Cost cheapest = cheapest_cycle_after(instance.step, n, order, placed);
            const Cost known = cheapest == NO_CYCLE ? n : cheapest;
            const Cost limit = known - 1 + static_cast<Cost>(random() % 4);
            const std::int64_t budget = search % 4 == 3 ? 1 + draw % 3 : INT64_MAX;
            const CompletionResult alone =
                cheaper_completion(instance.step, n, order, placed, limit, INT64_MAX);
            const CompletionResult shared =
                cheaper_completion(instance.step, n, order, placed, limit, budget, nullptr, &exhausted);
            const std::string what = "draw " + std::to_string(draw) + ", search " + std::to_string(search) +
                                     ", limit " + std::to_string(limit);
            passed_by += shared.branches < alone.branches;
            if (shared.outcome == CompletionOutcome::gave_up) {
                EXPECT_NE(budget, INT64_MAX) << what;
                continue;
            }
            ASSERT_EQ(shared.outcome, cheapest < limit ? CompletionOutcome::found : CompletionOutcome::none_below_limit)
                << what;
            if (shared.outcome == CompletionOutcome::found) {
                EXPECT_GE(shared.cost, cheapest) << what;
                EXPECT_LT(shared.cost, limit) << what;
            }
        }
    }
    EXPECT_GT(passed_by, 40);
}

// Asked for the cheapest, each search over assignments or trees lowers its
// limit at every cycle it meets: in one go it ends at the cheapest cycle
// below the limit; stopped short, it reports a cycle it met, not shown the
// cheapest, and leaves no place to take up, its choices above the lowered
// limit being no longer its own.
TEST(FragmentSearch, AskedForTheCheapestItEndsAtIt) {
    std::mt19937 random(29);
    std::int32_t found = 0;
    std::int32_t stopped_after_one = 0;
    const std::vector<ProblemKind>& kinds = random_weight_kinds();
    for (const Bound bound : {Bound::assignments, Bound::trees}) {
        for (std::int32_t draw = 0; draw < 120; ++draw) {
            const std::int32_t n = 7 + draw % 3;
            SearchInstance instance;
            if (draw % 2 == 0) {
                instance = few_steps(n, draw, bound == Bound::trees, random);
            } else {
                set_problem_of_kind(kinds[static_cast<std::size_t>(draw) % kinds.size()], n,
                                    static_cast<std::uint32_t>(draw));
                Tour tour{};
                for (City city = 0; city < MAX_CITIES; ++city) tour[city] = city;
                instance = make_search_task(tour, 0).instance;
            }
            NodeOrder order{};
            const std::int32_t placed = std::max(1, shuffle_path(n, random, order) / 2);
            const Cost cheapest = cheapest_cycle_after(instance.step, n, order, placed);
            const Cost known = cheapest == NO_CYCLE ? n : cheapest;
            // Above the cheapest, so that the search meets dearer cycles first.
            const Cost limit = known + 1 + known / 4 + static_cast<Cost>(random() % 4);
            const std::string what = name(bound) + ", draw " + std::to_string(draw);
            const Multipliers none{};
            const auto search_within = [&](std::int64_t budget, SearchPlace* place) {
                return bound == Bound::trees ? cheaper_completion_by_trees(instance, order, placed, limit, none,
                                                                           budget, place, Wanted::cheapest)
                                             : cheaper_completion(instance.step, n, order, placed, limit, budget,
                                                                  place, nullptr, Wanted::cheapest);
            };
            SearchPlace place;
            const CompletionResult whole = search_within(INT64_MAX, &place);
            ASSERT_NE(whole.outcome, CompletionOutcome::gave_up) << what;
            if (cheapest >= limit) {
                EXPECT_EQ(whole.outcome, CompletionOutcome::none_below_limit) << what;
                continue;
            }
            ++found;
            ASSERT_EQ(whole.outcome, CompletionOutcome::found) << what;
            EXPECT_TRUE(whole.cheapest) << what;
            EXPECT_EQ(whole.cost, cheapest) << what;
            if (whole.branches < 4) continue;
            const CompletionResult part = search_within(whole.branches / 2, &place);
            if (part.outcome != CompletionOutcome::found) continue;
            EXPECT_FALSE(part.cheapest) << what;
            EXPECT_GE(part.cost, cheapest) << what;
            EXPECT_LT(part.cost, limit) << what;
            EXPECT_EQ(place.depth, 0) << what;
            ++stopped_after_one;
        }
    }
    EXPECT_GT(found, 60);
    EXPECT_GT(stopped_after_one, 10);
}

}  // namespace
