// Held-Karp bounds (Held and Karp, 1970; Smith and Thompson, 1977): lower
// bounds on the cheapest path that leaves one node, passes a set of others
// and ends by entering node 0, by Lagrangian relaxation.
//
// A path has one step into and one step out of every node between its ends.
// Each relaxation keeps part of that and a structure that is cheap to
// optimise exactly:
// - arborescence: the path's two ends merged into one root make it a cycle;
//   without the step into the root it is a spanning arborescence out of the
//   root (every other node entered once). The bound is the cheapest such
//   arborescence (Chu and Liu, 1965; Edmonds, 1967) plus the cheapest step
//   into the root; multipliers price the steps that leave each node. This
//   suits every problem: it is the linear programme with every subtour cut.
// - spanning tree: the path is a tree over the nodes between its ends, with
//   the steps taken in either direction at the cheaper cost, and each end
//   joined to a different one of them; multipliers price the degree of each
//   node. For symmetric steps this is as strong and much cheaper, an O(k^2)
//   tree (Prim) instead of contracting cycles.
//
// A multiplier added to each step at a node and taken off as often as a path
// meets the node changes no path's cost; subgradient steps on them raise the
// bound toward that linear programme, well above the assignment bound when
// steps are about symmetric (the assignment closes cheap cycles of two).
// Multipliers are integers in units of 1/BOUND_SCALE of a step, so every
// bound is computed exactly and then rounded up: path costs are integers.
//
// Where steps differ widely in scale, the multipliers are first settled by
// cost scaling (in the manner of Gabow, 1985): on the steps shifted right,
// then on ever more of their bits. Each level costs what its subgradient
// steps cost, O(k^2) a step for the tree, O(k^3) at worst for the
// arborescence; the bound itself is always computed on the steps
// themselves, so it holds whatever the multipliers.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "relaxations.h"
#include "search_instance.h"

// A lower bound on every such path's reduced cost, for the given multipliers.
Cost path_bound(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
                const Multipliers& multipliers);

// How many subgradient steps to take, how long the first is (a share of the
// way to the target), after how many rounds without a better bound the
// length shrinks, by what factor, and after how many the steps give up,
// unless the bound lies within `spared_within` below the target. A slow
// decay suits many rounds: where the steps differ in scale the bound climbs
// long after it first stalls, but not after long without climbing.
struct StepSchedule {
    std::int32_t rounds = 0;
    double pace = 2.0;
    std::int32_t stall_rounds = 10;
    double decay = 0.5;
    std::int32_t patience = std::numeric_limits<std::int32_t>::max();
    Cost spared_within = 0;
};

// How often the relaxations of the second half of some subgradient steps
// took the step between nodes a and b, in either direction: used[a][b] /
// relaxations estimates the linear programme's solution.
struct StepUsage {
    std::array<std::array<double, MAX_CITIES>, MAX_CITIES> used{};
    std::int32_t relaxations = 0;
    // Counted from this step on, or from the second half of the steps'
    // rounds where it is negative. Steps that give up after their patience
    // may end long before their second half.
    std::int32_t counted_from = -1;
};

// A bound that subgradient steps must have reached by a given step to go
// on: where only a bound that high is of use, the rest would be wasted.
struct Checkpoint {
    std::int32_t round = -1;
    Cost bound = 0;
};

// Subgradient steps from `multipliers`, aimed at `target` (the search needs
// no more than a bound of `target` to cut). Returns the highest bound met
// and leaves in `multipliers` those that gave it; stops early at `target`,
// or at `enough` if that is lower, and gives up at `checkpoint` short of
// it. Counts its relaxations' steps into `usage` if given.
Cost raise_path_bound(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
                      Multipliers& multipliers, Cost target, const StepSchedule& schedule, Cost enough = NO_STEP,
                      StepUsage* usage = nullptr, const Checkpoint& checkpoint = {});

// Per node: a bound on the paths whose first step goes to it, in whole
// steps as a path bound is.
using FirstStepBounds = std::array<Cost, MAX_CITIES>;

// As raise_path_bound, and fills `first_steps` for each node of the path's
// `through`, by the relaxation that gave the highest bound: a node the
// relaxation can tell nothing more of gets that bound itself.
Cost raise_path_bound_by_first_steps(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
                                     Multipliers& multipliers, Cost target, const StepSchedule& schedule,
                                     FirstStepBounds& first_steps);

// Steps that no path costing less than `limit` can take, by the relaxation
// with these multipliers forced to take each (relaxations.h).
NodePairs steps_no_path_below(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
                              const Multipliers& multipliers, Cost limit);

// Steps of some 2^32 beside steps of a few units defeat subgradient steps
// on the steps themselves: each must then be exact to a unit in 2^32.
// Multipliers by cost scaling settle first on the reduced steps shifted
// right until the widest has COARSE_STEP_BITS, then on BITS_PER_REFINEMENT
// bits more at a time, each level carrying the last one's multipliers over,
// `coarse_schedule` at each; last `schedule` on the steps themselves. The
// reduction's potentials stay whole at every level. Returns what
// raise_path_bound returns at the last, which stops at `enough`.
inline constexpr std::int32_t COARSE_STEP_BITS = 10;
inline constexpr std::int32_t BITS_PER_REFINEMENT = 4;

Cost settle_path_bound(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
                       Multipliers& multipliers, Cost target, const StepSchedule& coarse_schedule,
                       const StepSchedule& schedule, Cost enough = NO_STEP);
