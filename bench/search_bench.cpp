// The fast tour search against the exhaustive one at sizes both can reach,
// and alone up to 25 cities on the kinds of weights that matter for its
// speed: the hard kinds at 20, 24 and 25 cities on one CPU and on two, the
// hardest input found, and the table forced or refused. Each benchmark reports the peak of
// the memory allocated while it ran (every allocation of this program passes
// through the counting operators below), which way the fast search took and
// how many branches it opened.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string>

#include "../tests/problem_kinds.h"
#include "search/exhaustive_search.h"
#include "search/tour_search.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted(void* memory) {
    if (memory == nullptr) return nullptr;
    const std::size_t now = live_bytes.fetch_add(malloc_usable_size(memory)) + malloc_usable_size(memory);
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return memory;
}

void* allocate(std::size_t bytes, std::size_t alignment) {
    void* memory = nullptr;
    if (alignment <= alignof(std::max_align_t)) return counted(std::malloc(bytes == 0 ? 1 : bytes));
    return posix_memalign(&memory, alignment, bytes == 0 ? 1 : bytes) == 0 ? counted(memory) : nullptr;
}

void release(void* memory) {
    if (memory == nullptr) return;
    live_bytes.fetch_sub(malloc_usable_size(memory));
    std::free(memory);
}

}  // namespace

// Failure gives a null pointer, also where the standard would throw: nothing
// in this program handles an exception.
void* operator new(std::size_t bytes) { return allocate(bytes, 0); }
void* operator new[](std::size_t bytes) { return allocate(bytes, 0); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes, 0); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes, 0); }
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return allocate(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return allocate(bytes, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(bytes, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release(memory); }

namespace {

using Draw = std::function<Weight(std::mt19937&, City from, City to)>;

Weight between(std::mt19937& random, Weight low, Weight high) {
    return std::uniform_int_distribution<Weight>(low, high)(random);
}

constexpr Weight CEILING = static_cast<Weight>(COST_CEILING);
constexpr Weight LOWEST = std::numeric_limits<Weight>::min();
constexpr Weight HIGHEST = std::numeric_limits<Weight>::max();

void set_problem(std::int32_t n, const Draw& draw, bool symmetric) {
    std::mt19937 random(20261221);
    city_count = n;
    weights = {};
    for (City from = 0; from < n; ++from) {
        for (City to = 0; to < n; ++to) {
            if (from == to || (symmetric && to < from)) continue;
            weights[from][to] = draw(random, from, to);
            if (symmetric) weights[to][from] = weights[from][to];
        }
    }
}

struct Problem {
    const char* name;
    Draw draw;
    bool symmetric = false;
};

// Random tours of ten or more cities cost more than the ceiling: these
// weights make both searches do their whole work.
const Problem UP_TO_1000{"random_0_to_1000", [](std::mt19937& r, City, City) { return between(r, 0, 1000); }};

const Problem PROBLEMS_AT_25[] = {
    {"random_0_to_ceiling", [](std::mt19937& r, City, City) { return between(r, 0, CEILING); }},
    {"all_equal", [](std::mt19937&, City, City) { return Weight{100}; }},
    {"every_tour_above_ceiling", [](std::mt19937& r, City, City) { return between(r, CEILING / 25, CEILING); }},
    {"negative", [](std::mt19937& r, City, City) { return between(r, -CEILING, CEILING); }},
    {"near_32_bit_limits",
     [](std::mt19937& r, City, City) {
         return between(r, 0, 1) == 0 ? between(r, LOWEST, LOWEST + 1'000'000) : between(r, HIGHEST - 1'000'000, HIGHEST);
     }},
};

const char* path_name(SearchPath path) {
    switch (path) {
        case SearchPath::nothing_below_ceiling: return "nothing below ceiling";
        case SearchPath::branch_and_bound: return "branch and bound";
        case SearchPath::table_16_bit: return "branch and bound, then 16-bit table";
        case SearchPath::table_32_bit: return "branch and bound, then 32-bit table";
        case SearchPath::table_64_bit: return "branch and bound, then 64-bit table";
        case SearchPath::past_budget: return "no room for the table: branch and bound past its budget";
    }
    return "";
}

Tour natural_tour() {
    Tour tour{};
    for (City city = 0; city < MAX_CITIES; ++city) tour[city] = city;
    return tour;
}

// How the fast search is called: as the program calls it, or with the table
// forced (no branches) and its memory limited.
struct Call {
    std::int64_t budget = -1;  // -1: the program's own
    std::size_t table_memory = TABLE_MEMORY_LIMIT;
};

// The CPUs the process may use, restored on leaving; the table's threads
// follow them.
class CpuLimit {
public:
    explicit CpuLimit(std::int32_t cpus) {
        sched_getaffinity(0, sizeof(saved_), &saved_);
        if (cpus <= 0) return;
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (std::int32_t cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < cpus; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &fewer);
                ++kept;
            }
        }
        sched_setaffinity(0, sizeof(fewer), &fewer);
    }
    ~CpuLimit() { sched_setaffinity(0, sizeof(saved_), &saved_); }
    CpuLimit(const CpuLimit&) = delete;
    CpuLimit& operator=(const CpuLimit&) = delete;

private:
    cpu_set_t saved_;
};

Cost search(std::int32_t n, bool exhaustive, const Call& call, SearchReport* report) {
    Tour tour = natural_tour();
    if (exhaustive) return find_best_tour_exhaustive(tour, 0);
    if (call.budget < 0 && call.table_memory == TABLE_MEMORY_LIMIT && report == nullptr) return find_best_tour(tour, 0);
    const std::int64_t budget = call.budget < 0 ? branch_budget(n) : call.budget;
    const Cost cost = find_best_tour_fast(tour, 0, budget, report, call.table_memory);
    benchmark::DoNotOptimize(tour);
    return cost;
}

void measure(benchmark::State& state, const std::function<void()>& set, std::int32_t n, bool exhaustive,
             const Call& call, std::int32_t cpus) {
    const CpuLimit limit(cpus);
    set();
    peak_bytes = live_bytes.load();
    const std::size_t before = live_bytes.load();
    Cost cost = 0;
    for (auto _ : state) cost = search(n, exhaustive, call, nullptr);
    state.counters["peak_MB"] = static_cast<double>(peak_bytes.load() - before) / 1e6;
    state.counters["cost"] = static_cast<double>(cost);
    if (!exhaustive && n >= 8) {
        SearchReport report;
        search(n, false, call, &report);
        state.counters["branches"] = static_cast<double>(report.branches);
        state.SetLabel(path_name(report.path));
    }
}

void add(const std::string& name, std::function<void()> set, std::int32_t n, bool exhaustive,
         std::int64_t iterations, const Call& call = {}, std::int32_t cpus = 0) {
    auto* benchmark = benchmark::RegisterBenchmark(
        name.c_str(), [set = std::move(set), n, exhaustive, call, cpus](benchmark::State& state) {
            measure(state, set, n, exhaustive, call, cpus);
        });
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
    if (iterations > 0) benchmark->Iterations(iterations);
}

std::function<void()> problem(const Problem& p, std::int32_t n) {
    return [&p, n] { set_problem(n, p.draw, p.symmetric); };
}

std::function<void()> problem(const ProblemKind& kind, std::int32_t n, std::uint32_t seed) {
    return [&kind, n, seed] { set_problem_of_kind(kind, n, seed); };
}

// An input of bench/inputs, as the program reads it: the count, then each
// city's weights to the others.
std::function<void()> problem_from_file(const std::string& name) {
    return [name] {
        std::ifstream in(std::string(TOUR_BENCH_INPUTS) + "/" + name);
        if (!read_problem(in)) std::abort();
    };
}

const ProblemKind& kind_named(const std::string& name) {
    for (const ProblemKind& kind : hard_problem_kinds()) {
        if (name == kind.name) return kind;
    }
    return hard_problem_kinds().front();
}

constexpr std::uint32_t SEEDS = 3;

}  // namespace

int main(int argc, char** argv) {
    for (std::int32_t n = 8; n <= 13; ++n) {
        // The exhaustive search takes (n-1)! steps: 13 cities once only.
        add("fast/" + std::to_string(n) + "/" + UP_TO_1000.name, problem(UP_TO_1000, n), n, false, 0);
        add("exhaustive/" + std::to_string(n) + "/" + UP_TO_1000.name, problem(UP_TO_1000, n), n, true,
            n >= 12 ? 1 : 0);
    }
    for (const std::int32_t n : {16, 20, 22, 24}) {
        add("fast/" + std::to_string(n) + "/" + UP_TO_1000.name, problem(UP_TO_1000, n), n, false, 0);
    }
    for (const Problem& p : PROBLEMS_AT_25) add(std::string("fast/25/") + p.name, problem(p, 25), 25, false, 0);
    for (const std::int32_t n : {20, 24, 25}) {
        for (const ProblemKind& kind : hard_problem_kinds()) {
            for (std::uint32_t seed = 0; seed < SEEDS; ++seed) {
                for (const std::int32_t cpus : {1, 2}) {
                    add("hard/" + std::to_string(n) + "/" + kind.name + "/seed:" + std::to_string(seed) +
                            "/cpus:" + std::to_string(cpus),
                        problem(kind, n, seed + 1), n, false, 0, {}, cpus);
                }
            }
        }
    }
    // The last resorts: the table forced (no branches) at each width it
    // takes, allowed past the program's own limit on its memory to time
    // it, and reached of itself at 22 cities; with less memory than it
    // needs, branch and bound past its budget.
    const ProblemKind& pairs = kind_named("pairs_at_32_bit_limits");
    constexpr std::size_t FORCED_TABLE_MEMORY = std::size_t{2} << 30;
    const auto forced_table = [&](const std::string& name, const ProblemKind& kind, std::int32_t n) {
        for (const std::int32_t cpus : {1, 2}) {
            add("table/" + std::to_string(n) + "/" + name + "/cpus:" + std::to_string(cpus), problem(kind, n, 1), n,
                false, 1, {0, FORCED_TABLE_MEMORY}, cpus);
        }
    };
    forced_table("symmetric_0_to_1000", kind_named("symmetric_0_to_1000"), 25);
    forced_table("symmetric_negative", kind_named("symmetric_negative"), 25);
    forced_table("pairs_at_32_bit_limits", pairs, 24);
    for (const std::int32_t cpus : {1, 2}) {
        add("table/22/pairs_at_32_bit_limits/unforced/cpus:" + std::to_string(cpus), problem(pairs, 22, 1), 22, false,
            1, {}, cpus);
    }
    // The hardest input found: nine paths between two hubs, directed (seed
    // 190 of 0 to 199 tried at 25 cities, with each kind of paths).
    const ProblemKind& nine_paths = kind_named("nine_paths_directed");
    for (const std::int32_t cpus : {1, 2}) {
        add("worst/25/nine_paths_directed/seed:190/cpus:" + std::to_string(cpus), problem(nine_paths, 25, 190), 25,
            false, 1, {}, cpus);
    }
    add("worst/25/nine_paths_directed/seed:190/no_table/cpus:1", problem(nine_paths, 25, 190), 25, false, 1,
        {-1, 0}, 1);
    // Inputs built by a search for those that make the search work hardest:
    // ties among few cheap steps, the same searched on against the fragment
    // search, symmetric weights of few values whose tours tie at the bound,
    // weights symmetric and directed whose cheapest tour lies far above it,
    // directed ties just above it, climbs of the last two against the
    // searches again in proportion, climbs of both against the proof from
    // the start's children, and climbs of both against the steps traced on
    // assignments within the slack and the first tour found by fragments,
    // a climb of directed ties against the busiest of the narrowest joined
    // first, two against the checks by arborescences in the proofs from
    // the start's children, one against the search by matchings below no
    // slack, and two wide gaps climbed from symmetric ones, nearly
    // symmetric still: one against the proofs from the start's children as
    // they fed on their own work, and the slowest of that round. Then a
    // symmetric wide gap with one pair made directed, a nearly symmetric
    // one climbed against the hand-over to trees, directed ties climbed
    // from the slowest of a climb before, a symmetric gap climbed a pair
    // at a time, both directions alike, past the budget, and the slowest
    // found then: the gap with one pair directed, climbed against the
    // hand-over until the trees it is handed to search far longer. Then
    // three nearly symmetric gaps climbed against the proofs that take
    // trees and assignments in turns, from the slowest of those before:
    // one slow over arborescences and over trees alike. Then the slowest of
    // eight climbs against the search over arborescences whose proofs
    // from the start's children go by trees, and one climbed until the
    // trees' bound at the start lay more than a unit behind, before a gap
    // a quarter wider was allowed them; the slowest of those, climbed
    // against proofs by trees allowed sixteen times what the order spends.
    // Then three climbed against the bound that enters the assignment's
    // cycles: that one climbed on; the trees behind, and the symmetric gap
    // in pairs, climbed on. Last a nearly symmetric gap climbed against
    // the patience of the steps at the states over arborescences, and the
    // directed ties climbed twice, climbed on. Last the symmetric gap in
    // pairs and that nearly symmetric gap climbed on against the repairs
    // that give up early and the picks by selects: on Windows the slowest
    // input found.
    for (const char* name :
         {"ties_of_few_cheap_steps_25.txt", "ties_against_fragments_25.txt", "symmetric_near_misses_25.txt",
          "symmetric_wide_gap_25.txt", "directed_wide_gap_25.txt", "nine_paths_climbed_25.txt",
          "directed_ties_climbed_25.txt", "symmetric_gap_past_combs_25.txt", "directed_ties_climbed_again_25.txt",
          "symmetric_gap_climbed_again_25.txt", "directed_ties_against_arborescences_25.txt",
          "directed_ties_searched_again_25.txt", "directed_ties_long_proofs_25.txt",
          "symmetric_gap_climbed_third_25.txt", "directed_ties_long_proofs_again_25.txt",
          "directed_ties_against_child_proofs_25.txt", "symmetric_gap_against_child_proofs_25.txt",
          "directed_ties_climbed_traced_25.txt", "symmetric_gap_climbed_descent_25.txt",
          "directed_ties_climbed_last_25.txt", "directed_ties_climbed_busiest_25.txt",
          "directed_ties_against_checks_25.txt", "directed_ties_climbed_checked_25.txt",
          "directed_ties_climbed_matchings_25.txt", "nearly_symmetric_gap_fed_proofs_25.txt",
          "nearly_symmetric_gap_climbed_25.txt", "symmetric_gap_one_pair_directed_25.txt",
          "nearly_symmetric_gap_against_trees_25.txt", "directed_ties_climbed_twice_25.txt",
          "symmetric_gap_climbed_in_pairs_25.txt", "nearly_symmetric_gap_handed_over_25.txt",
          "nearly_symmetric_gap_slow_both_ways_25.txt", "nearly_symmetric_gap_against_turns_25.txt",
          "nearly_symmetric_gap_climbed_from_one_pair_25.txt", "nearly_symmetric_gap_against_proofs_by_trees_25.txt",
          "nearly_symmetric_gap_trees_behind_25.txt", "nearly_symmetric_gap_against_long_proofs_25.txt",
          "nearly_symmetric_gap_against_entered_cycles_25.txt", "nearly_symmetric_gap_trees_behind_again_25.txt",
          "symmetric_gap_climbed_in_pairs_further_25.txt", "symmetric_gap_climbed_in_pairs_against_first_steps_25.txt",
          "nearly_symmetric_gap_entered_cycles_again_25.txt", "nearly_symmetric_gap_against_patience_25.txt",
          "directed_ties_climbed_twice_again_25.txt", "symmetric_gap_climbed_in_pairs_against_selects_25.txt",
          "nearly_symmetric_gap_against_early_repairs_25.txt",
          "nearly_symmetric_gap_against_early_proofs_25.txt"}) {
        for (const std::int32_t cpus : {1, 2}) {
            add(std::string("built/25/") + name + "/cpus:" + std::to_string(cpus), problem_from_file(name), 25, false,
                0, {}, cpus);
        }
    }
    add("no_table/25/symmetric_0_to_1000/256MB/cpus:2", problem(kind_named("symmetric_0_to_1000"), 25, 1), 25,
        false, 1, {0, std::size_t{256} << 20}, 2);
    add("no_table/22/pairs_at_32_bit_limits/128MB/cpus:2", problem(pairs, 22, 1), 22, false, 1,
        {-1, std::size_t{128} << 20}, 2);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
