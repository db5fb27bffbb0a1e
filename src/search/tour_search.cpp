// The search the program uses: the exhaustive one for small problems,
// otherwise branch and bound, then the table or, without room for it, branch
// and bound to the end; see tour_search.h.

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
constexpr std::int32_t FEWEST_CITIES_FOR_FAST_SEARCH = 9;

// A branch with its subgradient steps, its combs and its share of the
// start's costs about as much as filling fifty of the table's sets on one
// CPU. The budget counts fewer, leaning to branch and bound, whose memory
// stays small where the table's runs to hundreds of megabytes. Small
// tables still leave branch and bound a fair chance first.
constexpr std::int64_t SETS_PER_BRANCH = 32;
constexpr std::int64_t FEWEST_BRANCHES = 2048;

SearchPath table_path(TableWidth width) {
    switch (width) {
        case TableWidth::bits16: return SearchPath::table_16_bit;
        case TableWidth::bits32: return SearchPath::table_32_bit;
        case TableWidth::bits64: return SearchPath::table_64_bit;
    }
    return SearchPath::table_64_bit;
}

class Settler {
public:
    Settler(std::size_t table_memory, ThreadStarter& starter, TableMemory& memory, SearchReport& report)
        : table_memory_(table_memory), threads_(available_cpus()), starter_(starter), memory_(memory), report_(report) {}

    // The first cheapest cycle of `task` below its limit, or none_below_limit.
    SearchResult settle(SearchTask task, std::int64_t budget) {
        if (task.limit <= 0) return {SearchOutcome::none_below_limit, 0, {}};
        // A tour of exactly the heuristic's cost must stay findable, as an
        // earlier tour may cost the same.
        const NodeOrder guess = good_cycle(task.instance);
        task.limit = std::min(task.limit, cycle_cost(task.instance, guess) + 1);

        widen(SearchPath::branch_and_bound);
        // Without room for the table, branch and bound goes on past its
        // budget to the end, in a time that memory does not change. A table
        // of wider values takes longer to fill: branch and bound has as many
        // budgets more as the values have bytes beyond two.
        bool went_past = false;
        std::int64_t budgets_given = 1;
        const auto past_budget = [&](Cost limit) -> std::int64_t {
            if (!room_for_table(task.instance.node_count, limit)) {
                went_past = true;
                return INT64_MAX;
            }
            const auto budgets = static_cast<std::int64_t>(table_value_bytes(table_width_for(limit))) / 2;
            if (budgets_given >= budgets) return 0;
            ++budgets_given;
            return budget;
        };
        SearchResult result = branch_and_bound_search(task, budget, past_budget);
        report_.branches += result.branches;
        if (went_past) widen(SearchPath::past_budget);
        if (result.outcome != SearchOutcome::gave_up) return result;

        task.limit = result.cost;
        const TableWidth width = table_width_for(task.limit);
        result = held_karp_search(task, width, threads_, table_memory_, starter_, memory_);
        if (result.outcome != SearchOutcome::gave_up) {
            widen(table_path(width));
            return result;
        }
        // The memory went between the asking and the table: branch and
        // bound again, to the end, from the limit it had reached.
        widen(SearchPath::past_budget);
        result = branch_and_bound_search(task, INT64_MAX);
        report_.branches += result.branches;
        return result;
    }

private:
    void widen(SearchPath path) { report_.path = std::max(report_.path, path); }

    // Whether the table for cycles below `limit` fits and its memory can be
    // had now: asked for and given straight back.
    bool room_for_table(std::int32_t node_count, Cost limit) {
        const std::size_t bytes = held_karp_table_bytes(node_count, table_value_bytes(table_width_for(limit)));
        if (bytes > table_memory_) return false;
        void* probe = memory_.allocate(bytes);
        if (probe == nullptr) return false;
        memory_.release(probe);
        return true;
    }

    std::size_t table_memory_;
    std::int32_t threads_;
    ThreadStarter& starter_;
    TableMemory& memory_;
    SearchReport& report_;
};

}  // namespace

Cost find_best_tour_fast(Tour& tour, std::int32_t last_fixed, std::int64_t branch_budget, SearchReport* report,
                         std::size_t table_memory, ThreadStarter& starter, TableMemory& memory) {
    SearchReport untold;
    SearchReport& told = report != nullptr ? *report : untold;
    told = {};
    SearchTask task = make_search_task(tour, last_fixed);
    const Cost unit = divide_out_common_factor(task);
    const SearchResult result = Settler(table_memory, starter, memory, told).settle(task, branch_budget);
    // Only the top call can find nothing: deeper ones have no ceiling, and
    // the heuristic's tour lies below their limit.
    if (result.outcome != SearchOutcome::found) return COST_CEILING;
    write_tour(task.instance, result.order, tour, last_fixed);
    return result.cost * unit + task.instance.offset;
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
    return std::max(sets / SETS_PER_BRANCH, FEWEST_BRANCHES);
}
