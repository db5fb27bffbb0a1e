// The fragment search against brute force: on small problems of every kind,
// and on graphs of few allowed steps, it finds a cycle through a path below
// the limit exactly when the cheapest one lies below it, reports a cost some
// cycle has, and gives up only past its budget.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "problem_kinds.h"
#include "search/fragment_search.h"
#include "search/search_instance.h"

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

// Limits at, just above and well above the cheapest cycle, and below it.
void expect_exact_at_every_limit(const StepMatrix& step, std::int32_t n, const NodeOrder& order, std::int32_t placed,
                                 const std::string& what) {
    const Cost cheapest = cheapest_cycle_after(step, n, order, placed);
    const Cost known = cheapest == NO_CYCLE ? 50 : cheapest;
    for (const Cost limit : {known - 1, known, known + 1, known + 7}) {
        const CompletionResult result = cheaper_completion(step, n, order, placed, limit, INT64_MAX);
        ASSERT_NE(result.outcome, CompletionOutcome::gave_up) << what;
        if (cheapest >= limit) {
            EXPECT_EQ(result.outcome, CompletionOutcome::none_below_limit) << what << ", limit " << limit;
            continue;
        }
        ASSERT_EQ(result.outcome, CompletionOutcome::found) << what << ", limit " << limit;
        EXPECT_GE(result.cost, cheapest) << what << ", limit " << limit;
        EXPECT_LT(result.cost, limit) << what << ", limit " << limit;
    }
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
            expect_exact_at_every_limit(instance.step, n, order, placed,
                                        "n " + std::to_string(n) + ", seed " + std::to_string(seed));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FragmentSearch, EveryKind, testing::ValuesIn(every_problem_kind()),
                         [](const testing::TestParamInfo<ProblemKind>& info) { return std::string(info.param.name); });

// Steps of 0 and 1 where most are forbidden: many graphs hold no cycle at
// all, and many paths none that every fragment can close into.
TEST(FragmentSearch, FindsACheaperCycleExactlyWhenOneExistsAmongFewSteps) {
    std::mt19937 random(11);
    for (std::int32_t n = 3; n <= 9; ++n) {
        for (std::int32_t draw = 0; draw < 60; ++draw) {
            const double allowed = 0.25 + 0.1 * (draw % 6);
            std::bernoulli_distribution keeps(allowed);
            std::uniform_int_distribution<Cost> weight(0, draw % 2 == 0 ? 1 : 3);
            StepMatrix step{};
            for (std::int32_t from = 0; from < n; ++from) {
                for (std::int32_t to = 0; to < n; ++to) step[from][to] = from != to && keeps(random) ? weight(random) : NO_STEP;
            }
            NodeOrder order{};
            const std::int32_t placed = shuffle_path(n, random, order);
            expect_exact_at_every_limit(step, n, order, placed, "n " + std::to_string(n) + ", draw " + std::to_string(draw));
        }
    }
}

// A path that already holds every node: only its closing step is left.
TEST(FragmentSearch, AWholePathClosesByItsLastStep) {
    StepMatrix step{};
    for (auto& row : step) row.fill(2);
    step[3][0] = NO_STEP;
    NodeOrder order{};
    for (std::int32_t node = 0; node < MAX_CITIES; ++node) order[node] = node;
    const CompletionResult open = cheaper_completion(step, 4, order, 3, 9, INT64_MAX);
    EXPECT_EQ(open.outcome, CompletionOutcome::none_below_limit);
    std::swap(order[2], order[3]);
    const CompletionResult closed = cheaper_completion(step, 4, order, 3, 9, INT64_MAX);
    ASSERT_EQ(closed.outcome, CompletionOutcome::found);
    EXPECT_EQ(closed.cost, 8);
    EXPECT_EQ(cheaper_completion(step, 4, order, 3, 8, INT64_MAX).outcome, CompletionOutcome::none_below_limit);
}

// Within a budget short of what it needs it gives up, having opened one
// state past it; from that budget on it answers as without one.
TEST(FragmentSearch, GivesUpOnlyPastItsBudget) {
    std::mt19937 random(5);
    std::int32_t searched = 0;
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
        set_problem_of_kind(random_weight_kinds().front(), 9, seed);
        Tour tour{};
        for (City city = 0; city < MAX_CITIES; ++city) tour[city] = city;
        const SearchInstance instance = make_search_task(tour, 0).instance;
        NodeOrder order{};
        const std::int32_t placed = shuffle_path(9, random, order) / 2;
        const Cost limit = cheapest_cycle_after(instance.step, 9, order, placed) + (seed % 2);
        const CompletionResult full = cheaper_completion(instance.step, 9, order, placed, limit, INT64_MAX);
        if (full.branches < 3) continue;
        ++searched;
        const CompletionResult short_of = cheaper_completion(instance.step, 9, order, placed, limit, full.branches - 2);
        EXPECT_EQ(short_of.outcome, CompletionOutcome::gave_up) << "seed " << seed;
        EXPECT_EQ(short_of.branches, full.branches - 1) << "seed " << seed;
        const CompletionResult enough = cheaper_completion(instance.step, 9, order, placed, limit, full.branches);
        EXPECT_EQ(enough.outcome, full.outcome) << "seed " << seed;
        EXPECT_EQ(enough.branches, full.branches) << "seed " << seed;
    }
    EXPECT_GT(searched, 5);
}

}  // namespace
