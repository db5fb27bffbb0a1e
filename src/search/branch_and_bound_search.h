// Exact tour search by depth-first branch and bound, in the search order
// itself (Little, Murty, Sweeney and Karel, 1963; the assignment bound is the
// one of Carpaneto and Toth, 1980).
//
// A branch is a path from node 0 to the node last placed, cur; its children
// place each remaining node next, in the search order. Each child meets, in
// turn, tests that cost more and cut more:
// - the parent's assignment bound plus the reduced cost of the step to the
//   child, O(1);
// - dominance: a path met earlier that ends at the same node, covers the
//   same set and costs no more has every completion of this one at no
//   greater cost and earlier in the order, so this one can go. A bounded
//   table of such paths (last node, set) -> cost keeps the ones met;
// - the cheapest assignment that gives every node still to leave (cur and
//   the remaining ones) a distinct successor among the nodes still to enter
//   (the remaining ones and node 0): every completion is such an
//   assignment (least_assignment.h). It is the parent's less one row and
//   one column, repaired by one augmenting path in O(n^2);
// - a Held-Karp bound on the rest of the path (path_bound.h): spanning trees
//   where the steps between the nodes are symmetric, arborescences
//   otherwise, a few subgradient steps from the parent's multipliers (the
//   root's take many, after settling on the steps shifted right).
// Where the root's Held-Karp bound falls short of the best cycle, combs
// found on its trees (comb_cuts.h) join the bound of every branch after it:
// each prices them on from its parent's multipliers (combs.h). The paths
// between a few hubs, whose cheapest tour lies far above every tree and
// arborescence, are then settled in a few hundred or thousand branches.
// A search still open once it has spent some twenty thousand branches of
// its budget looks at its root for more combs (comb_cuts.h), and where
// they raise the root's bound starts again from there, the limit it
// reached kept; otherwise it goes on. Over trees it looks only where the
// first combs paid. Where the linear programme falls far short, the
// search starting again takes half the branches or fewer.
// Once the root's bound is settled, each step that its relaxation, forced
// to take it, would lift to the limit goes (NO_STEP): by the tree, the
// dearest step it would replace; by the arborescence, its reduced cost
// under the linear programme's dual. No cycle below the limit takes one.
// Branches near the root do the same for the branches below them.
// A branch whose children have opened some hundreds of others is bounded
// again with many steps: its few ones from the parent's multipliers may
// have left it open where settled ones cut it at once. If it stays open
// and some nodes leave (or are entered) at one weight from anywhere, it is
// searched once with those nodes in a fixed arrangement, which some
// completion below the limit keeps if any does: no completion there, and
// the branch is cut. A search in the order would meet every way to place
// them. Last it is searched by fragments, free of the order, the narrowest
// node joined first, under the assignment bound or, where that gives up,
// the arborescences' in a few states, tried first at a depth whose cuts by
// the assignment run long (fragment_search.h); or, with symmetric steps, a
// tree's (tree_fragment_search.h): where tours tie at the bound and few steps
// lead anywhere, that rules out in some tens of states what the order
// exhausts in hundreds of thousands. If the branch may still hold a
// cheaper cycle, each child after it, and each branch below those, is
// searched so before it is explored. Over arborescences, a branch whose
// bound lies near the limit is searched so again each time its children
// have opened twice as many, allowed in proportion to them, and more
// after such searches that cut.
// A search that runs long tries, each time it has spent twice as much, to
// show by fragments, each of the root's children alone, that no child from
// the one it explores on holds a cycle cheaper than the best found, or,
// with none found, one at or below the limit less one: children shown so
// are passed by, the one explored left, and a cycle then met at the limit
// less one ends the search. Those searches spend as much as the search
// has, each taken up where it stopped, and are not made where combs close
// most of the root's gap: they price none. On directed weights whose trees
// over each pair's cheaper step bound the root as well as the
// arborescences (those symmetric in all but a few pairs), they go by trees
// and by assignments in turns.
// With weights symmetric between every two nodes, node 0 included, a cycle
// and its reverse cost the same, and the one whose second node is the lower
// comes first in the order (the reverse's second node is the cycle's last):
// below second node s only cycles that end above s are searched. The steps
// into node 0 from the nodes below s count as NO_STEP, so every bound and
// every cycle's cost respect this; each child of the root takes its own
// assignment from nothing, as the root's may use such a step.
// With asymmetric steps the assignment bound alone settles most problems
// before the Held-Karp bound would pay off, so a first pass goes without it
// for a few thousand branches. Then a pass of a few hundred branches visits
// each branch's children by their bounds, lowest first: where the limit
// lies far above the cheapest cycle, it finds a cheap one sooner than the
// search order would, and every branch after it is cut against that. What
// a first pass found is met again by the search in its own order.
//
// A branch is cut only when its bound is at or above the best cost found so
// far, and a cycle replaces the best only when strictly cheaper, so among
// the cheapest cycles the first in the search order is the one kept. A
// cycle found at the root's bound is the cheapest: in the search order it
// ends the search, in a pass led by the bounds the pass. One found in the
// order a unit above it ends the search where searches by fragments from
// the root, free of the order, show that no cycle costs less: where tours
// tie, the search in the order would rule out every branch after it.
//
// Time is exponential in the worst case, so the search counts the branches
// it opens and, past a budget, asks whether to go on; memory is O(n^2) per
// level of depth, on the stack, the dominance table's 4 MB and the combs'
// crossings, some 10 KB.
#pragma once

#include <cstdint>
#include <functional>

#include "search_instance.h"

// Asked each time the budget is spent, with the limit the answer still lies
// below: how many more branches to open, 0 to give up.
using PastBudget = std::function<std::int64_t(Cost limit)>;

// How many branches a branch's children may open before it is bounded
// again, searched in the arrangement of free nodes and by fragments (see
// branch_and_bound_search.cpp); whether the root looks for more combs, as
// a search that starts again does, and how much of its budget a search
// spends before it looks; how long the proof from the root may take, and
// when the one from the root's children is first tried, which is also
// when a search over arborescences weighs taking those proofs by trees.
// Tests set them low to meet each often, and the proof's to none to compare.
struct BranchAndBoundTuning {
    std::int64_t branches_before_bounding_again = 500;
    bool more_combs = false;
    std::int64_t branches_before_more_combs = 20000;
    // Bounded by trees over each pair's cheaper step though the weights
    // are not symmetric (for tests); and when a search over arborescences
    // takes its proofs from the root's children by trees as well: where
    // trees bound its root as well, or (for tests) wherever it weighs them.
    bool over_trees = false;
    enum class ProofsByTrees { never, where_trees_as_strong, wherever_weighed };
    ProofsByTrees proofs_by_trees = ProofsByTrees::where_trees_as_strong;
    // The states of the first search over fragments from the root that may
    // show a cycle one above the root's bound the cheapest, the others' in
    // proportion (branch_and_bound_search.cpp); 0 for none.
    std::int64_t root_proof_states = 16384;
    // Branches, as the budget counts them, a search opens before it first
    // tries to show from the root's children, by fragments, that none holds
    // a cheaper cycle: over trees, and over arborescences (half that where
    // the root's bound leaves a wide gap below the limit).
    std::int64_t first_root_children_proof_at = 16384;
    std::int64_t first_root_children_proof_over_arborescences_at = 4096;
    // On directed weights, the trees' first turn in each proof from a
    // child of the root by trees, before the assignments' (same counting).
    std::int64_t first_turn_of_trees = 16384;
};

// The first cheapest cycle below task.limit, or none_below_limit. gave_up
// once more than `budget` branches were opened and `past_budget` gives no
// more: then `cost` is a limit that the answer still lies below (the
// cheapest cost met so far plus one, or task.limit).
SearchResult branch_and_bound_search(const SearchTask& task, std::int64_t budget, const PastBudget& past_budget = {},
                                     const BranchAndBoundTuning& tuning = {});
