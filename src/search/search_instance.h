// The tour search's working form of a problem, shared by the exact searches
// and the heuristic.
//
// A call completes the tour behind a fixed prefix: from the city at the last
// fixed position through every city still to place, back to city 0. Node 0
// stands for both ends of that path (it leaves like the last fixed city and
// is entered like city 0), so the path is a closed cycle through node 0 and
// nodes 1 .. node_count-1, the cities still to place in the order the call
// received them.
//
// Steps are reduced by the potentials of the cheapest assignment (see
// least_assignment.h): the step from r to c loses row(r) + column(c). Every
// cycle leaves and enters each node once, so every cycle's cost drops by the
// same offset, the assignment's cost: cheapest cycles, ties and their order
// all stay as they were, no step is negative, and a cycle's reduced cost is
// only its excess over that lower bound, which keeps the numbers small.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "step_matrix.h"
#include "tour_data.h"

// A set of nodes 1 .. node_count-1, bit i standing for node i+1.
using NodeSet = std::uint32_t;

// Positions 0 .. node_count-1 hold node 0 and then every other node once.
using NodeOrder = std::array<std::int32_t, MAX_CITIES>;

struct SearchInstance {
    std::int32_t node_count = 0;
    // Every cycle's true cost is its reduced cost plus this.
    Cost offset = 0;
    // step[from][to], reduced, at least 0; NO_STEP on the diagonal.
    StepMatrix step{};
    // What the reduction took off: step[from][to] is the weight less
    // leave_reduction[from] and enter_reduction[to].
    std::array<Cost, MAX_CITIES> leave_reduction{};
    std::array<Cost, MAX_CITIES> enter_reduction{};
    // The city each node 1 .. node_count-1 stands for.
    std::array<City, MAX_CITIES> city{};
};

// The step's weight, with both reductions given back. Reduced steps are not
// symmetric where the weights are; every cycle weighs the same amount more
// by these than by the steps.
inline Cost step_weight(const SearchInstance& instance, std::int32_t from, std::int32_t to) {
    return instance.step[from][to] + instance.leave_reduction[from] + instance.enter_reduction[to];
}

// The cycles to look at: those whose reduced cost is below `limit`. Of them a
// search finds the cheapest, and of the cheapest the first in the search order.
struct SearchTask {
    SearchInstance instance;
    Cost limit = 0;
};

enum class SearchOutcome {
    found,             // `cost` and `order` hold the answer
    none_below_limit,  // no cycle costs less than the limit
    gave_up,           // the search ran out of its allowance first
};

struct SearchResult {
    SearchOutcome outcome = SearchOutcome::gave_up;
    Cost cost = 0;  // reduced
    NodeOrder order{};
    std::int64_t branches = 0;  // opened by branch and bound
};

// The problem of completing `tour` behind position last_fixed
// (0 <= last_fixed <= city_count-3). Only the top call holds back tours at or
// above COST_CEILING; deeper calls look at every tour.
SearchTask make_search_task(const Tour& tour, std::int32_t last_fixed);

// Takes out a factor common to every reduced step, and returns it (1 if
// none): a cycle's reduced cost is then its own divided by it, so the
// cheapest cycles, their ties and their order all stay, and weights that
// are multiples of a unit apart search as fast as small ones. The limit
// divides too, rounded up: a cost below it stays below it. The reductions
// change so that the weights they give back are symmetric where they were.
Cost divide_out_common_factor(SearchTask& task);

// The order every node starts in: 0, 1, 2, ...
NodeOrder natural_order(std::int32_t node_count);

// The search order, one step down: the node at position `next` is exchanged
// with the one at position `pick`, which thereby becomes the next on the path.
inline void place_next(NodeOrder& order, std::int32_t next, std::int32_t pick) {
    std::swap(order[next], order[pick]);
}

Cost cycle_cost(const SearchInstance& instance, const NodeOrder& order);

// Writes a cycle back into `tour` behind position last_fixed.
void write_tour(const SearchInstance& instance, const NodeOrder& order,
                Tour& tour, std::int32_t last_fixed);
