// The cheapest assignment by the Hungarian method (Kuhn, 1955), one shortest
// augmenting path per row: see least_assignment.h.

#include "least_assignment.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::int32_t START_COLUMN = MAX_CITIES;

// Above every reduced cost.
constexpr Cost UNREACHED = NO_STEP * 4;

}  // namespace

void assign_row(const StepMatrix& step, Assignment& a, std::int32_t free_row, const Nodes& columns) {
    // The columns not yet reached, in their order, which settles ties as
    // the order of `columns` would, and those reached: each pass looks at
    // the ones it needs, without a test that guesses wrong half the time.
    std::array<Cost, MAX_CITIES + 1> slack;
    std::array<std::int32_t, MAX_CITIES + 1> came_from;
    std::array<std::int32_t, MAX_CITIES> unreached;
    std::array<std::int32_t, MAX_CITIES> reached;
    std::int32_t unreached_count = columns.count;
    std::int32_t reached_count = 0;
    for (std::int32_t i = 0; i < columns.count; ++i) {
        slack[columns.node[i]] = UNREACHED;
        unreached[i] = columns.node[i];
    }

    a.row_of_column[START_COLUMN] = free_row;
    std::int32_t column = START_COLUMN;
    do {
        if (column != START_COLUMN) reached[reached_count++] = column;
        const std::int32_t row = a.row_of_column[column];
        Cost delta = UNREACHED;
        std::int32_t closest_at = 0;
        for (std::int32_t i = 0; i < unreached_count; ++i) {
            const std::int32_t next = unreached[i];
            const Cost reduced = step[row][next] - a.row_potential[row] - a.column_potential[next];
            if (reduced < slack[next]) {
                slack[next] = reduced;
                came_from[next] = column;
            }
            if (slack[next] < delta) {
                delta = slack[next];
                closest_at = i;
            }
        }
        a.row_potential[free_row] += delta;
        for (std::int32_t i = 0; i < reached_count; ++i) {
            a.row_potential[a.row_of_column[reached[i]]] += delta;
            a.column_potential[reached[i]] -= delta;
        }
        for (std::int32_t i = 0; i < unreached_count; ++i) slack[unreached[i]] -= delta;
        column = unreached[closest_at];
        std::copy(unreached.begin() + closest_at + 1, unreached.begin() + unreached_count,
                  unreached.begin() + closest_at);
        --unreached_count;
    } while (a.row_of_column[column] != NO_NODE);

    while (column != START_COLUMN) {
        const std::int32_t previous = came_from[column];
        const std::int32_t row = a.row_of_column[previous];
        a.row_of_column[column] = row;
        a.column_of_row[row] = column;
        column = previous;
    }
}

Assignment least_assignment(const StepMatrix& step, const Nodes& rows, const Nodes& columns) {
    Assignment assignment;
    assignment.row_of_column.fill(NO_NODE);
    for (std::int32_t i = 0; i < rows.count; ++i) assign_row(step, assignment, rows.node[i], columns);
    assignment.cost = assignment_cost(step, assignment, rows);
    return assignment;
}

Cost assignment_cost(const StepMatrix& step, const Assignment& assignment, const Nodes& rows) {
    Cost cost = 0;
    for (std::int32_t i = 0; i < rows.count; ++i) {
        const std::int32_t row = rows.node[i];
        cost += step[row][assignment.column_of_row[row]];
    }
    return cost;
}

namespace {

// By reduced cost w up to SPARE, the columns each row's step of cost w
// enters, counted in registers: which steps fit is as good as random, and a
// set chosen by cost at each step would wait on the store before it.
template <std::int32_t SPARE>
void columns_by_cost(const StepMatrix& step, const Assignment& a, const Nodes& rows, const Nodes& columns,
                     std::array<NodeSets, MOST_SPARE_TRACED + 1>& columns_at) {
    for (std::int32_t i = 0; i < rows.count; ++i) {
        const std::int32_t row = rows.node[i];
        std::array<std::uint32_t, SPARE + 1> at{};
        for (std::int32_t j = 0; j < columns.count; ++j) {
            const std::int32_t column = columns.node[j];
            const Cost reduced = step[row][column] - a.row_potential[row] - a.column_potential[column];
            for (std::int32_t w = 0; w <= SPARE; ++w) at[w] |= static_cast<std::uint32_t>(reduced == w) << column;
        }
        for (std::int32_t w = 0; w <= SPARE; ++w) columns_at[w][row] = at[w];
    }
}

}  // namespace

NodeSets columns_within(const StepMatrix& step, const Assignment& a, const Nodes& rows, const Nodes& columns,
                        Cost spare) {
    NodeSets taken{};
    if (spare > MOST_SPARE_TRACED) {
        for (std::int32_t i = 0; i < rows.count; ++i) {
            const std::int32_t row = rows.node[i];
            std::uint32_t fit = 0;
            for (std::int32_t j = 0; j < columns.count; ++j) {
                const std::int32_t column = columns.node[j];
                const Cost reduced = step[row][column] - a.row_potential[row] - a.column_potential[column];
                fit |= static_cast<std::uint32_t>(reduced <= spare) << column;
            }
            taken[row] = fit;
        }
        return taken;
    }
    // Forbidden steps cost far more than any spare traced.
    std::array<NodeSets, MOST_SPARE_TRACED + 1> columns_at;
    switch (spare) {
        case 0: columns_by_cost<0>(step, a, rows, columns, columns_at); break;
        case 1: columns_by_cost<1>(step, a, rows, columns, columns_at); break;
        case 2: columns_by_cost<2>(step, a, rows, columns, columns_at); break;
        default: columns_by_cost<3>(step, a, rows, columns, columns_at); break;
    }
    const auto union_over = [](std::uint32_t set, const NodeSets& of) {
        std::uint32_t all = 0;
        for (; set != 0; set &= set - 1) all |= of[std::countr_zero(set)];
        return all;
    };

    NodeSets row_of_column;
    for (std::int32_t j = 0; j < columns.count; ++j) {
        row_of_column[columns.node[j]] = std::uint32_t{1} << a.row_of_column[columns.node[j]];
    }

    // led_to[d][r]: the rows r leads to at a cost of at most d. At no cost
    // by Warshall's closure, one row at a time as the way through.
    std::array<NodeSets, MOST_SPARE_TRACED + 1> led_to;
    NodeSets& free = led_to[0];
    for (std::int32_t i = 0; i < rows.count; ++i) {
        const std::int32_t row = rows.node[i];
        free[row] = union_over(columns_at[0][row], row_of_column) | std::uint32_t{1} << row;
    }
    for (std::int32_t v = 0; v < rows.count; ++v) {
        const std::int32_t via = rows.node[v];
        for (std::int32_t i = 0; i < rows.count; ++i) {
            const std::int32_t row = rows.node[i];
            free[row] |= free[via] & (0U - (free[row] >> via & 1U));
        }
    }
    // A way of cost at most d: a way at no cost, a step of cost w, then a
    // way of cost at most d - w.
    for (Cost d = 1; d <= spare; ++d) {
        for (std::int32_t i = 0; i < rows.count; ++i) {
            const std::int32_t row = rows.node[i];
            std::uint32_t led = free[row];
            for (Cost w = 1; w <= d; ++w) {
                const std::uint32_t entered = union_over(union_over(free[row], columns_at[w]), row_of_column);
                led |= union_over(entered, led_to[d - w]);
            }
            led_to[d][row] = led;
        }
    }
    // The step into c at reduced cost w, given the way back within the rest.
    for (std::int32_t i = 0; i < rows.count; ++i) {
        const std::int32_t row = rows.node[i];
        for (Cost w = 0; w <= spare; ++w) {
            for (std::uint32_t candidates = columns_at[w][row]; candidates != 0; candidates &= candidates - 1) {
                const auto column = static_cast<std::int32_t>(std::countr_zero(candidates));
                const std::uint32_t back = led_to[spare - w][a.row_of_column[column]] >> row & 1U;
                taken[row] |= back << column;
            }
        }
    }
    return taken;
}
