// The relaxations behind path_bound.h, each evaluated exactly for given
// multipliers: the bound and how far each node's degree is from a path's.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "combs.h"
#include "search_instance.h"

inline constexpr Cost BOUND_SCALE = 256;

// Where a path's end at node 0 keeps its multiplier (its start may be node 0 too).
inline constexpr std::int32_t HOME_SLOT = MAX_CITIES;

// Where comb j of the path's CombSet keeps its multiplier: FIRST_COMB_SLOT + j.
inline constexpr std::int32_t FIRST_COMB_SLOT = MAX_CITIES + 1;
inline constexpr std::int32_t SLOT_COUNT = FIRST_COMB_SLOT + MOST_COMBS;

// One per node of the search instance, one for HOME_SLOT and one per comb,
// in units of 1/BOUND_SCALE. A comb's counts as 0 where it is below.
using Multipliers = std::array<Cost, SLOT_COUNT>;

// A subgradient step's move of a multiplier, to the nearest whole unit (half
// away from 0, as std::llround). Inline and through 32 bits where it fits:
// a 32-bit build calls the library for llround and converts to 64 bits
// slowly, and this is done for every multiplier moved.
inline Cost rounded_move(double move) {
    const double half_away = move < 0 ? move - 0.5 : move + 0.5;
    if (half_away > -2147483648.0 && half_away < 2147483648.0) return static_cast<std::int32_t>(half_away);
    return std::llround(move);
}

enum class Relaxation { arborescence, spanning_tree };

// The path to bound: from `start` through every node of `through` (none of
// them 0 or `start`) into node 0.
struct OpenPath {
    std::int32_t start = 0;
    std::array<std::int32_t, MAX_CITIES> through{};
    std::int32_t through_count = 0;
    // Combs to price, if any, and how often the steps fixed before the
    // path (from node 0 to `start`) cross each.
    const CombSet* combs = nullptr;
    std::array<std::int32_t, MOST_COMBS> fixed_crossings{};
};

// A step of a relaxation, by node.
struct NodeStep {
    std::int32_t from;
    std::int32_t to;
};

// Above every step, scaled and with its multipliers.
inline constexpr Cost ABSENT = INT64_MAX;

struct Relaxed {
    // The bound in units of 1/BOUND_SCALE.
    Cost scaled_bound = 0;
    std::int32_t vertex_count = 0;
    // Per vertex of the relaxation: the multiplier it uses, and its degree
    // less a path's (the direction of the subgradient). Then per comb: its
    // slot, and the crossings a cycle needs beyond the relaxation's.
    std::int32_t comb_count = 0;
    std::array<std::int32_t, SLOT_COUNT> slot{};
    std::array<std::int32_t, SLOT_COUNT> surplus{};
    // The steps the relaxation took. Read only up to `step_count`: not
    // zeroed, as every relaxation of every subgradient step would zero them.
    std::array<NodeStep, MAX_CITIES + 1> steps;
    std::int32_t step_count = 0;
    // Where `first_steps`: per middle vertex v, the bound over the
    // relaxations whose step from the start goes to v, scaled. Every path
    // that goes there first is one of them. Not zeroed either.
    bool first_steps = false;
    std::array<Cost, MAX_CITIES + 1> first_step_bound;
};

// What every relaxation of one path starts from, whatever its multipliers:
// its vertices and their steps, scaled. Prepared once for the many
// subgradient steps taken on one path.
struct PathSteps {
    std::int32_t vertex_count = 0;
    // Per vertex: the multiplier it uses and the node it stands for.
    std::array<std::int32_t, MAX_CITIES + 1> slot{};
    std::array<std::int32_t, MAX_CITIES + 1> node{};
    // Arborescence: the steps stay in `step`, each scaled where it is read
    // in 64 bits (`cost` is not filled), and home[u] is the step from vertex
    // u into node 0 (the start's where nothing lies between). Spanning
    // tree: cost[a][b], the step between vertices a and b at the cheaper
    // direction, in the weights themselves, ABSENT between the two ends
    // unless nothing lies between; `reduction` is what the bound takes off
    // for the weights.
    const StepMatrix* step = nullptr;
    std::array<std::array<Cost, MAX_CITIES + 1>, MAX_CITIES + 1> cost;
    std::array<Cost, MAX_CITIES + 1> home;
    Cost reduction = 0;
    // The costs in 32 bits, used where the widest |cost| leaves room for the
    // multipliers and the combs' prices (the tree's widest is ABSENT where
    // they never fit). The tree's lower each step forbidden (NO_STEP) to a
    // cap above every step allowed, and its widest counts the cap.
    Cost widest = 0;
    std::array<std::array<std::int32_t, MAX_CITIES + 1>, MAX_CITIES + 1> narrow_cost;
};

// Steps between nodes, from: bit b of [a] stands for the step from a to b.
using NodePairs = std::array<std::uint32_t, MAX_CITIES>;

// Steps leaving each node priced: vertex 0 is the root (start leaving,
// node 0 entered), then the path's nodes.
PathSteps arborescence_steps(const StepMatrix& step, const OpenPath& path);
Relaxed relax_to_arborescence(const PathSteps& steps, const OpenPath& path, const Multipliers& multipliers);

// The path's steps that the arborescence, forced to take them, would lift
// to `scaled_limit` or more: no path below it takes one. Forcing a step in
// costs its reduced cost by the linear programme's dual (Edmonds' values
// of the vertices and groups it enters), forcing one into node 0 its
// excess over the cheapest.
NodePairs steps_lifting_arborescence_to(const PathSteps& steps, const OpenPath& path, const Multipliers& multipliers,
                                        Cost scaled_limit);

// Degrees priced, each step at the cheaper of its directions: vertex 0 is
// the start, then the path's nodes, then node 0 entered.
PathSteps spanning_tree_steps(const SearchInstance& instance, const OpenPath& path);
Relaxed relax_to_spanning_tree(const PathSteps& steps, const OpenPath& path, const Multipliers& multipliers);

// The steps between two of the path's middle nodes that the tree, forced to
// take them, would lift to `scaled_limit` or more: no path below it takes
// one, in either direction (both are given). Forcing a step in costs its
// own price less the dearest step on the tree's path between its nodes.
NodePairs steps_lifting_tree_to(const PathSteps& steps, const OpenPath& path, const Multipliers& multipliers,
                                Cost scaled_limit);
