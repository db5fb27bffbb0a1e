// The fast tour search against the exhaustive one at sizes both can reach,
// and alone up to 25 cities on the kinds of weights that matter for its
// speed. Each benchmark reports the peak of the memory allocated while it
// ran (every allocation of this program passes through the counting
// operators below) and which way the fast search took.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string>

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
    // Cheap pairs that no tour can use all of: the least assignment is far
    // below the cheapest tour, which costs more than the ceiling.
    {"every_tour_above_ceiling_pairs",
     [](std::mt19937& r, City from, City to) {
         return (from ^ 1) == to ? between(r, 0, 3) : between(r, CEILING / 12, CEILING / 12 + 5);
     }},
    UP_TO_1000,
    {"negative", [](std::mt19937& r, City, City) { return between(r, -CEILING, CEILING); }},
    {"near_32_bit_limits",
     [](std::mt19937& r, City, City) {
         return between(r, 0, 1) == 0 ? between(r, LOWEST, LOWEST + 1'000'000) : between(r, HIGHEST - 1'000'000, HIGHEST);
     }},
    // Symmetric steps leave the least assignment full of two-city loops, far
    // below the cheapest tour: branch and bound runs out of its budget.
    {"symmetric_0_to_1000", [](std::mt19937& r, City, City) { return between(r, 0, 1000); }, true},
    {"symmetric_negative_millions", [](std::mt19937& r, City, City) { return between(r, -1'000'000, 1'000'000); },
     true},
    {"symmetric_any_32_bit", [](std::mt19937& r, City, City) { return between(r, LOWEST, HIGHEST); }, true},
    // The cheapest tour lies some 2^35 above the least assignment.
    {"pairs_at_32_bit_limits",
     [](std::mt19937& r, City from, City to) {
         return (from ^ 1) == to ? between(r, LOWEST, LOWEST + 100) : between(r, HIGHEST - 100, HIGHEST);
     }},
};

const char* path_name(SearchPath path) {
    switch (path) {
        case SearchPath::nothing_below_ceiling: return "nothing below ceiling";
        case SearchPath::branch_and_bound: return "branch and bound";
        case SearchPath::table_16_bit: return "branch and bound, then 16-bit table";
        case SearchPath::table_32_bit: return "branch and bound, then 32-bit table";
        case SearchPath::table_64_bit: return "branch and bound, then 64-bit table";
        case SearchPath::unbounded_branch_and_bound: return "unbounded branch and bound";
    }
    return "";
}

Tour natural_tour() {
    Tour tour{};
    for (City city = 0; city < MAX_CITIES; ++city) tour[city] = city;
    return tour;
}

void measure(benchmark::State& state, const Problem& problem, std::int32_t n, bool exhaustive) {
    set_problem(n, problem.draw, problem.symmetric);
    peak_bytes = live_bytes.load();
    const std::size_t before = live_bytes.load();
    Cost cost = 0;
    for (auto _ : state) {
        Tour tour = natural_tour();
        cost = exhaustive ? find_best_tour_exhaustive(tour, 0) : find_best_tour(tour, 0);
        benchmark::DoNotOptimize(tour);
    }
    state.counters["peak_MB"] = static_cast<double>(peak_bytes.load() - before) / 1e6;
    state.counters["cost"] = static_cast<double>(cost);
    if (!exhaustive && n >= 8) {
        SearchPath path = SearchPath::nothing_below_ceiling;
        Tour tour = natural_tour();
        find_best_tour_fast(tour, 0, branch_budget(n), &path);
        state.SetLabel(path_name(path));
    }
}

void add(const std::string& name, const Problem& problem, std::int32_t n, bool exhaustive, std::int64_t iterations) {
    auto* benchmark = benchmark::RegisterBenchmark(name.c_str(), [&problem, n, exhaustive](benchmark::State& state) {
        measure(state, problem, n, exhaustive);
    });
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
    if (iterations > 0) benchmark->Iterations(iterations);
}

}  // namespace

int main(int argc, char** argv) {
    for (std::int32_t n = 10; n <= 13; ++n) {
        // The exhaustive search takes (n-1)! steps: 13 cities once only.
        add("fast/" + std::to_string(n) + "/" + UP_TO_1000.name, UP_TO_1000, n, false, 0);
        add("exhaustive/" + std::to_string(n) + "/" + UP_TO_1000.name, UP_TO_1000, n, true, n >= 12 ? 1 : 0);
    }
    for (const std::int32_t n : {16, 20, 22, 24}) {
        add("fast/" + std::to_string(n) + "/" + UP_TO_1000.name, UP_TO_1000, n, false, 0);
    }
    for (const Problem& problem : PROBLEMS_AT_25) {
        add(std::string("fast/25/") + problem.name, problem, 25, false, 0);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
