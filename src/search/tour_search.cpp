#include "tour_search.h"

#include <algorithm>
#include <cstdint>

#include "branch_and_bound_search.h"
#include "exhaustive_search.h"
#include "held_karp_search.h"
#include "platform/system.h"
#include "tour_heuristic.h"

namespace {

// Below this many cities the exhaustive search is the quicker one.
constexpr std::int32_t FEWEST_CITIES_FOR_FAST_SEARCH = 8;

constexpr std::int64_t SETS_PER_BRANCH = 64;
constexpr std::int64_t FEWEST_BRANCHES = 256;
constexpr std::int64_t MOST_BRANCHES = 100'000;

SearchPath table_path(TableWidth width) {
    switch (width) {
        case TableWidth::bits16: return SearchPath::table_16_bit;
        case TableWidth::bits32: return SearchPath::table_32_bit;
        case TableWidth::bits64: return SearchPath::table_64_bit;
    }
    return SearchPath::table_64_bit;
}

}  // namespace

Cost find_best_tour_fast(Tour& tour, std::int32_t last_fixed, std::int64_t branch_budget, SearchPath* taken) {
    SearchPath untold = SearchPath::nothing_below_ceiling;
    SearchPath& path = taken != nullptr ? *taken : untold;
    SearchTask task = make_search_task(tour, last_fixed);
    path = SearchPath::nothing_below_ceiling;
    if (task.limit <= 0) return COST_CEILING;

    // A tour of exactly the heuristic's cost must stay findable, as an
    // earlier tour may cost the same.
    const NodeOrder guess = good_cycle(task.instance);
    task.limit = std::min(task.limit, cycle_cost(task.instance, guess) + 1);

    path = SearchPath::branch_and_bound;
    SearchResult result = branch_and_bound_search(task, branch_budget);
    if (result.outcome == SearchOutcome::gave_up) {
        task.limit = result.cost;
        const TableWidth width = table_width_for(task.limit);
        path = table_path(width);
        result = held_karp_search(task, width, available_cpus());
    }
    if (result.outcome == SearchOutcome::gave_up) {
        // No memory for the table: branch and bound is exact without a budget.
        path = SearchPath::unbounded_branch_and_bound;
        result = branch_and_bound_search(task, INT64_MAX);
    }
    // Only the top call can find nothing: deeper ones have no ceiling, and
    // the heuristic's tour lies below their limit.
    if (result.outcome != SearchOutcome::found) return COST_CEILING;
    write_tour(task.instance, result.order, tour, last_fixed);
    return result.cost + task.instance.offset;
}

Cost find_best_tour(Tour& tour, std::int32_t last_fixed) {
    const std::int32_t n = city_count;
    // Calls from inside a tour with fewer than three cities left to place,
    // and small problems, have nothing to gain. The count is tested first:
    // n - 3 would overflow at the lowest counts.
    if (n < FEWEST_CITIES_FOR_FAST_SEARCH || last_fixed < 0 || last_fixed > n - 3) {
        return find_best_tour_exhaustive(tour, last_fixed);
    }
    return find_best_tour_fast(tour, last_fixed, branch_budget(n - last_fixed));
}

std::int64_t branch_budget(std::int32_t cities) {
    const std::int64_t sets = std::int64_t{1} << (cities - 1);
    return std::min(MOST_BRANCHES, std::max(sets / SETS_PER_BRANCH, FEWEST_BRANCHES));
}
