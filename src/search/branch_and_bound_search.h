// Exact tour search by depth-first branch and bound, in the search order
// itself (Little, Murty, Sweeney and Karel, 1963; the bound is the one of
// Carpaneto and Toth, 1980).
//
// A branch is a path from node 0 to the node last placed, cur; its children
// place each remaining node next, in the search order. Its bound is the
// cost of the path plus the cheapest assignment that gives every node still
// to leave (cur and the remaining ones) a distinct successor among the nodes
// still to enter (the remaining ones and node 0): every completion is such
// an assignment (least_assignment.h). A child's assignment is the parent's
// less one row and one column, repaired by one augmenting path from the
// parent's potentials in O(n^2); before that, the parent's bound plus the
// reduced cost of the step to the child, also a valid bound, discards most
// children for O(1).
//
// A branch is cut only when its bound is at or above the best cost found so
// far, and a cycle replaces the best only when strictly cheaper, so among
// the cheapest cycles the first in the search order is the one kept.
//
// Time is exponential in the worst case, so the search counts the
// assignments it repairs and gives up past a budget; memory is O(n^2) per
// level of depth, on the stack.
#pragma once

#include <cstdint>

#include "search_instance.h"

// The first cheapest cycle below task.limit, or none_below_limit. gave_up
// once more than `budget` branches were opened: then `cost` is a limit that
// the answer still lies below (the cheapest cost met so far plus one, or
// task.limit).
SearchResult branch_and_bound_search(const SearchTask& task, std::int64_t budget);
