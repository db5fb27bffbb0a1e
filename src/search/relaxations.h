// The relaxations behind path_bound.h, each evaluated exactly for given
// multipliers: the bound and how far each node's degree is from a path's.
#pragma once

#include <array>
#include <cstdint>

#include "search_instance.h"

inline constexpr Cost BOUND_SCALE = 256;

// Where a path's end at node 0 keeps its multiplier (its start may be node 0 too).
inline constexpr std::int32_t HOME_SLOT = MAX_CITIES;

// One per node of the search instance and one for HOME_SLOT, in units of
// 1/BOUND_SCALE.
using Multipliers = std::array<Cost, MAX_CITIES + 1>;

enum class Relaxation { arborescence, spanning_tree };

// The path to bound: from `start` through every node of `through` (none of
// them 0 or `start`) into node 0.
struct OpenPath {
    std::int32_t start = 0;
    std::array<std::int32_t, MAX_CITIES> through{};
    std::int32_t through_count = 0;
};

// Above every step, scaled and with its multipliers.
inline constexpr Cost ABSENT = INT64_MAX;

struct Relaxed {
    // The bound in units of 1/BOUND_SCALE.
    Cost scaled_bound = 0;
    std::int32_t vertex_count = 0;
    // Per vertex of the relaxation: the multiplier it uses, and its degree
    // less a path's (the direction of the subgradient).
    std::array<std::int32_t, MAX_CITIES + 1> slot{};
    std::array<std::int32_t, MAX_CITIES + 1> surplus{};
};

// Steps leaving each node priced: vertex 0 is the root (start leaving,
// node 0 entered), then the path's nodes.
Relaxed relax_to_arborescence(const StepMatrix& step, const OpenPath& path, const Multipliers& multipliers);

// Degrees priced, each step at the cheaper of its directions: vertex 0 is
// the start, then the path's nodes, then node 0 entered.
Relaxed relax_to_spanning_tree(const SearchInstance& instance, const OpenPath& path, const Multipliers& multipliers);
