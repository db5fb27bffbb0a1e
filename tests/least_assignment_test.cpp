// The cheapest assignment and the steps that lie on assignments a little
// dearer, and perfect matchings over sets of steps, against trying every
// assignment: on small problems of few weights, where many assignments tie,
// with forbidden steps, and with rows and columns that are any nodes, not
// the first few.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "search/least_assignment.h"

namespace {

struct Problem {
    StepMatrix step{};
    Nodes rows;
    Nodes columns;
};

// k rows and k columns drawn from every node, steps of 0 to `widest`, about
// one in `forbid_one_in` forbidden.
Problem drawn_problem(std::int32_t k, Cost widest, std::int32_t forbid_one_in, std::mt19937& random) {
    Problem problem;
    for (auto& row : problem.step) row.fill(NO_STEP);
    std::vector<std::int32_t> nodes(MAX_CITIES);
    std::iota(nodes.begin(), nodes.end(), 0);
    for (Nodes* side : {&problem.rows, &problem.columns}) {
        std::shuffle(nodes.begin(), nodes.end(), random);
        side->count = k;
        std::copy(nodes.begin(), nodes.begin() + k, side->node.begin());
    }
    std::uniform_int_distribution<Cost> weight(0, widest);
    std::uniform_int_distribution<std::int32_t> forbid(0, forbid_one_in - 1);
    for (std::int32_t i = 0; i < k; ++i) {
        for (std::int32_t j = 0; j < k; ++j) {
            const Cost drawn = weight(random);
            if (forbid(random) != 0) problem.step[problem.rows.node[i]][problem.columns.node[j]] = drawn;
        }
    }
    return problem;
}

// By row and column, the cheapest whole assignment that takes that step, by
// trying every one; NO_STEP where none does without a forbidden step.
std::vector<std::vector<Cost>> cheapest_taking_each_step(const Problem& problem) {
    const std::int32_t k = problem.rows.count;
    std::vector<std::vector<Cost>> cheapest(k, std::vector<Cost>(k, NO_STEP));
    std::vector<std::int32_t> column_at(k);
    std::iota(column_at.begin(), column_at.end(), 0);
    do {
        Cost cost = 0;
        for (std::int32_t i = 0; i < k && cost < NO_STEP; ++i) {
            const Cost step = problem.step[problem.rows.node[i]][problem.columns.node[column_at[i]]];
            cost = step >= NO_STEP ? NO_STEP : cost + step;
        }
        for (std::int32_t i = 0; i < k; ++i) cheapest[i][column_at[i]] = std::min(cheapest[i][column_at[i]], cost);
    } while (std::next_permutation(column_at.begin(), column_at.end()));
    return cheapest;
}

template <typename Value>
class LeastAssignment : public testing::Test {};
using Values = testing::Types<Cost, NarrowValue>;
TYPED_TEST_SUITE(LeastAssignment, Values);

TYPED_TEST(LeastAssignment, IsTheCheapestAndSaysWhichStepsLieOnOneWithinEachSpare) {
    using Value = TypeParam;
    std::mt19937 random(2027);
    for (std::int32_t k = 1; k <= 7; ++k) {
        for (std::int32_t draw = 0; draw < 150; ++draw) {
            // Some near the most that 32 bits price.
            const Cost widest = draw % 4 == 0 ? 1 : draw % 4 == 1 ? 3 : draw % 4 == 2 ? 9 : MOST_NARROW_STEP;
            const Problem problem = drawn_problem(k, widest, 2 + draw % 5, random);
            const std::vector<std::vector<Cost>> cheapest = cheapest_taking_each_step(problem);
            Cost least = NO_STEP;
            for (const auto& row : cheapest) least = std::min(least, *std::min_element(row.begin(), row.end()));
            if (least >= NO_STEP) continue;
            const ValueMatrix<Value> step = priced_in<Value>(problem.step);
            const BasicAssignment<Value> assignment = least_assignment(step, problem.rows, problem.columns);
            const std::string what = "k " + std::to_string(k) + ", draw " + std::to_string(draw);
            ASSERT_EQ(assignment.cost, least) << what;
            std::uint32_t every_column = 0;
            for (std::int32_t j = 0; j < k; ++j) every_column |= std::uint32_t{1} << problem.columns.node[j];

            for (Cost spare = 0; spare <= MOST_SPARE_TRACED + 2; ++spare) {
                const NodeSets taken = columns_within(step, assignment, problem.rows, problem.columns, spare);
                for (std::int32_t i = 0; i < k; ++i) {
                    for (std::int32_t j = 0; j < k; ++j) {
                        const std::int32_t row = problem.rows.node[i];
                        const std::int32_t column = problem.columns.node[j];
                        const bool says = (taken[row] >> column & 1U) != 0;
                        const bool lies_on_one = cheapest[i][j] <= least + spare;
                        const std::string where = what + ", spare " + std::to_string(spare) + ", step " +
                                                  std::to_string(row) + " to " + std::to_string(column);
                        // Past the spare it traces, it may keep steps no such
                        // assignment takes, never drop one.
                        if (spare <= MOST_SPARE_TRACED) {
                            EXPECT_EQ(says, lies_on_one) << where;
                        } else if (lies_on_one) {
                            EXPECT_TRUE(says) << where;
                        }
                    }
                    EXPECT_EQ(taken[problem.rows.node[i]] & ~every_column, 0U) << what;
                }
            }
        }
    }
}

// A row's steps within a spare, against their reduced costs summed in 64
// bits: of any set of columns, the last node's among them, and those the
// spare meets exactly; the potentials of the other columns far off, as a
// state's are once they are joined.
TYPED_TEST(LeastAssignment, ColumnsFittingAreThoseWithinTheSpare) {
    using Value = TypeParam;
    std::mt19937 random(2031);
    std::uniform_int_distribution<Cost> weight(0, MOST_NARROW_STEP);
    std::uniform_int_distribution<Cost> potential(-MOST_NARROW_STEP, MOST_NARROW_STEP);
    std::uniform_int_distribution<Cost> far_off(-(Cost{1} << 29), Cost{1} << 29);
    for (std::int32_t draw = 0; draw < 2000; ++draw) {
        StepMatrix steps{};
        BasicAssignment<Value> a;
        const auto row = static_cast<std::int32_t>(random() % MAX_CITIES);
        const auto columns = static_cast<NodeSet>(random() & ((NodeSet{1} << MAX_CITIES) - 1));
        const Cost spare = draw % 3 == 0 ? 0 : weight(random);
        a.row_potential[row] = static_cast<Value>(potential(random));
        for (std::int32_t column = 0; column < MAX_CITIES; ++column) {
            const bool in = (columns >> column & 1U) != 0;
            a.column_potential[column] = static_cast<Value>(in ? potential(random) : far_off(random));
            const Cost at_the_spare = spare + a.row_potential[row] + a.column_potential[column];
            const auto kind = random() % 8;
            steps[row][column] = kind == 0                        ? NO_STEP
                                 : kind < 3 && at_the_spare >= 0 ? at_the_spare + (kind == 2 ? 1 : 0)
                                                                  : weight(random);
        }
        const ValueMatrix<Value> step = priced_in<Value>(steps);
        NodeSet expected = 0;
        for (std::int32_t column = 0; column < MAX_CITIES; ++column) {
            const Cost reduced = Cost{step[row][column]} - a.row_potential[row] - a.column_potential[column];
            if ((columns >> column & 1U) != 0 && reduced <= spare) expected |= NodeSet{1} << column;
        }
        EXPECT_EQ(columns_fitting(step, a, row, columns, spare), expected) << "draw " << draw;
    }
}

// A row and a column taken out of the cheapest assignment, the row left
// without its column assigned again: the cost rises by exactly what the
// repair says, to the cheapest without them, where the room is wider than
// that; with room up to the rise itself, the repair says it needs that
// much or more.
TYPED_TEST(LeastAssignment, RepairWithinRoomRisesByItsWayOrSaysItHasNone) {
    using Value = TypeParam;
    std::mt19937 random(2039);
    for (std::int32_t k = 2; k <= 7; ++k) {
        for (std::int32_t draw = 0; draw < 60; ++draw) {
            const Cost widest = draw % 3 == 0 ? 2 : draw % 3 == 1 ? 9 : MOST_NARROW_STEP;
            const Problem problem = drawn_problem(k, widest, 3 + draw % 4, random);
            const std::vector<std::vector<Cost>> cheapest = cheapest_taking_each_step(problem);
            const ValueMatrix<Value> step = priced_in<Value>(problem.step);
            const BasicAssignment<Value> a = least_assignment(step, problem.rows, problem.columns);
            if (a.cost >= NO_STEP) continue;
            for (std::int32_t i = 0; i < k; ++i) {
                for (std::int32_t j = 0; j < k; ++j) {
                    const std::int32_t row = problem.rows.node[i];
                    const std::int32_t column = problem.columns.node[j];
                    if (cheapest[i][j] >= NO_STEP || a.column_of_row[row] == column) continue;
                    Nodes rows;
                    Nodes columns;
                    for (std::int32_t other = 0; other < k; ++other) {
                        if (other != i) rows.node[rows.count++] = problem.rows.node[other];
                        if (other != j) columns.node[columns.count++] = problem.columns.node[other];
                    }
                    const Cost without = cheapest[i][j] - problem.step[row][column];
                    const Cost base = a.cost - a.row_potential[row] - a.column_potential[column];
                    const Cost rise = without - base;
                    const std::string what = "k " + std::to_string(k) + ", draw " + std::to_string(draw) +
                                             ", without " + std::to_string(row) + " to " + std::to_string(column);
                    for (const Cost room : {rise, rise + 1, rise / 2, Cost{MOST_NARROW_STEP} * 2}) {
                        if (room < 1) continue;
                        BasicAssignment<Value> after = a;
                        after.row_of_column[a.column_of_row[row]] = NO_NODE;
                        const Cost said = assign_row_within(step, after, a.row_of_column[column], columns,
                                                            static_cast<Value>(room));
                        if (room <= rise) {
                            EXPECT_GE(said, room) << what << ", room " << room;
                            continue;
                        }
                        ASSERT_EQ(said, rise) << what << ", room " << room;
                        EXPECT_EQ(assignment_cost(step, after, rows), without) << what;
                        for (std::int32_t r = 0; r < rows.count; ++r) {
                            EXPECT_EQ(after.row_of_column[after.column_of_row[rows.node[r]]], rows.node[r]) << what;
                        }
                    }
                }
            }
        }
    }
}

// Each row matched in turn by an augmenting path: all are exactly where
// some perfect matching exists, and then the steps said to lie on one are
// those that do.
TEST(Matching, IsPerfectExactlyWhereOneExistsAndSaysWhichStepsLieOnOne) {
    std::mt19937 random(2029);
    for (std::int32_t k = 1; k <= 7; ++k) {
        for (std::int32_t draw = 0; draw < 200; ++draw) {
            // Steps of 0 and 1, those of 1 forbidden: from dense to sparse.
            const Problem problem = drawn_problem(k, 1, 2 + draw % 4, random);
            NodeSets steps{};
            for (std::int32_t i = 0; i < k; ++i) {
                for (std::int32_t j = 0; j < k; ++j) {
                    const std::int32_t row = problem.rows.node[i];
                    const std::int32_t column = problem.columns.node[j];
                    if (problem.step[row][column] == 0) steps[row] |= std::uint32_t{1} << column;
                }
            }
            const std::vector<std::vector<Cost>> cheapest = cheapest_taking_each_step(problem);
            bool exists = false;
            for (const auto& row : cheapest) exists = exists || *std::min_element(row.begin(), row.end()) == 0;

            Matching matching;
            matching.row_of_column.fill(NO_NODE);
            // Stale columns, as a search leaves them: they must not count.
            matching.column_of_row.fill(problem.columns.node[0]);
            bool all_matched = true;
            for (std::int32_t i = 0; i < k; ++i) {
                all_matched = match_row(steps, matching, problem.rows.node[i]) && all_matched;
            }
            const std::string what = "k " + std::to_string(k) + ", draw " + std::to_string(draw);
            ASSERT_EQ(all_matched, exists) << what;
            if (!exists) continue;
            for (std::int32_t i = 0; i < k; ++i) {
                const std::int32_t row = problem.rows.node[i];
                const std::int32_t column = matching.column_of_row[row];
                ASSERT_EQ(matching.row_of_column[column], row) << what;
                ASSERT_NE(steps[row] >> column & 1U, 0U) << what;
            }
            const NodeSets on_one = steps_on_some_matching(steps, matching.column_of_row, set_of(problem.rows),
                                                           set_of(problem.columns));
            for (std::int32_t i = 0; i < k; ++i) {
                for (std::int32_t j = 0; j < k; ++j) {
                    const std::int32_t row = problem.rows.node[i];
                    const std::int32_t column = problem.columns.node[j];
                    EXPECT_EQ((on_one[row] >> column & 1U) != 0, cheapest[i][j] == 0)
                        << what << ", step " << row << " to " << column;
                }
            }
        }
    }
}

}  // namespace
