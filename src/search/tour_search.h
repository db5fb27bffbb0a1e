// The tour search the program uses: the cheapest closed tour from city 0
// through the first city_count cities of `weights` and back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table_means.h"
#include "tour_data.h"

// Same contract and same answers as find_best_tour_exhaustive (see
// exhaustive_search.h): the cost, and in `tour` the first of the cheapest
// tours in that search's order. Small problems go to the exhaustive search;
// the others, from the top call or any deeper one, to find_best_tour_fast.
Cost find_best_tour(Tour& tour, std::int32_t last_fixed);

// Branches find_best_tour lets branch and bound open before it hands the
// problem to the table: the budget grows with the table, which keeps the
// worst case near the table's own time.
std::int64_t branch_budget(std::int32_t cities);

// The most memory the table may take, in both builds: at 25 cities its
// narrowest values alone take 403 MB, and the few inputs that ran branch
// and bound past its budget there were settled sooner by going on to the
// end (a symmetric wide gap climbed to just past it: 1.24 s and 7 MB,
// against 1.92 s and 396 MB with the table).
inline constexpr std::size_t TABLE_MEMORY_LIMIT = std::size_t{256} << 20;

// How find_best_tour_fast settled a problem: the widest way it needed.
enum class SearchPath {
    nothing_below_ceiling,  // every tour's least possible cost is too high
    branch_and_bound,
    table_16_bit,
    table_32_bit,
    table_64_bit,
    past_budget,  // no memory for the table: branch and bound to the end
};

struct SearchReport {
    SearchPath path = SearchPath::nothing_below_ceiling;
    // Branches opened by branch and bound, in every part of the problem.
    std::int64_t branches = 0;
};

// The same answers for 0 <= last_fixed <= city_count-3: branch and bound,
// started from a heuristic tour; past `branch_budget` branches, dynamic
// programming over sets, with the narrowest values the remaining limit
// allows. If the table would pass `table_memory`, or cannot be allocated,
// branch and bound goes on past its budget instead: its time does not grow
// as memory shrinks. `report`, if given, learns how. The table's threads
// come from `starter` and its memory from `memory`: what they refuse, the
// search does without.
Cost find_best_tour_fast(Tour& tour, std::int32_t last_fixed, std::int64_t branch_budget,
                         SearchReport* report = nullptr, std::size_t table_memory = TABLE_MEMORY_LIMIT,
                         ThreadStarter& starter = standard_thread_starter(),
                         TableMemory& memory = standard_table_memory());
