// The problem in the searches' own form: built from the tour and the weights,
// or from a larger problem after its first step; see search_instance.h.

#include "search_instance.h"

#include <algorithm>
#include <numeric>

#include "least_assignment.h"

namespace {

// Lowers every step first by its row's least step, then by the potentials of
// the cheapest assignment; what is taken off joins the offset and the
// reductions. The diagonal must hold NO_STEP.
void reduce(SearchInstance& instance) {
    const std::int32_t n = instance.node_count;
    auto& step = instance.step;
    // Steps of 0 or more make zero potentials a start for the assignment.
    for (std::int32_t from = 0; from < n; ++from) {
        const Cost least = *std::min_element(step[from].begin(), step[from].begin() + n);
        for (std::int32_t to = 0; to < n; ++to) {
            if (to != from) step[from][to] -= least;
        }
        instance.offset += least;
        instance.leave_reduction[from] += least;
    }
    Nodes every_node;
    for (std::int32_t node = 0; node < n; ++node) every_node.node[every_node.count++] = node;
    const Assignment cheapest = least_assignment(step, every_node, every_node);
    for (std::int32_t from = 0; from < n; ++from) {
        for (std::int32_t to = 0; to < n; ++to) {
            if (to != from) step[from][to] -= cheapest.row_potential[from] + cheapest.column_potential[to];
        }
    }
    for (std::int32_t node = 0; node < n; ++node) {
        instance.leave_reduction[node] += cheapest.row_potential[node];
        instance.enter_reduction[node] += cheapest.column_potential[node];
    }
    instance.offset += cheapest.cost;
}

}  // namespace

SearchTask make_search_task(const Tour& tour, std::int32_t last_fixed) {
    SearchTask task;
    SearchInstance& instance = task.instance;
    const std::int32_t n = city_count - last_fixed;
    instance.node_count = n;
    for (std::int32_t node = 1; node < n; ++node) {
        instance.city[node] = tour[last_fixed + node];
    }
    const auto from_city = [&](std::int32_t node) {
        return node == 0 ? tour[last_fixed] : instance.city[node];
    };
    const auto to_city = [&](std::int32_t node) {
        return node == 0 ? City{0} : instance.city[node];
    };
    for (std::int32_t from = 0; from < n; ++from) {
        for (std::int32_t to = 0; to < n; ++to) {
            instance.step[from][to] = from == to ? NO_STEP : Cost{weights[from_city(from)][to_city(to)]};
        }
    }
    reduce(instance);

    // Reduced cycles cost at least 0, so a limit of 0 or less admits none.
    task.limit = last_fixed == 0 ? COST_CEILING - instance.offset : NO_STEP;
    return task;
}

Cost divide_out_common_factor(SearchTask& task) {
    SearchInstance& instance = task.instance;
    const std::int32_t n = instance.node_count;
    Cost factor = 0;
    for (std::int32_t from = 0; from < n; ++from) {
        for (std::int32_t to = 0; to < n; ++to) {
            if (to != from) factor = std::gcd(factor, instance.step[from][to]);
        }
    }
    if (factor <= 1) return 1;
    for (std::int32_t from = 0; from < n; ++from) {
        for (std::int32_t to = 0; to < n; ++to) {
            if (to != from) instance.step[from][to] /= factor;
        }
    }
    // A weight is its step plus its tail's leave_reduction and its head's
    // enter_reduction, and the tree needs the weights symmetric where they
    // were. A symmetric pair's steps differ by the difference of
    // leave_reduction - enter_reduction at its nodes, a multiple of the
    // factor: that difference, counted from node 1's and divided, serves as
    // each node's leave_reduction. Both then gain the node's enter_reduction
    // divided, which keeps them symmetric and gives back the weights
    // themselves divided, to a unit at each end: the tree's multipliers
    // then start where they would on the weights undivided. With none, the
    // weights given back differ from those by a potential at each node,
    // and the paths between five hubs with weights some millions apart
    // took twice as long as with the same weights a unit apart.
    const auto floor_divided = [&](Cost value) {
        const Cost quotient = value / factor;
        return quotient * factor > value ? quotient - 1 : quotient;
    };
    const std::int32_t reference = n > 1 ? 1 : 0;
    const Cost reference_difference = instance.leave_reduction[reference] - instance.enter_reduction[reference];
    for (std::int32_t node = 0; node < n; ++node) {
        const Cost entering = floor_divided(instance.enter_reduction[node]);
        instance.leave_reduction[node] = floor_divided(instance.leave_reduction[node] - instance.enter_reduction[node] -
                                                       reference_difference) +
                                         entering;
        instance.enter_reduction[node] = entering;
    }
    if (task.limit < NO_STEP) task.limit = -floor_divided(-task.limit);
    return factor;
}

NodeOrder natural_order(std::int32_t node_count) {
    NodeOrder order{};
    for (std::int32_t position = 0; position < node_count; ++position) order[position] = position;
    return order;
}

Cost cycle_cost(const SearchInstance& instance, const NodeOrder& order) {
    Cost cost = 0;
    for (std::int32_t position = 0; position < instance.node_count; ++position) {
        const std::int32_t next = position + 1 < instance.node_count ? order[position + 1] : 0;
        cost += instance.step[order[position]][next];
    }
    return cost;
}

void write_tour(const SearchInstance& instance, const NodeOrder& order,
                Tour& tour, std::int32_t last_fixed) {
    for (std::int32_t position = 1; position < instance.node_count; ++position) {
        tour[last_fixed + position] = instance.city[order[position]];
    }
}
