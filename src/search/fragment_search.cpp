// A cheaper completion of a path, found or ruled out by joining fragments
// where the choice is narrowest: see fragment_search.h.

#include "fragment_search.h"

#include <array>
#include <bit>

#include "least_assignment.h"

namespace {

class FragmentSearch {
public:
    FragmentSearch(const StepMatrix& step, std::int32_t node_count, Cost limit, std::int64_t budget)
        : step_(step), node_count_(node_count), limit_(limit), budget_(budget) {
        successor_.fill(NO_NODE);
        predecessor_.fill(NO_NODE);
        for (std::int32_t node = 0; node < node_count; ++node) {
            head_of_tail_[node] = node;
            tail_of_head_[node] = node;
        }
    }

    CompletionResult run(const NodeOrder& order, std::int32_t placed) {
        Join last{};
        for (std::int32_t at = 0; at < placed; ++at) last = join(order[at], order[at + 1]);
        bool found = false;
        if (fixed_ == node_count_ - 1) {
            found = closes_below_limit(last);
        } else {
            const Nodes rows = free_rows();
            const Nodes columns = free_columns();
            found = search(least_assignment(step_, rows, columns), rows, columns);
        }
        return completion_result(found, gave_up_, found_cost_, branches_);
    }

private:
    struct Step {
        std::int32_t from = 0;
        std::int32_t to = 0;
    };

    // A step taken, and what it changed.
    struct Join {
        std::int32_t from = 0;
        std::int32_t to = 0;
        // The joined fragment's ends, and the step from its tail to its
        // head as it was before being forbidden.
        std::int32_t head = 0;
        std::int32_t tail = 0;
        Cost closing_step = 0;
    };

    Join join(std::int32_t from, std::int32_t to) {
        Join joined{from, to, head_of_tail_[from], tail_of_head_[to], 0};
        successor_[from] = to;
        predecessor_[to] = from;
        cost_ += step_[from][to];
        ++fixed_;
        head_of_tail_[joined.tail] = joined.head;
        tail_of_head_[joined.head] = joined.tail;
        // The last fragment closes into the cycle; any other would close
        // short of the other fragments.
        joined.closing_step = step_[joined.tail][joined.head];
        if (fixed_ < node_count_ - 1) step_[joined.tail][joined.head] = NO_STEP;
        return joined;
    }

    void undo(const Join& joined) {
        step_[joined.tail][joined.head] = joined.closing_step;
        head_of_tail_[joined.tail] = joined.to;
        tail_of_head_[joined.head] = joined.from;
        --fixed_;
        cost_ -= step_[joined.from][joined.to];
        predecessor_[joined.to] = NO_NODE;
        successor_[joined.from] = NO_NODE;
    }

    // With every node in one fragment, whether its closing step makes a
    // cycle below the limit.
    bool closes_below_limit(const Join& last) {
        if (last.closing_step >= NO_STEP || cost_ + last.closing_step >= limit_) return false;
        found_cost_ = cost_ + last.closing_step;
        return true;
    }

    Nodes free_rows() const {
        Nodes rows;
        for (std::int32_t node = 0; node < node_count_; ++node) {
            if (successor_[node] == NO_NODE) rows.node[rows.count++] = node;
        }
        return rows;
    }

    Nodes free_columns() const {
        Nodes columns;
        for (std::int32_t node = 0; node < node_count_; ++node) {
            if (predecessor_[node] == NO_NODE) columns.node[columns.count++] = node;
        }
        return columns;
    }

    static Nodes without(const Nodes& nodes, std::int32_t node) {
        Nodes rest;
        for (std::int32_t i = 0; i < nodes.count; ++i) {
            if (nodes.node[i] != node) rest.node[rest.count++] = nodes.node[i];
        }
        return rest;
    }

    // Whether a cycle below the limit extends the fragments, whose free
    // tails and heads are `rows` and `columns`; `assignment` is their
    // cheapest.
    bool search(const Assignment& assignment, const Nodes& rows, const Nodes& columns) {
        if (++branches_ > budget_) {
            gave_up_ = true;
            return false;
        }
        if (cost_ + assignment.cost >= limit_) return false;
        const Cost slack = limit_ - 1 - cost_ - assignment.cost;

        // Each tail's open steps, as a set of heads, and each head's as a set
        // of tails. A tail with one step is taken at once; the test of the
        // open steps' reach waits for its child.
        std::array<std::uint32_t, MAX_CITIES> open_heads{};
        std::array<std::uint32_t, MAX_CITIES> open_tails{};
        // Counted as they open: a CPU without a population count calls a
        // library function for each.
        std::array<std::int32_t, MAX_CITIES> tail_count{};
        std::int32_t narrowest = rows.node[0];
        bool narrowest_is_tail = true;
        std::int32_t fewest = node_count_ + 1;
        for (std::int32_t i = 0; i < rows.count && fewest > 1; ++i) {
            const std::int32_t from = rows.node[i];
            const Cost room = slack + assignment.row_potential[from];
            std::uint32_t heads = 0;
            std::int32_t steps = 0;
            for (std::int32_t j = 0; j < columns.count; ++j) {
                const std::int32_t to = columns.node[j];
                if (step_[from][to] < NO_STEP && step_[from][to] - assignment.column_potential[to] <= room) {
                    heads |= std::uint32_t{1} << to;
                    open_tails[to] |= std::uint32_t{1} << from;
                    ++tail_count[to];
                    ++steps;
                }
            }
            open_heads[from] = heads;
            if (steps < fewest) {
                fewest = steps;
                narrowest = from;
            }
        }
        if (fewest > 1 && !strongly_connected(rows, open_heads, open_tails)) return false;
        // The assignment leaves each tail and head at least one step.
        for (std::int32_t j = 0; j < columns.count && fewest > 1; ++j) {
            const std::int32_t steps = tail_count[columns.node[j]];
            if (steps < fewest) {
                fewest = steps;
                narrowest = columns.node[j];
                narrowest_is_tail = false;
            }
        }

        // Its steps, the cheapest by the potentials first.
        std::array<Step, MAX_CITIES> choices{};
        std::array<Cost, MAX_CITIES> reduced{};
        std::int32_t choice_count = 0;
        const Nodes& others = narrowest_is_tail ? columns : rows;
        for (std::int32_t i = 0; i < others.count; ++i) {
            const Step choice = narrowest_is_tail ? Step{narrowest, others.node[i]} : Step{others.node[i], narrowest};
            if ((open_heads[choice.from] >> choice.to & 1U) == 0) continue;
            const Cost choice_reduced = step_[choice.from][choice.to] - assignment.row_potential[choice.from] -
                                        assignment.column_potential[choice.to];
            std::int32_t at = choice_count++;
            for (; at > 0 && reduced[at - 1] > choice_reduced; --at) {
                choices[at] = choices[at - 1];
                reduced[at] = reduced[at - 1];
            }
            choices[at] = choice;
            reduced[at] = choice_reduced;
        }

        for (std::int32_t c = 0; c < choice_count; ++c) {
            const Join joined = join(choices[c].from, choices[c].to);
            bool found = false;
            if (fixed_ == node_count_ - 1) {
                found = closes_below_limit(joined);
            } else {
                const Nodes rows_after = without(rows, joined.from);
                const Nodes columns_after = without(columns, joined.to);
                found = search(repaired(assignment, joined, rows_after, columns_after), rows_after, columns_after);
            }
            undo(joined);
            if (found) return true;
            if (gave_up_) return false;
        }
        return false;
    }

    // A cycle below the limit takes only open steps (its reduced costs sum
    // to at most the slack), and enters each fragment at its head and leaves
    // at its tail: every fragment, named by its tail, must be reached from
    // any one by open steps, and reach it back.
    bool strongly_connected(const Nodes& rows, const std::array<std::uint32_t, MAX_CITIES>& open_heads,
                            const std::array<std::uint32_t, MAX_CITIES>& open_tails) const {
        std::uint32_t every = 0;
        for (std::int32_t i = 0; i < rows.count; ++i) every |= std::uint32_t{1} << rows.node[i];
        const std::uint32_t start = std::uint32_t{1} << rows.node[0];
        for (const bool forward : {true, false}) {
            std::uint32_t reached = start;
            std::uint32_t frontier = start;
            while (frontier != 0) {
                const auto tail = static_cast<std::int32_t>(std::countr_zero(frontier));
                frontier &= frontier - 1;
                std::uint32_t next = 0;
                if (forward) {
                    for (std::uint32_t heads = open_heads[tail]; heads != 0; heads &= heads - 1) {
                        next |= std::uint32_t{1} << tail_of_head_[std::countr_zero(heads)];
                    }
                } else {
                    next = open_tails[head_of_tail_[tail]];
                }
                next &= ~reached;
                reached |= next;
                frontier |= next;
            }
            if (reached != every) return false;
        }
        return true;
    }

    // The cheapest assignment after `joined`, from the one before it: the
    // step's tail and head leave, and the new fragment may not close.
    Assignment repaired(const Assignment& before, const Join& joined, const Nodes& rows, const Nodes& columns) const {
        Assignment after = before;
        if (before.column_of_row[joined.from] != joined.to) {
            after.row_of_column[before.column_of_row[joined.from]] = NO_NODE;
            assign_row(step_, after, before.row_of_column[joined.to], columns);
        }
        // Forbidding a step only raises it: the potentials stay feasible.
        if (after.column_of_row[joined.tail] == joined.head) {
            after.row_of_column[joined.head] = NO_NODE;
            assign_row(step_, after, joined.tail, columns);
        }
        after.cost = assignment_cost(step_, after, rows);
        return after;
    }

    // A copy: each fragment's closing step is forbidden in it.
    StepMatrix step_;
    std::int32_t node_count_;
    Cost limit_;
    std::int64_t budget_;
    std::array<std::int32_t, MAX_CITIES> successor_{};
    std::array<std::int32_t, MAX_CITIES> predecessor_{};
    // Meaningful at each fragment's ends only.
    std::array<std::int32_t, MAX_CITIES> head_of_tail_{};
    std::array<std::int32_t, MAX_CITIES> tail_of_head_{};
    Cost cost_ = 0;
    std::int32_t fixed_ = 0;
    std::int64_t branches_ = 0;
    bool gave_up_ = false;
    Cost found_cost_ = 0;
};

}  // namespace

CompletionResult cheaper_completion(const StepMatrix& step, std::int32_t node_count, const NodeOrder& order,
                                    std::int32_t placed, Cost limit, std::int64_t budget) {
    return FragmentSearch(step, node_count, limit, budget).run(order, placed);
}
