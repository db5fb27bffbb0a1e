// The cheapest assignment by the Hungarian method (Kuhn, 1955), one shortest
// augmenting path per row: see least_assignment.h.

#include "least_assignment.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "nearest_by_selects.h"

namespace {

// One past the last node, so it indexes the extra entry of row_of_column and can't clash with a
// real column.
constexpr std::int32_t START_COLUMN = MAX_CITIES;

// Above every reduced cost.
template <typename Value>
constexpr Value UNREACHED = NO_STEP_IN<Value> * 4;

}  // namespace

template <typename Value>
Value assign_row_within(const ValueMatrix<Value>& step, BasicAssignment<Value>& a, std::int32_t free_row,
                        const Nodes& columns, Value room) {
    // Dijkstra's search over reduced costs from `free_row`, the potentials
    // moved once at the end by how far short of the free column each
    // column reached lies (Jonker and Volgenant, 1987). The columns not yet
    // reached are a set of their places in `columns`, walked in its order,
    // which settles ties as that order would, and those reached apart:
    // each pass looks at the ones it needs, without a test that guesses
    // wrong half the time, and a column reached leaves without moving the
    // rest.
    std::array<Value, MAX_CITIES + 1> distance;
    std::array<std::int32_t, MAX_CITIES + 1> came_from;
    std::array<std::int32_t, MAX_CITIES> reached;
    static_assert(MAX_CITIES < 32);
    std::uint32_t unreached = (std::uint32_t{1} << columns.count) - 1;
    std::int32_t reached_count = 0;
    // Every column's way back set, as lower_and_pick reads it.
    for (std::int32_t i = 0; i < columns.count; ++i) {
        distance[columns.node[i]] = UNREACHED<Value>;
        came_from[columns.node[i]] = START_COLUMN;
    }

    a.row_of_column[START_COLUMN] = free_row;
    distance[START_COLUMN] = 0;
    std::int32_t column = START_COLUMN;
    do {
        if (column != START_COLUMN) reached[reached_count++] = column;
        const std::int32_t row = a.row_of_column[column];
        const Value base = distance[column] - a.row_potential[row];
        Value closest = UNREACHED<Value>;
        auto closest_at = static_cast<std::int32_t>(std::countr_zero(unreached));
        for (std::uint32_t places = unreached; places != 0; places &= places - 1) {
            const auto i = static_cast<std::int32_t>(std::countr_zero(places));
            const std::int32_t next = columns.node[i];
            lower_and_pick(base + step[row][next] - a.column_potential[next], column, distance[next], came_from[next],
                           i, closest, closest_at);
        }
        // Every way still to be found is at least that long.
        if (closest >= room) return closest;
        column = columns.node[closest_at];
        unreached &= ~(std::uint32_t{1} << closest_at);
    } while (a.row_of_column[column] != NO_NODE);

    const Value length = distance[column];
    a.row_potential[free_row] += length;
    for (std::int32_t i = 0; i < reached_count; ++i) {
        const Value short_by = length - distance[reached[i]];
        a.row_potential[a.row_of_column[reached[i]]] += short_by;
        a.column_potential[reached[i]] -= short_by;
    }
    while (column != START_COLUMN) {
        const std::int32_t previous = came_from[column];
        const std::int32_t row = a.row_of_column[previous];
        a.row_of_column[column] = row;
        a.column_of_row[row] = column;
        column = previous;
    }
    return length;
}

template <typename Value>
void assign_row(const ValueMatrix<Value>& step, BasicAssignment<Value>& a, std::int32_t free_row,
                const Nodes& columns) {
    assign_row_within(step, a, free_row, columns, std::numeric_limits<Value>::max());
}

template <typename Value>
BasicAssignment<Value> least_assignment(const ValueMatrix<Value>& step, const Nodes& rows, const Nodes& columns) {
    BasicAssignment<Value> assignment;
    assignment.row_of_column.fill(NO_NODE);
    for (std::int32_t i = 0; i < rows.count; ++i) assign_row(step, assignment, rows.node[i], columns);
    assignment.cost = assignment_cost(step, assignment, rows);
    return assignment;
}

template <typename Value>
Cost assignment_cost(const ValueMatrix<Value>& step, const BasicAssignment<Value>& assignment, const Nodes& rows) {
    Cost cost = 0;
    for (std::int32_t i = 0; i < rows.count; ++i) {
        const std::int32_t row = rows.node[i];
        cost += step[row][assignment.column_of_row[row]];
    }
    return cost;
}

namespace {

// Sets of rows, each named by the column it is assigned: bit c for the row
// assigned column c. A row's steps then lead straight to the rows named by
// the columns they enter, and Warshall's closure runs over every word at
// once, which the compiler lays out in vectors.
using RowSets = std::array<std::uint32_t, 32>;

// By reduced cost w up to SPARE, and by row, the columns its step of cost w
// enters, counted in registers: which steps fit is as good as random, and
// a set chosen by cost at each step would wait on the store before it.
template <std::int32_t SPARE, typename Value>
void columns_by_cost(const ValueMatrix<Value>& step, const BasicAssignment<Value>& a, const Nodes& rows,
                     const Nodes& columns, std::array<RowSets, MOST_SPARE_TRACED + 1>& columns_at) {
    for (std::int32_t i = 0; i < rows.count; ++i) {
        const std::int32_t row = rows.node[i];
        std::array<std::uint32_t, SPARE + 1> at{};
        for (std::int32_t j = 0; j < columns.count; ++j) {
            const std::int32_t column = columns.node[j];
            const Value reduced = step[row][column] - a.row_potential[row] - a.column_potential[column];
            for (std::int32_t w = 0; w <= SPARE; ++w) at[w] |= static_cast<std::uint32_t>(reduced == w) << column;
        }
        const std::int32_t named = a.column_of_row[row];
        for (std::int32_t w = 0; w <= SPARE; ++w) columns_at[w][named] = at[w];
    }
}

// With `led` the rows each row's steps lead to, by the columns they are
// assigned, every row each leads to by a way of such steps: Warshall's
// closure, one row at a time as the way through.
void close_over_ways(RowSets& led, NodeSet vias) {
    for (; vias != 0; vias &= vias - 1) {
        const auto via = static_cast<std::int32_t>(std::countr_zero(vias));
        const std::uint32_t onward = led[via];
        for (std::uint32_t& from : led) from |= onward & (0U - (from >> via & 1U));
    }
}

// By row, those of its steps (`steps`, by the column it is assigned) into
// the column of a row that leads back to it (`led`, closed over ways):
// where both lead to the same rows, as each leads to itself. The rows fall
// in a few such groups, and a set for each costs less than a test for each
// step. Tarjan's search for the strongly connected parts took the 32-bit
// build a tenth fewer instructions than the closure and the groups, and
// both builds a tenth more time: its branches follow the steps, where the
// closure takes none.
NodeSets steps_leading_back(const RowSets& steps, const RowSets& led,
                            const std::array<std::int32_t, MAX_CITIES>& column_of_row, NodeSet rows,
                            NodeSet columns) {
    std::array<std::uint32_t, MAX_CITIES> led_to_by_group;
    std::array<std::uint32_t, MAX_CITIES> group_rows;
    std::array<std::int32_t, MAX_CITIES> group_of;
    std::int32_t groups = 0;
    for (; columns != 0; columns &= columns - 1) {
        const auto named = static_cast<std::int32_t>(std::countr_zero(columns));
        std::int32_t group = 0;
        while (group < groups && led_to_by_group[group] != led[named]) ++group;
        if (group == groups) {
            led_to_by_group[groups] = led[named];
            group_rows[groups++] = 0;
        }
        group_rows[group] |= std::uint32_t{1} << named;
        group_of[named] = group;
    }
    NodeSets taken{};
    for (; rows != 0; rows &= rows - 1) {
        const auto row = static_cast<std::int32_t>(std::countr_zero(rows));
        const std::int32_t named = column_of_row[row];
        taken[row] = steps[named] & group_rows[group_of[named]];
    }
    return taken;
}

}  // namespace

template <typename Value>
NodeSets columns_within(const ValueMatrix<Value>& step, const BasicAssignment<Value>& a, const Nodes& rows,
                        const Nodes& columns, Cost spare) {
    NodeSets taken{};
    if (spare > MOST_SPARE_TRACED) {
        const NodeSet column_set = set_of(columns);
        for (std::int32_t i = 0; i < rows.count; ++i) {
            taken[rows.node[i]] = columns_fitting(step, a, rows.node[i], column_set, spare);
        }
        return taken;
    }
    // led_to[d][c]: the rows the row assigned c leads to at a cost of at
    // most d, itself among them: its own column is a step of no cost. At
    // no cost, first by one step, then by Warshall's closure, one row at a
    // time as the way through. Forbidden steps cost far more than any
    // spare traced.
    std::array<RowSets, MOST_SPARE_TRACED + 1> columns_at;
    std::array<RowSets, MOST_SPARE_TRACED + 1> led_to;
    switch (spare) {
        case 0: columns_by_cost<0>(step, a, rows, columns, columns_at); break;
        case 1: columns_by_cost<1>(step, a, rows, columns, columns_at); break;
        case 2: columns_by_cost<2>(step, a, rows, columns, columns_at); break;
        default: columns_by_cost<3>(step, a, rows, columns, columns_at); break;
    }
    RowSets& free = led_to[0];
    free.fill(0);
    for (std::int32_t j = 0; j < columns.count; ++j) {
        const std::int32_t column = columns.node[j];
        free[column] = columns_at[0][column];
    }
    const auto union_over = [](std::uint32_t set, const RowSets& of) {
        std::uint32_t all = 0;
        for (; set != 0; set &= set - 1) all |= of[std::countr_zero(set)];
        return all;
    };
    const NodeSet column_set = set_of(columns);
    close_over_ways(free, column_set);
    if (spare == 0) return steps_leading_back(columns_at[0], free, a.column_of_row, set_of(rows), column_set);
    // A way of cost at most d: a way at no cost, a step of cost w, then a
    // way of cost at most d - w.
    for (Cost d = 1; d <= spare; ++d) {
        for (std::int32_t j = 0; j < columns.count; ++j) {
            const std::int32_t named = columns.node[j];
            std::uint32_t led = free[named];
            for (Cost w = 1; w <= d; ++w) led |= union_over(union_over(free[named], columns_at[w]), led_to[d - w]);
            led_to[d][named] = led;
        }
    }
    // The step into c at reduced cost w, given the way back within the
    // rest from the row that loses c to the row that takes it.
    for (std::int32_t i = 0; i < rows.count; ++i) {
        const std::int32_t named = a.column_of_row[rows.node[i]];
        std::uint32_t open = 0;
        for (Cost w = 0; w <= spare; ++w) {
            for (std::uint32_t candidates = columns_at[w][named]; candidates != 0; candidates &= candidates - 1) {
                const auto column = static_cast<std::int32_t>(std::countr_zero(candidates));
                open |= (led_to[spare - w][column] >> named & 1U) << column;
            }
        }
        taken[rows.node[i]] = open;
    }
    return taken;
}

bool match_row(const NodeSets& steps, Matching& matching, std::int32_t free_row) {
    // By column, the row whose step first reached it.
    std::array<std::int32_t, MAX_CITIES> came_from;
    std::array<std::int32_t, MAX_CITIES> waiting;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::uint32_t reached = 0;
    waiting[last++] = free_row;
    while (first < last) {
        const std::int32_t row = waiting[first++];
        for (std::uint32_t next = steps[row] & ~reached; next != 0; next &= next - 1) {
            std::int32_t column = std::countr_zero(next);
            reached |= std::uint32_t{1} << column;
            came_from[column] = row;
            if (matching.row_of_column[column] != NO_NODE) {
                waiting[last++] = matching.row_of_column[column];
                continue;
            }
            // Free: each row on the way back takes the column it reached.
            for (;;) {
                const std::int32_t taker = came_from[column];
                const std::int32_t given_up = matching.column_of_row[taker];
                matching.column_of_row[taker] = column;
                matching.row_of_column[column] = taker;
                if (taker == free_row) return true;
                column = given_up;
            }
        }
    }
    return false;
}

NodeSets steps_on_some_matching(const NodeSets& steps, const std::array<std::int32_t, MAX_CITIES>& column_of_row,
                                NodeSet rows, NodeSet columns) {
    RowSets by_column{};
    for (NodeSet left = rows; left != 0; left &= left - 1) {
        const auto row = static_cast<std::int32_t>(std::countr_zero(left));
        by_column[column_of_row[row]] = steps[row];
    }
    RowSets led = by_column;
    close_over_ways(led, columns);
    return steps_leading_back(by_column, led, column_of_row, rows, columns);
}

template void assign_row(const ValueMatrix<Cost>&, BasicAssignment<Cost>&, std::int32_t, const Nodes&);
template void assign_row(const ValueMatrix<NarrowValue>&, BasicAssignment<NarrowValue>&, std::int32_t, const Nodes&);
template Cost assign_row_within(const ValueMatrix<Cost>&, BasicAssignment<Cost>&, std::int32_t, const Nodes&, Cost);
template NarrowValue assign_row_within(const ValueMatrix<NarrowValue>&, BasicAssignment<NarrowValue>&, std::int32_t,
                                       const Nodes&, NarrowValue);
template BasicAssignment<Cost> least_assignment(const ValueMatrix<Cost>&, const Nodes&, const Nodes&);
template BasicAssignment<NarrowValue> least_assignment(const ValueMatrix<NarrowValue>&, const Nodes&, const Nodes&);
template Cost assignment_cost(const ValueMatrix<Cost>&, const BasicAssignment<Cost>&, const Nodes&);
template Cost assignment_cost(const ValueMatrix<NarrowValue>&, const BasicAssignment<NarrowValue>&, const Nodes&);
template NodeSets columns_within(const ValueMatrix<Cost>&, const BasicAssignment<Cost>&, const Nodes&, const Nodes&,
                                 Cost);
template NodeSets columns_within(const ValueMatrix<NarrowValue>&, const BasicAssignment<NarrowValue>&, const Nodes&,
                                 const Nodes&, Cost);
