// The Held-Karp bound for asymmetric steps (Held and Karp, 1970; Smith and
// Thompson, 1977): a lower bound on the cheapest path that leaves one node,
// passes a set of others and ends by entering node 0.
//
// Merging the path's two ends into one root turns the path into a cycle.
// Without its step into the root a cycle is a spanning arborescence out of
// the root (every other node entered once), so every path costs at least the
// cheapest such arborescence (Chu and Liu, 1965; Edmonds, 1967) plus the
// cheapest step into the root. What the arborescence lacks is that every
// node is left once: a multiplier per node, added to each step leaving it
// and taken off once, changes no path's cost and moves the arborescence
// toward one. Subgradient steps on the multipliers raise the bound toward
// the linear programme with every subtour cut, well above the assignment
// bound when steps are about symmetric, where the assignment closes cheap
// cycles of two.
//
// Multipliers are integers in units of 1/BOUND_SCALE of a step, so every
// bound is computed exactly and then rounded up: path costs are integers.
// One arborescence of k nodes takes O(k^2) per contraction, O(k^3) at worst.
#pragma once

#include <array>
#include <cstdint>

#include "search_instance.h"

inline constexpr Cost BOUND_SCALE = 256;

// One per node of the search instance, in units of 1/BOUND_SCALE.
using Multipliers = std::array<Cost, MAX_CITIES>;

// The path to bound: from `start` through every node of `through`
// (at most MAX_CITIES - 1 nodes, none of them 0 or `start`) into node 0.
// The root of the arborescence stands for `start` leaving and node 0 entered.
struct OpenPath {
    std::int32_t start = 0;
    std::array<std::int32_t, MAX_CITIES> through{};
    std::int32_t through_count = 0;
};

// A lower bound on every such path's cost, for the given multipliers
// (`start` carries the root's).
Cost arborescence_bound(const StepMatrix& step, const OpenPath& path, const Multipliers& multipliers);

// Subgradient steps from `multipliers`, aimed at `target` (a cost the bound
// need not pass: the search needs no more than a bound of `target` to cut),
// at most `rounds` of them. Returns the highest bound met and leaves in
// `multipliers` those that gave it; stops early at `target`. The step size
// starts at `pace` and halves when the bound stalls for a few rounds.
Cost raise_arborescence_bound(const StepMatrix& step, const OpenPath& path, Multipliers& multipliers, Cost target,
                              std::int32_t rounds, double pace);
