// Exact tour search by branch and bound in the search order, bounded by the
// cheapest assignment: the method and its costs are described in
// branch_and_bound_search.h.

#include "branch_and_bound_search.h"

#include <array>

#include "least_assignment.h"

namespace {

class BranchAndBound {
public:
    BranchAndBound(const SearchTask& task, std::int64_t budget)
        : step_(task.instance.step), node_count_(task.instance.node_count), best_(task.limit), budget_(budget) {}

    SearchResult run() {
        const NodeOrder order = natural_order(node_count_);
        const Assignment root = least_assignment(step_, rows_at(order, 0), columns_at(order, 0));

        SearchResult result;
        const bool finished = explore(order, 0, 0, root);
        if (!finished) {
            result.outcome = SearchOutcome::gave_up;
            result.cost = found_ ? best_ + 1 : best_;
        } else if (found_) {
            result.outcome = SearchOutcome::found;
            result.cost = best_;
            result.order = best_order_;
        } else {
            result.outcome = SearchOutcome::none_below_limit;
        }
        return result;
    }

private:
    // At depth `placed`, positions 0 .. placed are fixed: order[placed] is to
    // leave next, as is every node after it.
    Nodes rows_at(const NodeOrder& order, std::int32_t placed) const {
        Nodes rows;
        for (std::int32_t position = placed; position < node_count_; ++position) rows.node[rows.count++] = order[position];
        return rows;
    }

    Nodes columns_at(const NodeOrder& order, std::int32_t placed) const {
        Nodes columns;
        for (std::int32_t position = placed + 1; position < node_count_; ++position) {
            columns.node[columns.count++] = order[position];
        }
        columns.node[columns.count++] = 0;
        return columns;
    }

    // Returns false once the budget is spent.
    bool explore(const NodeOrder& order, std::int32_t placed, Cost path_cost, const Assignment& assignment) {
        const std::int32_t cur = order[placed];
        if (placed == node_count_ - 2) {
            const std::int32_t last = order[node_count_ - 1];
            const Cost cost = path_cost + step_[cur][last] + step_[last][0];
            if (cost < best_) adopt(order, cost);
            return true;
        }
        const Cost bound = path_cost + assignment.cost;
        for (std::int32_t pick = placed + 1; pick < node_count_; ++pick) {
            const std::int32_t next = order[pick];
            const Cost step = step_[cur][next];
            const Cost reduced = step - assignment.row_potential[cur] - assignment.column_potential[next];
            if (bound + reduced >= best_) continue;

            if (--budget_ < 0) return false;
            NodeOrder child_order = order;
            place_next(child_order, placed + 1, pick);
            Assignment child = assignment;
            if (assignment.column_of_row[cur] == next) {
                child.cost = assignment.cost - step;
            } else {
                // Row cur and column next leave; their partners are matched anew.
                const std::int32_t orphan_row = assignment.row_of_column[next];
                child.row_of_column[assignment.column_of_row[cur]] = NO_NODE;
                assign_row(step_, child, orphan_row, columns_at(child_order, placed + 1));
                child.cost = assignment_cost(step_, child, rows_at(child_order, placed + 1));
            }
            if (path_cost + step + child.cost >= best_) continue;
            if (!explore(child_order, placed + 1, path_cost + step, child)) return false;
        }
        return true;
    }

    void adopt(const NodeOrder& order, Cost cost) {
        best_ = cost;
        best_order_ = order;
        found_ = true;
    }

    const StepMatrix& step_;
    std::int32_t node_count_;
    Cost best_;
    NodeOrder best_order_{};
    bool found_ = false;
    std::int64_t budget_;
};

}  // namespace

SearchResult branch_and_bound_search(const SearchTask& task, std::int64_t budget) {
    return BranchAndBound(task, budget).run();
}
