// The cheapest assignment: each of a set of rows (nodes to leave) gets a
// distinct column (node to enter) at the least total step cost, by the
// Hungarian method (Kuhn, 1955) in its shortest-augmenting-path form. Each
// row is added by one augmenting path in O(k^2) for k columns, so a whole
// assignment takes O(k^3), and one row and column changed takes O(k^2).
//
// The potentials prove the assignment cheapest: step(r, c) >= row(r) +
// column(c) for every pair, with equality on the pairs assigned. Every
// cycle through the nodes is an assignment, so the cost is a lower bound on
// every cycle, and the potentials' reduced costs are a bound for each step.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "step_matrix.h"

inline constexpr std::int32_t NO_NODE = -1;

// The values an assignment is priced in: Cost, or where every step allowed
// and every limit is small, 32 bits, which a 32-bit CPU adds and compares
// several times as fast (NarrowValue).
using NarrowValue = std::int32_t;

template <typename Value>
using ValueMatrix = std::array<std::array<Value, MAX_CITIES>, MAX_CITIES>;

// A step none may take, in each: above any sum of the steps allowed, and in
// 32 bits with room for the potentials an assignment forced to take it
// leaves, and for a whole assignment of such steps.
template <typename Value>
inline constexpr Value NO_STEP_IN = NO_STEP;
template <>
inline constexpr NarrowValue NO_STEP_IN<NarrowValue> = NarrowValue{1} << 25;

// Steps at most this, and limits as small, are priced in 32 bits.
inline constexpr Cost MOST_NARROW_STEP = Cost{1} << 20;

// The steps priced in Value, forbidden ones as NO_STEP_IN.
template <typename Value>
ValueMatrix<Value> priced_in(const StepMatrix& step) {
    ValueMatrix<Value> priced;
    for (std::int32_t from = 0; from < MAX_CITIES; ++from) {
        for (std::int32_t to = 0; to < MAX_CITIES; ++to) {
            priced[from][to] = step[from][to] >= NO_STEP ? NO_STEP_IN<Value> : static_cast<Value>(step[from][to]);
        }
    }
    return priced;
}

template <typename Value>
struct BasicAssignment {
    // One more column: the one an augmenting path starts from.
    std::array<Value, MAX_CITIES + 1> row_potential{};
    std::array<Value, MAX_CITIES + 1> column_potential{};
    std::array<std::int32_t, MAX_CITIES> column_of_row{};
    std::array<std::int32_t, MAX_CITIES + 1> row_of_column{};
    Cost cost = 0;
};

using Assignment = BasicAssignment<Cost>;

// The nodes of one side of an assignment: the first `count` are set. The
// searches make a list for each state, and zeroing the rest would cost as
// much as filling it.
struct Nodes {
    std::array<std::int32_t, MAX_CITIES> node;
    std::int32_t count = 0;
};

// Assigns `free_row` a column among `columns`, one of which must be free,
// and keeps the assignment cheapest. The potentials must be feasible for
// every row assigned so far and `free_row`.
template <typename Value>
void assign_row(const ValueMatrix<Value>& step, BasicAssignment<Value>& assignment, std::int32_t free_row,
                const Nodes& columns);

// The same where the assignment is wanted only if its cost rises by less
// than `room`: the rise, or, once the shortest way to a free column is
// known to take `room` or more, that much or more with the assignment left
// half repaired. Where every assigned step's reduced cost is 0, as
// assign_row leaves them, the cost rises by exactly the way's length.
template <typename Value>
Value assign_row_within(const ValueMatrix<Value>& step, BasicAssignment<Value>& assignment, std::int32_t free_row,
                        const Nodes& columns, Value room);

// The cheapest assignment of `rows` to `columns`, as many of each, from
// nothing. Steps must be at least 0.
template <typename Value>
BasicAssignment<Value> least_assignment(const ValueMatrix<Value>& step, const Nodes& rows, const Nodes& columns);

template <typename Value>
Cost assignment_cost(const ValueMatrix<Value>& step, const BasicAssignment<Value>& assignment, const Nodes& rows);

// A set of nodes, bit i standing for node i.
using NodeSet = std::uint32_t;

// By node, a set of nodes.
using NodeSets = std::array<NodeSet, MAX_CITIES>;

// How many nodes a set holds. Built for any CPU of its kind, std::popcount
// calls the runtime library, and the searches count a set for every row
// or vertex of every state.
constexpr std::int32_t count_of(NodeSet set) {
    set -= set >> 1 & 0x55555555U;
    set = (set & 0x33333333U) + (set >> 2 & 0x33333333U);
    return static_cast<std::int32_t>(((set + (set >> 4)) & 0x0F0F0F0FU) * 0x01010101U >> 24);
}

// The set of `nodes`.
inline NodeSet set_of(const Nodes& nodes) {
    NodeSet set = 0;
    for (std::int32_t i = 0; i < nodes.count; ++i) set |= NodeSet{1} << nodes.node[i];
    return set;
}

// The columns among `columns` whose step from `row` has a reduced cost of
// at most `spare`; forbidden steps cost far more than any spare, which so
// fits in Value.
template <typename Value>
NodeSet columns_fitting(const ValueMatrix<Value>& step, const BasicAssignment<Value>& a, std::int32_t row,
                        NodeSet columns, Cost spare) {
    // Compared in Value, the row's potential on the spare's side: a 32-bit
    // CPU compares 64 bits in several steps.
    const Value most = static_cast<Value>(spare) + a.row_potential[row];
    NodeSet fit = 0;
    NodeSet one_at_a_time = columns;
#ifdef __SSE2__
    // Every column of the row four at a time, in sums that wrap, and those
    // outside `columns` dropped after: one column at a time, this took a
    // fifth of the search over fragments.
    if constexpr (std::is_same_v<Value, NarrowValue>) {
        constexpr std::int32_t IN_VECTORS = MAX_CITIES / 4 * 4;
        const __m128i bar = _mm_set1_epi32(most);
        for (std::int32_t column = 0; column < IN_VECTORS; column += 4) {
            const __m128i steps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&step[row][column]));
            const __m128i potentials =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(&a.column_potential[column]));
            const __m128i over = _mm_cmpgt_epi32(_mm_sub_epi32(steps, potentials), bar);
            fit |= static_cast<NodeSet>(~_mm_movemask_ps(_mm_castsi128_ps(over)) & 0xF) << column;
        }
        fit &= columns;
        one_at_a_time &= ~((NodeSet{1} << IN_VECTORS) - 1);
    }
#endif
    // Without a branch: which steps fit is as good as random.
    for (NodeSet left = one_at_a_time; left != 0; left &= left - 1) {
        const auto column = static_cast<std::int32_t>(std::countr_zero(left));
        fit |= static_cast<NodeSet>(step[row][column] - a.column_potential[column] <= most) << column;
    }
    return fit;
}

// The spare up to which columns_within() traces the cheapest assignments
// that take each step.
inline constexpr Cost MOST_SPARE_TRACED = 3;

// By row, the columns it takes in some assignment of `rows` to `columns`
// at most `spare` dearer than `assignment`, a whole cheapest one; forbidden
// steps are left out. Past MOST_SPARE_TRACED, every column whose step's
// reduced cost fits in the spare.
//
// The cheapest assignment that takes the step from r into c costs the
// step's reduced cost more, and the cheapest way back: from the row
// assigned c, which has lost its column, to r, whose column is left free,
// each row on the way taking the column of the next at its reduced cost.
// The rows each row leads to at each cost up to the spare are found from
// the steps of each reduced cost: O(s^2 k^2) for k rows and spare s.
template <typename Value>
NodeSets columns_within(const ValueMatrix<Value>& step, const BasicAssignment<Value>& assignment, const Nodes& rows,
                        const Nodes& columns, Cost spare);

// ---- Perfect matchings over sets of steps -------------------------------

// Rows matched to columns, as an assignment's are, with no potentials:
// where only steps of no reduced cost may be taken, which of them is all
// there is to know. NO_NODE where none is matched.
struct Matching {
    std::array<std::int32_t, MAX_CITIES> column_of_row;
    std::array<std::int32_t, MAX_CITIES> row_of_column;
};

// Matches `free_row` by one augmenting path over `steps` (by row, a set of
// columns), breadth first, a set of columns at a time: whether one exists.
// A column no step reaches is never read; every other must be matched or
// free in `matching`.
bool match_row(const NodeSets& steps, Matching& matching, std::int32_t free_row);

// By row, those of `steps` that lie on some perfect matching of `rows` to
// `columns` by `steps`, given one, `column_of_row`: a step from r into c
// does where the row matched to c leads back to r by steps into matched
// columns, where both lie in one strongly connected part (Regin, 1994).
NodeSets steps_on_some_matching(const NodeSets& steps, const std::array<std::int32_t, MAX_CITIES>& column_of_row,
                                NodeSet rows, NodeSet columns);
