// The cheapest assignment by the Hungarian method (Kuhn, 1955), one shortest
// augmenting path per row: see least_assignment.h.

#include "least_assignment.h"

#include <algorithm>

namespace {

// One past the last node, so it indexes the extra entry of row_of_column and can't clash with a
// real column.
constexpr std::int32_t START_COLUMN = MAX_CITIES;

// Above every reduced cost.
constexpr Cost UNREACHED = NO_STEP * 4;

}  // namespace

// Grows a tree of reached columns from the free row, nearest by reduced cost first, until it meets
// a column without a row, then shifts the rows along the path back. Leaves assignment.cost as it
// was.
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
        // The start column has no potential to lower, so it stays out of `reached`, and its row is
        // raised separately below.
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
        // Raising the tree's rows and lowering their columns by the same delta keeps assigned
        // pairs at reduced cost 0. With slacks 5 and 3, delta is 3 and they become 2 and 0.
        a.row_potential[free_row] += delta;
        for (std::int32_t i = 0; i < reached_count; ++i) {
            a.row_potential[a.row_of_column[reached[i]]] += delta;
            a.column_potential[reached[i]] -= delta;
        }
        for (std::int32_t i = 0; i < unreached_count; ++i) slack[unreached[i]] -= delta;
        column = unreached[closest_at];
        // Closing the gap by shifting, not by swapping in the last entry, keeps the order that
        // settles ties: {4, 7, 9} without 7 is {4, 9}.
        std::copy(unreached.begin() + closest_at + 1, unreached.begin() + unreached_count,
                  unreached.begin() + closest_at);
        --unreached_count;
    } while (a.row_of_column[column] != NO_NODE);

    // Works back from the free column: each column takes the row of the one before it, read before
    // the next turn overwrites it. The free row lands last, in the first column reached.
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
    // Zero is a valid node, so the zeroed array would look fully assigned.
    assignment.row_of_column.fill(NO_NODE);
    for (std::int32_t i = 0; i < rows.count; ++i) assign_row(step, assignment, rows.node[i], columns);
    assignment.cost = assignment_cost(step, assignment, rows);
    return assignment;
}

// Sums the steps themselves, so it needs no potentials, but each of `rows` must already have its
// column.
Cost assignment_cost(const StepMatrix& step, const Assignment& assignment, const Nodes& rows) {
    Cost cost = 0;
    for (std::int32_t i = 0; i < rows.count; ++i) {
        const std::int32_t row = rows.node[i];
        cost += step[row][assignment.column_of_row[row]];
    }
    return cost;
}
