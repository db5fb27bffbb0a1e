// Whether some cycle that begins with a given path costs less than a limit,
// where the weights are symmetric: the search over fragments of
// fragment_search.h with a bound that knows symmetry. The assignment pairs
// nodes into cycles of two there and bounds nothing; a tree does.
//
// A state is a set of fragments: the path from node 0 and single nodes at
// first, each step chosen since joining two of them, as an edge taken in
// either direction. What is left to find is a path from the end of the
// fragment through node 0 (its start, which only leaves) through every
// other fragment into its other end (its home, which is only entered, as
// node 0 is). Its bound is a Held-Karp bound (Held and Karp, 1970;
// Volgenant and Jonker, 1982): the cheapest tree over the ends of the other
// fragments, each fragment's own ends joined in it, with the start joined
// to one vertex and the home to another; multipliers on every vertex
// price its degree against a path's, raised by a few subgradient steps from
// the parent's. An edge whose addition to the tree, in place of the dearest
// edge on the tree's path between its ends, lifts the bound to the limit
// is taken by no path below it. The vertex with the fewest edges left open
// for what it still needs is joined next, each of its open edges in turn,
// the cheapest first, the ones tried before forbidden: one with no choice
// left is forced, one short of edges is cut.
//
// Where tours tie at the bound and few edges of each node lie on one below
// the limit, a search in the order meets a node with no way on only when
// its path reaches it; this settles in some tens of states what the order
// exhausts in thousands of paths. Each state costs some twenty trees,
// O(n^2) each, and the edges' lifts, O(n^2); memory is O(n^2) per level,
// on the stack.
#pragma once

#include <cstdint>

#include "fragment_search.h"
#include "relaxations.h"

// Among the cycles through order[0], ..., order[placed] (placed >= 1) in
// that order and then every other node, whether one costs less than
// `limit` (reduced, as instance.step is), within `budget` states. An edge
// is bounded by the cheaper of its steps, with the reductions given back
// (NO_STEP where neither is allowed), and a cycle is costed step by step,
// so the answer holds for any weights; it is strong where they are
// symmetric between every two nodes but node 0. The multipliers, a
// spanning tree's from path_bound.h (node 0's in HOME_SLOT), are where the
// subgradient steps start. `place` and `wanted` as for cheaper_completion:
// a search taken up again forbids the edges it passes by, as the first did.
CompletionResult cheaper_completion_by_trees(const SearchInstance& instance, const NodeOrder& order,
                                             std::int32_t placed, Cost limit, const Multipliers& multipliers,
                                             std::int64_t budget, SearchPlace* place = nullptr,
                                             Wanted wanted = Wanted::any);
