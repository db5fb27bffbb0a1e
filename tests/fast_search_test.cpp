// The fast tour search and each of its exact parts against the exhaustive
// search: the same cost and the same tour, on random problems drawn to meet
// ties, the ceiling from both sides, zero, negative and extreme weights.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "problem_kinds.h"
#include "search/branch_and_bound_search.h"
#include "search/exhaustive_search.h"
#include "search/held_karp_search.h"
#include "search/search_instance.h"
#include "search/table_means.h"
#include "search/tour_heuristic.h"
#include "search/tour_search.h"

namespace {

constexpr Weight LOWEST = std::numeric_limits<Weight>::min();

void set_problem(std::int32_t n, const ProblemKind& kind, std::uint32_t seed) { set_problem_of_kind(kind, n, seed); }

Tour natural_tour() {
    Tour tour{};
    for (City city = 0; city < MAX_CITIES; ++city) tour[city] = city;
    return tour;
}

Tour shuffled_tour(std::uint32_t seed) {
    Tour tour = natural_tour();
    std::mt19937 random(seed);
    std::shuffle(tour.begin() + 1, tour.begin() + city_count, random);
    return tour;
}

struct Answer {
    Cost cost;
    Tour tour;
    bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.cost << " [";
    for (std::int32_t position = 0; position < city_count; ++position) *out << ' ' << answer.tour[position];
    *out << " ]";
}

Answer exhaustive_answer(Tour tour, std::int32_t last_fixed) {
    const Cost cost = find_best_tour_exhaustive(tour, last_fixed);
    return {cost, tour};
}

// What find_best_tour reports for the result of one exact part.
Answer answer_from(const SearchTask& task, const SearchResult& result, Tour tour, std::int32_t last_fixed) {
    if (result.outcome != SearchOutcome::found) return {COST_CEILING, tour};
    write_tour(task.instance, result.order, tour, last_fixed);
    return {result.cost + task.instance.offset, tour};
}

// The limits a part meets in use: the task's own, and the tightest one a
// heuristic can leave (one above the cheapest cost, found or not).
std::vector<Cost> limits_to_try(const SearchTask& task, const Answer& expected) {
    std::vector<Cost> limits = {task.limit};
    const Cost cheapest = expected.cost - task.instance.offset;
    if (cheapest + 1 < task.limit) limits.push_back(cheapest + 1);
    return limits;
}

// The table's answer to a task from the tour `received`, given to `check`
// with the task at each of the limits to try.
template <typename Check>
void at_every_limit(const SearchTask& task, const Tour& received, const Check& check) {
    const Answer expected = answer_from(task, held_karp_search(task, table_width_for(task.limit), 2), received, 0);
    for (const Cost limit : limits_to_try(task, expected)) {
        SearchTask limited = task;
        limited.limit = limit;
        check(limited, expected);
    }
}

struct Part {
    const char* name;
    // Widths it must fit, if any: HK of a given width takes no wider limit.
    Cost widest_limit;
    std::function<SearchResult(const SearchTask&)> run;
};

const std::vector<Part>& exact_parts() {
    static const std::vector<Part> parts = {
        {"branch_and_bound", NO_STEP,
         [](const SearchTask& task) { return branch_and_bound_search(task, INT64_MAX); }},
        {"held_karp_16_bit", INT16_MAX,
         [](const SearchTask& task) { return held_karp_search(task, TableWidth::bits16, 2); }},
        {"held_karp_32_bit", INT32_MAX,
         [](const SearchTask& task) { return held_karp_search(task, TableWidth::bits32, 2); }},
        {"held_karp_64_bit", NO_STEP,
         [](const SearchTask& task) { return held_karp_search(task, TableWidth::bits64, 3); }},
    };
    return parts;
}

constexpr std::int32_t LARGEST_CHECKED = 11;

// Fewer of the larger problems: the exhaustive search takes (n-1)! steps.
std::int32_t seeds_for(std::int32_t n) { return n <= 8 ? 12 : n <= 10 ? 4 : 1; }

class EveryWeightKind : public testing::TestWithParam<ProblemKind> {};

TEST_P(EveryWeightKind, EachExactPartMatchesTheExhaustiveSearch) {
    std::int32_t checked = 0;
    for (std::int32_t n = 3; n <= LARGEST_CHECKED; ++n) {
        for (std::int32_t seed = 0; seed < seeds_for(n); ++seed) {
            set_problem(n, GetParam(), static_cast<std::uint32_t>(n * 1000 + seed));
            const Tour received = seed % 2 == 0 ? natural_tour() : shuffled_tour(static_cast<std::uint32_t>(seed));
            const Answer expected = exhaustive_answer(received, 0);
            const SearchTask task = make_search_task(received, 0);
            if (task.limit <= 0) {
                // No tour can come in under the ceiling.
                EXPECT_EQ(expected, (Answer{COST_CEILING, received})) << "n " << n << " seed " << seed;
                for (const Part& part : exact_parts()) {
                    EXPECT_EQ(part.run(task).outcome, SearchOutcome::none_below_limit) << part.name;
                }
                continue;
            }
            for (const Part& part : exact_parts()) {
                for (const Cost limit : limits_to_try(task, expected)) {
                    if (limit > part.widest_limit) continue;
                    SearchTask limited = task;
                    limited.limit = limit;
                    const SearchResult result = part.run(limited);
                    EXPECT_EQ(answer_from(limited, result, received, 0), expected)
                        << part.name << ", n " << n << ", seed " << seed << ", limit " << limit;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST_P(EveryWeightKind, TheFastSearchMatchesOnEitherExactPath) {
    for (std::int32_t n = 3; n <= LARGEST_CHECKED; ++n) {
        for (std::int32_t seed = 0; seed < seeds_for(n); ++seed) {
            set_problem(n, GetParam(), static_cast<std::uint32_t>(n * 7919 + seed));
            const Tour received = seed % 3 == 0 ? shuffled_tour(static_cast<std::uint32_t>(seed)) : natural_tour();
            const Answer expected = exhaustive_answer(received, 0);
            // No branches at all sends every problem to the table; a few
            // send it there after a better limit was found. No memory for
            // any table sends it back to branch and bound.
            for (const std::int64_t budget : {std::int64_t{0}, std::int64_t{50}, INT64_MAX}) {
                for (const std::size_t memory : {TABLE_MEMORY_LIMIT, std::size_t{0}}) {
                    Tour tour = received;
                    const Cost cost = find_best_tour_fast(tour, 0, budget, nullptr, memory);
                    EXPECT_EQ((Answer{cost, tour}), expected)
                        << "budget " << budget << ", memory " << memory << ", n " << n << ", seed " << seed;
                }
            }
        }
    }
}

TEST_P(EveryWeightKind, DeeperCallsMatchTheExhaustiveSearch) {
    for (std::int32_t n = 4; n <= LARGEST_CHECKED; ++n) {
        for (std::int32_t last_fixed = 1; last_fixed <= n - 3; ++last_fixed) {
            const auto seed = static_cast<std::uint32_t>(n * 31 + last_fixed);
            set_problem(n, GetParam(), seed);
            const Tour received = shuffled_tour(seed);
            const Answer expected = exhaustive_answer(received, last_fixed);
            for (const std::int64_t budget : {std::int64_t{0}, INT64_MAX}) {
                for (const std::size_t memory : {TABLE_MEMORY_LIMIT, std::size_t{0}}) {
                    Tour tour = received;
                    const Cost cost = find_best_tour_fast(tour, last_fixed, budget, nullptr, memory);
                    EXPECT_EQ((Answer{cost, tour}), expected) << "budget " << budget << ", memory " << memory
                                                              << ", n " << n << ", last_fixed " << last_fixed;
                }
            }
            Tour tour = received;
            const Cost cost = find_best_tour(tour, last_fixed);
            EXPECT_EQ((Answer{cost, tour}), expected) << "n " << n << ", last_fixed " << last_fixed;
        }
    }
}

TEST_P(EveryWeightKind, FindBestTourMatchesAtEverySmallCount) {
    for (std::int32_t n = -1; n <= LARGEST_CHECKED; ++n) {
        for (std::int32_t seed = 0; seed < std::min(seeds_for(n), 3); ++seed) {
            set_problem(std::max(n, 0), GetParam(), static_cast<std::uint32_t>(n + 100 * seed + 17));
            city_count = n;
            Tour tour = natural_tour();
            const Cost cost = find_best_tour(tour, 0);
            EXPECT_EQ((Answer{cost, tour}), exhaustive_answer(natural_tour(), 0)) << "n " << n << ", seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FastSearch, EveryWeightKind, testing::ValuesIn(random_weight_kinds()),
                         [](const testing::TestParamInfo<ProblemKind>& info) { return std::string(info.param.name); });

// Past the exhaustive search's reach the exact parts check each other, at a
// size where the table is filled in several blocks by several threads.
TEST(FastSearch, ExactPartsAgreeOnLargerProblems) {
    for (const ProblemKind& kind : random_weight_kinds()) {
        for (std::int32_t seed = 0; seed < 2; ++seed) {
            set_problem(17, kind, static_cast<std::uint32_t>(seed + 5));
            const Tour received = shuffled_tour(static_cast<std::uint32_t>(seed));
            SearchTask task = make_search_task(received, 0);
            if (task.limit <= 0) continue;
            task.limit = std::min(task.limit, cycle_cost(task.instance, good_cycle(task.instance)) + 1);
            const Answer by_branches = answer_from(task, branch_and_bound_search(task, INT64_MAX), received, 0);
            for (const Part& part : exact_parts()) {
                if (task.limit > part.widest_limit) continue;
                EXPECT_EQ(answer_from(task, part.run(task), received, 0), by_branches)
                    << part.name << ", " << kind.name << ", seed " << seed;
            }
        }
    }
}

// The lowest counts would overflow any arithmetic on the count itself.
TEST(FastSearch, NegativeCountsLeaveTheTourUntouched) {
    for (const std::int32_t n : {-1, -2, -3, LOWEST + 2, LOWEST + 1, LOWEST}) {
        city_count = n;
        Tour untouched;
        untouched.fill(-7);
        Tour tour = untouched;
        EXPECT_EQ(find_best_tour(tour, 0), COST_CEILING) << n;
        EXPECT_EQ(tour, untouched) << n;
    }
}

// The kinds that defeat the assignment bound, past the exhaustive search's
// reach: the fast search as the program calls it, and short of memory,
// against the table alone.
class HardKind : public testing::TestWithParam<ProblemKind> {};

TEST_P(HardKind, TheFastSearchMatchesTheTable) {
    for (const std::int32_t n : {14, 18}) {
        for (std::uint32_t seed = 0; seed < 2; ++seed) {
            set_problem_of_kind(GetParam(), n, seed + 40);
            const Tour received = seed == 0 ? natural_tour() : shuffled_tour(seed);
            SearchTask task = make_search_task(received, 0);
            const Answer expected =
                task.limit <= 0 ? Answer{COST_CEILING, received}
                                : answer_from(task, held_karp_search(task, table_width_for(task.limit), 2), received, 0);
            Tour tour = received;
            const Cost cost = find_best_tour(tour, 0);
            EXPECT_EQ((Answer{cost, tour}), expected) << "n " << n << ", seed " << seed;
        }
    }
}

// Room for a table a few times smaller than the problem's: branch and bound
// goes on past its budget (none here).
TEST_P(HardKind, ShortOfMemoryTheAnswerStaysExact) {
    constexpr std::int32_t n = 15;
    for (std::uint32_t seed = 0; seed < 2; ++seed) {
        set_problem_of_kind(GetParam(), n, seed + 70);
        const Tour received = shuffled_tour(seed);
        const SearchTask task = make_search_task(received, 0);
        const Answer expected =
            task.limit <= 0 ? Answer{COST_CEILING, received}
                            : answer_from(task, branch_and_bound_search(task, INT64_MAX), received, 0);
        SearchReport report;
        Tour tour = received;
        const Cost cost = find_best_tour_fast(tour, 0, 0, &report, held_karp_table_bytes(n - 2, sizeof(Cost)));
        EXPECT_EQ((Answer{cost, tour}), expected) << "seed " << seed;
        // Without a budget for branches, only the table could end sooner.
        if (expected.cost < COST_CEILING) {
            EXPECT_EQ(report.path, SearchPath::past_budget) << "seed " << seed;
        }
    }
}

// Within the exhaustive search's reach: as the program calls it, and with
// no budget and no memory, so that branch and bound goes past its budget.
TEST_P(HardKind, SmallProblemsMatchTheExhaustiveSearch) {
    for (const std::int32_t n : {8, 9, 10}) {
        for (std::uint32_t seed = 0; seed < (n < 10 ? 3U : 1U); ++seed) {
            set_problem_of_kind(GetParam(), n, seed + 500);
            const Tour received = shuffled_tour(seed);
            const Answer expected = exhaustive_answer(received, 0);
            Tour tour = received;
            const Cost cost = find_best_tour(tour, 0);
            EXPECT_EQ((Answer{cost, tour}), expected) << "n " << n << ", seed " << seed;
            tour = received;
            const Cost without_table = find_best_tour_fast(tour, 0, 0, nullptr, 0);
            EXPECT_EQ((Answer{without_table, tour}), expected) << "no table, n " << n << ", seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FastSearch, HardKind, testing::ValuesIn(hard_problem_kinds()),
                         [](const testing::TestParamInfo<ProblemKind>& info) { return std::string(info.param.name); });

// Threads and memory as a system short of them gives them: the table takes
// fewer threads than it asks for, or none, and memory up to a size, or none.
class ScarceThreads final : public ThreadStarter {
public:
    explicit ScarceThreads(std::int32_t allowed) : allowed_(allowed) {}

    std::int32_t run_alongside(std::int32_t helpers, const std::function<void()>& work) override {
        most_asked = std::max(most_asked, helpers);
        const std::int32_t started = std::min(helpers, allowed_);
        std::vector<std::thread> threads;
        for (std::int32_t i = 0; i < started; ++i) threads.emplace_back(work);
        work();
        for (std::thread& thread : threads) thread.join();
        refused += helpers - started;
        return started;
    }

    std::int32_t most_asked = 0;
    std::int32_t refused = 0;

private:
    std::int32_t allowed_;
};

class ScarceMemory final : public TableMemory {
public:
    explicit ScarceMemory(std::size_t most_bytes) : most_bytes_(most_bytes) {}

    void* allocate(std::size_t bytes) override {
        ++asked;
        if (bytes > most_bytes_) return nullptr;
        ++held;
        return standard_table_memory().allocate(bytes);
    }
    void release(void* memory) override {
        if (memory != nullptr) --held;
        standard_table_memory().release(memory);
    }

    std::int32_t asked = 0;
    std::int32_t held = 0;

private:
    std::size_t most_bytes_;
};

// 17 nodes: the table's largest layer holds two blocks, so one helper at
// most has work. Against the search as the program calls it, on every
// third kind: the table's work is the same for all.
TEST(ShortOfThreads, TheTableGoesOnWithFewerOrNone) {
    struct Case {
        std::int32_t threads;
        std::int32_t allowed;
    };
    for (std::size_t k = 0; k < hard_problem_kinds().size(); k += 3) {
        const ProblemKind& kind = hard_problem_kinds()[k];
        set_problem(17, kind, 9);
        const Tour received = shuffled_tour(4);
        SearchTask task = make_search_task(received, 0);
        if (task.limit <= 0) continue;
        Tour by_search = received;
        const Answer expected{find_best_tour(by_search, 0), by_search};
        for (const Case c : {Case{1, 0}, Case{8, 0}, Case{8, 1}, Case{64, 0}, Case{64, 64}}) {
            ScarceThreads starter(c.allowed);
            const SearchResult result =
                held_karp_search(task, table_width_for(task.limit), c.threads, SIZE_MAX, starter);
            EXPECT_EQ(answer_from(task, result, received, 0), expected)
                << kind.name << ", " << c.threads << " threads, " << c.allowed << " allowed";
            EXPECT_LE(starter.most_asked, std::min(c.threads - 1, 1)) << kind.name << ", " << c.threads << " threads";
        }
    }
}

// The whole search, as the program calls it but with the table forced, and
// every thread refused: the answer of the exhaustive search.
TEST(ShortOfThreads, TheSearchGivesTheSameAnswerWithoutAny) {
    for (const ProblemKind& kind : random_weight_kinds()) {
        for (std::uint32_t seed = 0; seed < 3; ++seed) {
            set_problem(10, kind, seed + 300);
            const Tour received = shuffled_tour(seed);
            ScarceThreads none(0);
            Tour tour = received;
            const Cost cost = find_best_tour_fast(tour, 0, 0, nullptr, TABLE_MEMORY_LIMIT, none);
            EXPECT_EQ((Answer{cost, tour}), exhaustive_answer(received, 0)) << kind.name << ", seed " << seed;
        }
    }
}

// Memory refused from some size on: a table that fits answers, otherwise
// branch and bound goes on past its budget; every table is given back.
TEST(ShortOfMemory, RefusedTablesGiveWayToBranchAndBound) {
    constexpr std::int32_t n = 14;
    for (const ProblemKind& kind : hard_problem_kinds()) {
        set_problem(n, kind, 12);
        const Tour received = shuffled_tour(7);
        const SearchTask task = make_search_task(received, 0);
        const Answer expected = task.limit <= 0 ? Answer{COST_CEILING, received}
                                                : answer_from(task, branch_and_bound_search(task, INT64_MAX), received, 0);
        for (const std::size_t most_bytes : {std::size_t{0}, held_karp_table_bytes(n - 2, sizeof(std::uint16_t)),
                                             held_karp_table_bytes(n, sizeof(Cost))}) {
            ScarceMemory memory(most_bytes);
            SearchReport report;
            Tour tour = received;
            const Cost cost =
                find_best_tour_fast(tour, 0, 0, &report, TABLE_MEMORY_LIMIT, standard_thread_starter(), memory);
            EXPECT_EQ((Answer{cost, tour}), expected) << kind.name << ", " << most_bytes << " bytes";
            EXPECT_EQ(memory.held, 0) << kind.name;
            if (expected.cost < COST_CEILING) {
                EXPECT_GT(memory.asked, 0) << kind.name;
                if (most_bytes == 0) {
                    EXPECT_EQ(report.path, SearchPath::past_budget) << kind.name;
                }
            }
        }
    }
}

const ProblemKind& hard_kind(const std::string& name) {
    return *std::find_if(hard_problem_kinds().begin(), hard_problem_kinds().end(),
                         [&](const ProblemKind& kind) { return kind.name == name; });
}

// Where most cities leave, or are entered, at one weight from anywhere, a
// branch that its few steps left open opens thousands below it. Bounded
// again, or searched with those cities in one arrangement, it is cut, and
// branch and bound settles these within its budget, without the table:
// the first four by bounding again, the others only in the arrangement.
TEST(FastSearch, CitiesLeavingOrEnteredAtOneWeightAreSettledWithinTheBudget) {
    struct Case {
        const char* kind;
        std::int32_t n;
        std::uint32_t seed;
    };
    constexpr const char* ROWS = "rows_of_one_weight";
    constexpr const char* COLUMNS = "columns_of_one_weight";
    for (const Case c : {Case{ROWS, 18, 18}, Case{ROWS, 18, 54}, Case{ROWS, 20, 41}, Case{ROWS, 20, 50},
                         Case{ROWS, 18, 50}, Case{ROWS, 20, 13}, Case{ROWS, 20, 37}, Case{ROWS, 22, 44},
                         Case{COLUMNS, 18, 50}, Case{COLUMNS, 20, 41}}) {
        set_problem(c.n, hard_kind(c.kind), c.seed);
        const Tour received = natural_tour();
        SearchTask task = make_search_task(received, 0);
        const Answer expected = answer_from(task, held_karp_search(task, table_width_for(task.limit), 2), received, 0);
        SearchReport report;
        Tour tour = received;
        const Cost cost = find_best_tour_fast(tour, 0, branch_budget(c.n), &report);
        EXPECT_EQ((Answer{cost, tour}), expected) << c.kind << ", n " << c.n << ", seed " << c.seed;
        EXPECT_EQ(report.path, SearchPath::branch_and_bound) << c.kind << ", n " << c.n << ", seed " << c.seed;
    }
}

// Twenty cities, weights mostly 0 and 1, built by a search for the inputs
// that make branch and bound in the order work hardest: the cheapest cost
// is the root's bound, tours of it are many, and the first comes late.
// Every branch before it also lies at the bound, and in the order each is
// exhausted only past hundreds of thousands of paths; searched by
// fragments, most are ruled out in a few tens of states, and each problem
// is settled within a budget of 16384.
const char* const TIES_OF_FEW_CHEAP_STEPS[] = {
    R"(1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 1
1 1 1 0 1 0 1 0 1 2 1 1 1 0 1 0 1 1 0
1 3 1 0 1 2 2 1 1 2 1 1 1 1 1 0 1 0 1
1 2 1 1 1 1 1 0 1 1 1 1 0 1 1 1 0 0 1
2 1 1 1 1 0 1 1 1 1 1 1 0 1 1 2 1 0 1
1 1 0 0 1 2 1 0 2 1 1 1 0 1 1 1 0 0 1
1 1 3 1 1 1 2 0 1 1 1 1 0 1 2 1 0 0 1
1 1 0 0 1 1 0 0 1 1 1 1 1 1 1 1 0 0 1
0 0 0 1 2 0 -1 0 0 1 1 0 1 1 0 1 1 1 0
0 2 0 2 0 0 2 0 2 1 0 0 1 0 0 0 1 -1 1
1 1 0 0 1 1 1 1 0 1 1 1 2 1 2 1 1 0 1
1 1 0 1 1 1 0 3 0 1 1 1 0 1 1 1 0 0 1
1 1 1 1 1 1 0 1 1 1 1 1 0 1 1 1 1 0 1
1 1 3 1 0 1 1 0 2 1 0 1 0 0 1 1 1 3 1
1 2 0 0 1 1 2 0 0 1 0 1 0 1 3 1 0 1 0
1 0 0 0 1 2 1 2 0 1 1 1 1 1 2 0 0 1 1
2 0 2 0 1 2 1 0 2 1 0 2 0 1 0 0 1 1 1
1 0 0 1 1 1 0 1 1 1 1 1 1 0 1 1 1 0 1
1 1 0 1 0 1 2 0 1 1 0 1 0 1 1 1 0 0 1
2 -1 0 1 1 1 1 1 2 2 0 1 4 1 1 1 1 2 0)",
    R"(1 0 1 1 2 1 0 1 2 0 0 2 2 0 0 2 1 1 1
1 0 1 3 1 4 0 1 1 1 0 1 0 1 2 1 1 1 1
1 1 1 1 0 1 0 0 1 1 0 1 1 3 2 1 1 3 1
1 1 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
0 0 2 1 1 2 1 2 1 1 1 1 0 2 0 0 0 0 1
2 1 1 1 2 0 0 -1 0 0 0 1 0 1 0 1 1 0 0
1 1 0 1 1 1 3 0 1 1 1 2 2 2 1 2 1 1 1
1 1 -1 2 1 1 2 0 0 1 0 1 1 1 0 0 0 1 0
2 1 1 4 2 0 0 0 0 1 0 1 0 0 1 0 1 0 0
0 2 1 0 0 0 0 1 1 1 2 0 0 0 2 1 1 1 1
0 0 1 1 0 1 0 1 1 0 1 0 0 0 1 1 0 0 0
1 1 1 1 1 0 1 0 2 1 2 1 1 2 2 1 1 1 0
1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
1 1 0 3 1 0 1 1 3 1 1 0 1 0 1 1 2 1 0
1 -2 0 2 1 1 0 0 1 1 0 -1 0 1 4 0 1 1 1
1 1 1 1 1 0 1 1 1 1 1 1 1 1 1 1 1 1 1
0 1 0 2 2 1 1 0 0 1 1 0 0 1 0 0 2 1 0
1 0 1 0 0 0 1 0 -1 1 1 0 1 1 1 1 3 1 1
1 0 0 1 1 0 1 1 0 1 1 1 1 1 2 1 1 1 2
2 1 1 2 2 0 1 0 1 1 1 0 1 2 0 1 1 2 1)",
    R"(1 1 1 3 0 2 0 1 0 1 3 2 2 2 0 1 1 2 1
1 0 1 2 2 2 0 0 0 1 1 1 2 0 2 1 2 0 1
1 1 1 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1
1 1 1 0 0 1 0 0 0 1 1 1 1 2 2 1 1 1 1
2 0 0 0 -1 2 0 1 0 2 0 0 0 0 1 0 1 5 0
1 1 2 0 1 1 2 0 1 1 3 1 1 1 0 0 1 0 0
1 1 1 1 0 0 1 2 1 1 1 1 1 0 1 1 1 2 1
0 0 0 1 0 -1 0 1 2 0 0 1 0 1 0 1 0 1 2
0 1 1 -3 1 -1 0 1 0 0 1 0 1 2 2 0 -1 0 1
1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
1 1 2 0 0 2 0 0 1 0 2 2 0 1 0 0 1 0 2
1 1 1 2 0 1 1 2 1 1 1 1 2 0 2 1 1 1 1
1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
1 3 2 1 1 1 1 1 1 0 2 1 1 -1 0 0 0 0 0
1 2 -2 0 0 3 1 0 1 1 0 1 2 1 0 2 1 1 1
1 1 2 0 1 0 2 0 2 1 1 0 1 0 1 0 1 0 1
1 1 1 2 0 1 1 2 1 1 1 1 1 1 0 1 1 1 1
1 1 1 1 0 0 1 1 3 1 1 1 1 1 0 1 1 1 1
2 1 0 0 2 0 1 0 1 0 1 1 1 1 1 1 1 4 1
2 1 1 1 0 0 1 2 1 2 1 1 1 1 0 1 1 1 1)",
};

TEST(FastSearch, TiesAmongFewCheapStepsAreSettledWithinTheBudget) {
    constexpr std::int32_t n = 20;
    for (const char* rows : TIES_OF_FEW_CHEAP_STEPS) {
        std::istringstream in(std::to_string(n) + "\n" + rows);
        ASSERT_TRUE(read_problem(in));
        const Tour received = natural_tour();
        SearchTask task = make_search_task(received, 0);
        const Answer expected = answer_from(task, held_karp_search(task, table_width_for(task.limit), 2), received, 0);
        SearchReport report;
        Tour tour = received;
        const Cost cost = find_best_tour_fast(tour, 0, branch_budget(n), &report);
        EXPECT_EQ((Answer{cost, tour}), expected) << rows;
        EXPECT_EQ(report.path, SearchPath::branch_and_bound) << rows;
    }
}

// Cities at random, about half of them leaving (or, turned round, entered)
// at one weight each; every other weight 0 to 50, so that a tour may take
// many steps between the free cities and the others.
void set_one_weight_problem(std::int32_t n, std::uint32_t seed, bool entered) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<Weight> weight(0, 50);
    std::uniform_int_distribution<Weight> one_weight(0, 9);
    city_count = n;
    weights = {};
    for (City from = 0; from < n; ++from) {
        const bool free = random() % 2 == 0;
        const Weight one = one_weight(random);
        for (City to = 0; to < n; ++to) {
            if (to != from) weights[from][to] = free ? one : weight(random);
        }
    }
    if (entered) turn_round(n, weights);
}

// Weights 0 to 50, and a third to all but two of the cities after the
// first twins: the same weights to and from every other city, and one
// weight between any two of them. Then, for some seeds, the last of them
// no twin: one weight into it, or one between it and the first, differs.
void set_twin_problem(std::int32_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<Weight> weight(0, 50);
    city_count = n;
    weights = {};
    for (City from = 0; from < n; ++from) {
        for (City to = 0; to < n; ++to) {
            if (to != from) weights[from][to] = weight(random);
        }
    }
    const City first_twin = n - static_cast<City>(std::uniform_int_distribution<std::int32_t>(n / 3, n - 3)(random));
    const Weight between_twins = weight(random);
    for (City twin = first_twin + 1; twin < n; ++twin) {
        for (City other = 0; other < first_twin; ++other) {
            weights[twin][other] = weights[first_twin][other];
            weights[other][twin] = weights[other][first_twin];
        }
    }
    for (City a = first_twin; a < n; ++a) {
        for (City b = first_twin; b < n; ++b) {
            if (a != b) weights[a][b] = between_twins;
        }
    }
    const City last = n - 1;
    switch (seed % 3) {
        case 1: weights[1][last] += 7; break;
        case 2: weights[last][first_twin] += 7; break;
        default: break;
    }
}

// Bounding again, the arrangements and the fragment search only ever cut.
// Met at every branch whose children open more than a few, and with the
// limit just above the cheapest tour, where every branch without it must be
// cut and the one with it must not, they leave branch and bound with the
// table's tour.
TEST(FastSearch, BoundingAgainArrangementsAndFragmentsCutNoAnswer) {
    for (const std::int32_t n : {10, 12, 14, 16}) {
        for (std::uint32_t seed = 0; seed < 140; ++seed) {
            const std::uint32_t drawn = seed + 900;
            switch (seed % 7) {
                case 0: set_problem(n, hard_kind("rows_of_one_weight"), drawn); break;
                case 1: set_problem(n, hard_kind("columns_of_one_weight"), drawn); break;
                case 4: set_twin_problem(n, drawn); break;
                case 5: set_problem(n, hard_kind("few_cheap_steps"), drawn); break;
                case 6:
                    // The same made symmetric, where the search takes trees.
                    set_problem(n, hard_kind("few_cheap_steps"), drawn);
                    for (City from = 0; from < n; ++from) {
                        for (City to = 0; to < from; ++to) weights[from][to] = weights[to][from];
                    }
                    break;
                default: set_one_weight_problem(n, drawn, seed % 7 == 3);
            }
            const Tour received = shuffled_tour(seed);
            at_every_limit(make_search_task(received, 0), received, [&](const SearchTask& limited, const Answer& expected) {
                for (const std::int64_t branches : {3, 40}) {
                    const SearchResult result = branch_and_bound_search(limited, INT64_MAX, {}, {branches});
                    EXPECT_EQ(answer_from(limited, result, received, 0), expected) << "n " << n << ", seed " << seed
                                                                                   << ", limit " << limited.limit
                                                                                   << ", bounded again after " << branches;
                }
            });
        }
    }
}

// Directed ties: most steps 1, a sixth 0, a few -1 and some 2 to 5, each
// drawn alone. Many tours tie at one or two above the root's bound.
void set_directed_ties_problem(std::int32_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> percent(0, 99);
    city_count = n;
    weights = {};
    for (City from = 0; from < n; ++from) {
        for (City to = 0; to < n; ++to) {
            if (to == from) continue;
            const std::int32_t drawn = percent(random);
            weights[from][to] = drawn < 2 ? -1 : drawn < 20 ? 0 : drawn < 78 ? 1 : drawn < 92 ? 2 : 2 + drawn % 4;
        }
    }
}

// A cycle met one above the root's bound is shown the cheapest from the
// root only where none after it costs less. With the limit two above the
// cheapest tour, the first cycle met may cost one more than it. At that
// limit, one above it and the task's own, the search gives the table's
// answer with the proof's searches as they are, with them so short that
// most give up, and without the proof; and the proof ends some searches
// sooner. The last two problems are among the few where a cycle met one
// above the root's bound has a cheaper one after it. Without the first
// pass, which settles most small problems before the root's bound is, the
// proof meets them.
TEST(FastSearch, TheProofFromTheRootKeepsEveryAnswer) {
    struct Problem {
        std::int32_t n;
        std::uint32_t seed;
    };
    std::vector<Problem> problems = {{16, 575}, {17, 441}};
    for (const std::int32_t n : {12, 14, 16}) {
        for (std::uint32_t seed = 300; seed < 330; ++seed) problems.push_back({n, seed});
    }
    std::int32_t sooner = 0;
    for (const Problem& problem : problems) {
        set_directed_ties_problem(problem.n, problem.seed);
        const Tour received = shuffled_tour(problem.seed - 300);
        const SearchTask task = make_search_task(received, 0);
        const Answer expected = answer_from(task, held_karp_search(task, table_width_for(task.limit), 2), received, 0);
        const Cost cheapest = expected.cost - task.instance.offset;
        for (const Cost limit : {cheapest + 2, cheapest + 1, task.limit}) {
            SearchTask limited = task;
            limited.limit = limit;
            std::int64_t branches_without = 0;
            for (const std::int64_t proof_states : {std::int64_t{0}, std::int64_t{4}, BranchAndBoundTuning{}.root_proof_states}) {
                BranchAndBoundTuning tuning;
                tuning.more_combs = true;
                tuning.root_proof_states = proof_states;
                const SearchResult result = branch_and_bound_search(limited, INT64_MAX, {}, tuning);
                EXPECT_EQ(answer_from(limited, result, received, 0), expected)
                    << "n " << problem.n << ", seed " << problem.seed << ", limit " << limit << ", proof states "
                    << proof_states;
                if (proof_states == 0) branches_without = result.branches;
                sooner += result.branches < branches_without;
            }
        }
    }
    EXPECT_GT(sooner, 0);
}

// Searches by fragments from the root's children may show the cheapest
// cost, pass children by, leave the one being explored, lower the limit or
// give up. Tried from the first branch on, or after a few, the search gives
// the table's answer at every limit, also two above the cheapest tour,
// where the first cycle met is not the cheapest; and they end some
// searches sooner.
TEST(FastSearch, TheProofFromTheRootsChildrenKeepsEveryAnswer) {
    std::int32_t sooner = 0;
    for (const std::int32_t n : {12, 14}) {
        for (const ProblemKind& kind : every_problem_kind()) {
            for (std::uint32_t seed = 0; seed < 3; ++seed) {
                set_problem_of_kind(kind, n, seed + 70);
                const Tour received = shuffled_tour(seed);
                const SearchTask task = make_search_task(received, 0);
                const Answer expected =
                    answer_from(task, held_karp_search(task, table_width_for(task.limit), 2), received, 0);
                const Cost cheapest = expected.cost - task.instance.offset;
                for (const Cost limit : {task.limit, cheapest + 1, cheapest + 2}) {
                    if (limit > task.limit) continue;
                    SearchTask limited = task;
                    limited.limit = limit;
                    BranchAndBoundTuning never;
                    never.first_root_children_proof_at = INT64_MAX;
                    never.first_root_children_proof_over_arborescences_at = INT64_MAX;
                    const std::int64_t branches_without = branch_and_bound_search(limited, INT64_MAX, {}, never).branches;
                    for (const std::int64_t first : {std::int64_t{1}, std::int64_t{16}}) {
                        BranchAndBoundTuning tuning;
                        tuning.first_root_children_proof_at = first;
                        tuning.first_root_children_proof_over_arborescences_at = first;
                        const SearchResult result = branch_and_bound_search(limited, INT64_MAX, {}, tuning);
                        EXPECT_EQ(answer_from(limited, result, received, 0), expected)
                            << kind.name << ", n " << n << ", seed " << seed << ", limit " << limit
                            << ", first tried at " << first;
                        sooner += result.branches < branches_without;
                    }
                }
            }
        }
    }
    EXPECT_GT(sooner, 0);
}

// A search that starts again with more combs after a few branches, or looks
// for them from the start, gives the table's answer, at every limit; and
// starting again takes a path of its own on some problems.
TEST(FastSearch, MoreCombsAndStartingAgainKeepEveryAnswer) {
    std::int32_t started_again = 0;
    for (const std::int32_t n : {12, 14}) {
        for (const ProblemKind& kind : every_problem_kind()) {
            set_problem_of_kind(kind, n, static_cast<std::uint32_t>(n + 40));
            const Tour received = shuffled_tour(static_cast<std::uint32_t>(n));
            at_every_limit(make_search_task(received, 0), received, [&](const SearchTask& limited, const Answer& expected) {
                BranchAndBoundTuning soon;
                soon.branches_before_more_combs = 20;
                BranchAndBoundTuning from_the_start;
                from_the_start.more_combs = true;
                for (const BranchAndBoundTuning& tuning : {soon, from_the_start}) {
                    const SearchResult result = branch_and_bound_search(limited, INT64_MAX, {}, tuning);
                    EXPECT_EQ(answer_from(limited, result, received, 0), expected)
                        << kind.name << ", n " << n << ", limit " << limited.limit << ", more combs "
                        << (tuning.more_combs ? "from the start" : "after 20 branches");
                }
                started_again += branch_and_bound_search(limited, INT64_MAX, {}, soon).branches !=
                                 branch_and_bound_search(limited, INT64_MAX).branches;
            });
        }
    }
    EXPECT_GT(started_again, 0);
}

// Trees bound any weights by each pair's cheaper step. Forced from the root
// on every kind, or taking the proofs from the root's children in the
// search over arborescences, where they bound the root as well or wherever
// they are weighed, the search gives the table's answer at every limit,
// also where those proofs come early and take trees and assignments in
// short turns; and the proofs by trees and the turns each take a path of
// their own on some problems. Forced, the trees take seconds on the
// directed paths from 13 cities on: only at 12.
TEST(FastSearch, TreesOverAnyWeightsKeepEveryAnswer) {
    using ProofsByTrees = BranchAndBoundTuning::ProofsByTrees;
    std::int32_t by_trees = 0;
    std::int32_t in_turns = 0;
    for (const std::int32_t n : {12, 14}) {
        for (const ProblemKind& kind : every_problem_kind()) {
            set_problem_of_kind(kind, n, static_cast<std::uint32_t>(n + 90));
            const Tour received = shuffled_tour(static_cast<std::uint32_t>(n + 1));
            at_every_limit(make_search_task(received, 0), received, [&](const SearchTask& limited, const Answer& expected) {
                const auto expect_answer = [&](const BranchAndBoundTuning& tuning, const char* how) {
                    const SearchResult result = branch_and_bound_search(limited, INT64_MAX, {}, tuning);
                    EXPECT_EQ(answer_from(limited, result, received, 0), expected)
                        << kind.name << ", n " << n << ", limit " << limited.limit << ", " << how;
                    return result.branches;
                };
                BranchAndBoundTuning never;
                never.first_root_children_proof_over_arborescences_at = 16;
                never.proofs_by_trees = ProofsByTrees::never;
                const std::int64_t branches = branch_and_bound_search(limited, INT64_MAX, {}, never).branches;
                BranchAndBoundTuning as_strong = never;
                as_strong.proofs_by_trees = ProofsByTrees::where_trees_as_strong;
                by_trees += expect_answer(as_strong, "proofs by trees where as strong") != branches;
                BranchAndBoundTuning weighed = never;
                weighed.proofs_by_trees = ProofsByTrees::wherever_weighed;
                const std::int64_t weighed_branches = expect_answer(weighed, "proofs by trees wherever weighed");
                by_trees += weighed_branches != branches;
                BranchAndBoundTuning turns = weighed;
                turns.first_turn_of_trees = 2;
                in_turns += expect_answer(turns, "proofs by trees in short turns") != weighed_branches;
                if (n != 12) return;
                BranchAndBoundTuning over_trees;
                over_trees.over_trees = true;
                expect_answer(over_trees, "over trees");
                BranchAndBoundTuning over_trees_in_turns = over_trees;
                over_trees_in_turns.first_root_children_proof_at = 16;
                over_trees_in_turns.first_turn_of_trees = 2;
                expect_answer(over_trees_in_turns, "over trees, proofs early in short turns");
            });
        }
    }
    EXPECT_GT(by_trees, 0);
    EXPECT_GT(in_turns, 0);
}

// Until the budget is spent its size changes nothing, also where it is the
// whole of INT64_MAX, as given where the table has no room.
TEST(FastSearch, TheBudgetChangesNothingUntilSpent) {
    constexpr std::int32_t n = 16;
    for (const ProblemKind& kind : hard_problem_kinds()) {
        set_problem(n, kind, 2);
        const SearchTask task = make_search_task(natural_tour(), 0);
        const SearchResult unbounded = branch_and_bound_search(task, INT64_MAX);
        const SearchResult bounded = branch_and_bound_search(task, std::int64_t{1} << 40);
        EXPECT_EQ(unbounded.outcome, bounded.outcome) << kind.name;
        EXPECT_EQ(unbounded.order, bounded.order) << kind.name;
        EXPECT_EQ(unbounded.branches, bounded.branches) << kind.name;
    }
}

// Asked each time its budget is spent, branch and bound goes on to the same
// answer as without a budget for as long as it is given more, or gives up
// with a limit above the answer.
TEST(ShortOfMemory, BranchAndBoundAsksWhetherToGoPastItsBudget) {
    constexpr std::int32_t n = 14;
    std::int32_t kinds_asked = 0;
    for (const ProblemKind& kind : hard_problem_kinds()) {
        set_problem(n, kind, 5);
        const Tour received = shuffled_tour(3);
        const SearchTask task = make_search_task(received, 0);
        const SearchResult unbounded = branch_and_bound_search(task, INT64_MAX);
        struct Case {
            const char* what;
            std::int64_t more;
            std::int32_t most_asks;
        };
        for (const Case& c : {Case{"to the end", INT64_MAX, 1}, Case{"ten at a time", 10, INT32_MAX},
                              Case{"giving up", 0, 1}}) {
            std::int32_t asked = 0;
            Cost asked_limit = 0;
            const SearchResult result = branch_and_bound_search(task, 10, [&](Cost limit) {
                ++asked;
                asked_limit = limit;
                return c.more;
            });
            SCOPED_TRACE(testing::Message() << kind.name << ", " << c.what);
            EXPECT_LE(asked, c.most_asks);
            kinds_asked += asked;
            if (asked == 0 || c.more > 0) {
                EXPECT_EQ(result.outcome, unbounded.outcome);
                EXPECT_EQ(result.cost, unbounded.cost);
                EXPECT_EQ(result.order, unbounded.order);
            } else {
                EXPECT_EQ(result.outcome, SearchOutcome::gave_up);
                EXPECT_EQ(result.cost, asked_limit);
                if (unbounded.outcome == SearchOutcome::found) {
                    EXPECT_GT(result.cost, unbounded.cost);
                }
            }
        }
    }
    EXPECT_GT(kinds_asked, 0);
}

// Weights a multiple of one unit apart, shifted: the search divides the
// unit out, and every answer stays, also where the cheapest tours lie just
// below or above the ceiling, and for the deeper calls, which have none.
TEST(FastSearch, WeightsAUnitApartKeepEveryAnswer) {
    std::mt19937 random(91);
    for (const Weight unit : {2, 3, 7, 4000, 1000000}) {
        for (std::int32_t trial = 0; trial < 16; ++trial) {
            const std::int32_t n = 9 + trial % 2;
            city_count = n;
            // Small units put the cheapest tours about the ceiling.
            const Weight shift = unit <= 7 ? std::uniform_int_distribution<Weight>(COST_CEILING / n - 4 * unit,
                                                                                  COST_CEILING / n)(random)
                                           : std::uniform_int_distribution<Weight>(-1000000000, 1000000000)(random);
            std::uniform_int_distribution<Weight> units(0, 30);
            for (std::int32_t from = 0; from < n; ++from) {
                for (std::int32_t to = 0; to < n; ++to) {
                    weights[from][to] = from == to ? 0 : shift + unit * units(random);
                    // Half the problems symmetric.
                    if (trial % 4 < 2 && to < from) weights[from][to] = weights[to][from];
                }
            }
            for (const std::int32_t last_fixed : {0, 2}) {
                const Tour received = shuffled_tour(static_cast<std::uint32_t>(trial));
                Tour tour = received;
                const Cost cost = find_best_tour(tour, last_fixed);
                EXPECT_EQ((Answer{cost, tour}), exhaustive_answer(received, last_fixed))
                    << "unit " << unit << ", shift " << shift << ", trial " << trial << ", after " << last_fixed;
            }
        }
    }
}

// Divided by their unit, symmetric weights are given back as the weights
// themselves divided, to a unit at each end, and stay symmetric: the trees'
// multipliers start from them as they would on weights a unit apart.
TEST(FastSearch, WeightsDividedByTheirUnitAreGivenBackDivided) {
    std::mt19937 random(17);
    for (const Weight unit : {3, 4000, 3000000}) {
        const std::int32_t n = 12;
        city_count = n;
        const Weight shift = INT32_MIN + 7;
        std::uniform_int_distribution<Weight> units(0, 600);
        std::array<std::array<Weight, MAX_CITIES>, MAX_CITIES> in_units{};
        for (std::int32_t from = 0; from < n; ++from) {
            for (std::int32_t to = 0; to < from; ++to) {
                in_units[from][to] = in_units[to][from] = units(random);
                weights[from][to] = weights[to][from] = shift + unit * in_units[from][to];
            }
            weights[from][from] = 0;
        }
        SearchTask task = make_search_task(natural_tour(), 0);
        ASSERT_EQ(divide_out_common_factor(task), unit);
        const SearchInstance& instance = task.instance;
        Cost least = INT64_MAX;
        Cost most = INT64_MIN;
        for (std::int32_t a = 0; a < n; ++a) {
            for (std::int32_t b = 0; b < n; ++b) {
                if (a == b) continue;
                const Cost given = step_weight(instance, a, b);
                if (a != 0 && b != 0) {
                    EXPECT_EQ(given, step_weight(instance, b, a)) << unit << ": " << a << ", " << b;
                }
                const Cost beyond = given - in_units[instance.city[a]][instance.city[b]];
                least = std::min(least, beyond);
                most = std::max(most, beyond);
            }
        }
        EXPECT_LE(most - least, 2) << unit;
    }
}

TEST(FastSearch, NothingLeftToPlaceLeavesTourUntouched) {
    set_problem(12, random_weight_kinds().front(), 5);
    for (const std::int32_t last_fixed : {11, 12, std::numeric_limits<std::int32_t>::max()}) {
        Tour tour = natural_tour();
        EXPECT_EQ((Answer{find_best_tour(tour, last_fixed), tour}), (Answer{COST_CEILING, natural_tour()}))
            << last_fixed;
    }
}

TEST(FastSearch, AllEqualWeightsKeepTheReceivedOrder) {
    for (const Weight weight : {Weight{0}, Weight{7}, Weight{-3}}) {
        city_count = 15;
        for (auto& row : weights) row.fill(weight);
        const Tour received = shuffled_tour(3);
        Tour tour = received;
        EXPECT_EQ((Answer{find_best_tour(tour, 0), tour}), (Answer{15 * Cost{weight}, received})) << weight;
    }
}

// Symmetric weights whose start's cheapest assignment leaves city 1 for the
// answer's second city and returns to it from a lower one, a step forbidden
// below that second city: an assignment repaired from the start's would
// keep that step and cut the answer.
TEST(FastSearch, AReturnForbiddenSinceTheStartCutsNoAnswer) {
    using AboveDiagonal = std::vector<Weight>;
    constexpr std::int32_t n = 7;
    for (const AboveDiagonal& above :
         {AboveDiagonal{22, 9, 237, 102, 260, 4, 75, 56, 190, 184, 249, 164, 69, 290, 97, 168, 325, 16, 110, 105, 247},
          AboveDiagonal{285, 208, 397, 710, 257, 938, 437, 453, 754, 474, 923, 591, 557, 388, 808, 1102, 263, 1317, 940,
                        265, 1181}}) {
        city_count = n;
        auto weight = above.begin();
        for (City from = 0; from < n; ++from) {
            for (City to = from + 1; to < n; ++to) weights[from][to] = weights[to][from] = *weight++;
        }
        const SearchTask task = make_search_task(natural_tour(), 0);
        EXPECT_EQ(answer_from(task, branch_and_bound_search(task, INT64_MAX), natural_tour(), 0),
                  exhaustive_answer(natural_tour(), 0))
            << above.front();
    }
}

// A cycle through every node from node 0 that no move of a run, kept in
// its direction, to another place makes cheaper.
TEST(FastSearch, HeuristicCycleVisitsEveryNodeOnceAndNoMovedRunHelps) {
    for (const ProblemKind& kind : random_weight_kinds()) {
        for (const std::int32_t n : {5, 13, 25}) {
            set_problem(n, kind, 11);
            const SearchTask task = make_search_task(natural_tour(), 0);
            const NodeOrder cycle = good_cycle(task.instance);
            EXPECT_EQ(cycle[0], 0) << kind.name;
            NodeOrder sorted = cycle;
            std::sort(sorted.begin(), sorted.begin() + n);
            EXPECT_EQ(sorted, natural_order(n)) << kind.name;

            const Cost cost = cycle_cost(task.instance, cycle);
            for (std::int32_t first = 1; first < n; ++first) {
                for (std::int32_t last = first; last < n; ++last) {
                    const std::vector<std::int32_t> run(cycle.begin() + first, cycle.begin() + last + 1);
                    std::vector<std::int32_t> rest(cycle.begin(), cycle.begin() + first);
                    rest.insert(rest.end(), cycle.begin() + last + 1, cycle.begin() + n);
                    // The run goes after rest[at].
                    for (std::size_t at = 0; at < rest.size(); ++at) {
                        std::vector<std::int32_t> moved(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(at) + 1);
                        moved.insert(moved.end(), run.begin(), run.end());
                        moved.insert(moved.end(), rest.begin() + static_cast<std::ptrdiff_t>(at) + 1, rest.end());
                        NodeOrder other{};
                        std::copy(moved.begin(), moved.end(), other.begin());
                        EXPECT_GE(cycle_cost(task.instance, other), cost)
                            << kind.name << ", n " << n << ", run " << first << ".." << last << " after " << rest[at];
                    }
                }
            }
        }
    }
}

TEST(FastSearch, TableWidthHoldsEveryValueBelowTheLimit) {
    struct Case {
        Cost limit;
        TableWidth width;
    };
    for (const Case& c : {Case{1, TableWidth::bits16}, Case{INT16_MAX, TableWidth::bits16},
                          Case{Cost{INT16_MAX} + 1, TableWidth::bits32}, Case{INT32_MAX, TableWidth::bits32},
                          Case{Cost{INT32_MAX} + 1, TableWidth::bits64}, Case{NO_STEP, TableWidth::bits64}}) {
        EXPECT_EQ(table_width_for(c.limit), c.width) << c.limit;
    }
}

}  // namespace
