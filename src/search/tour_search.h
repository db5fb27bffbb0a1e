// The tour search the program uses: the cheapest closed tour from city 0
// through the first city_count cities of `weights` and back.
#pragma once

#include <cstdint>

#include "tour_data.h"

// Same contract and same answers as find_best_tour_exhaustive (see
// exhaustive_search.h): the cost, and in `tour` the first of the cheapest
// tours in that search's order. Small problems go to the exhaustive search;
// the others, from the top call or any deeper one, to find_best_tour_fast.
Cost find_best_tour(Tour& tour, std::int32_t last_fixed);

// Branches find_best_tour lets branch and bound open before it hands the
// problem to the table: opening one costs about as much as filling a few
// dozen of the table's sets, so the budget grows with the table, which keeps
// the worst case near the table's own time. At 25 cities it is some 0.06 s.
std::int64_t branch_budget(std::int32_t cities);

// How find_best_tour_fast settled a problem.
enum class SearchPath {
    nothing_below_ceiling,  // every tour's least possible cost is too high
    branch_and_bound,
    table_16_bit,
    table_32_bit,
    table_64_bit,
    unbounded_branch_and_bound,  // no memory for the table
};

// The same answers for 0 <= last_fixed <= city_count-3: branch and bound,
// started from a heuristic tour; past `branch_budget` branches, dynamic
// programming over sets, with the narrowest values the remaining limit
// allows. `taken`, if given, learns which.
Cost find_best_tour_fast(Tour& tour, std::int32_t last_fixed, std::int64_t branch_budget,
                         SearchPath* taken = nullptr);
