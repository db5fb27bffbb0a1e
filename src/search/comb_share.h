// The combs' share of a relaxation (combs.h): what each step among a path's
// nodes is lowered by, what the bound gains back, and each comb's direction
// of the subgradient. Shared by the spanning tree and the arborescence.
#pragma once

#include <array>
#include <cstdint>

#include "relaxations.h"

struct CombShare {
    std::int32_t count = 0;
    // Scaled, as multipliers are: Σ μ_j (3k_j + 1 - fixed crossings).
    Cost credit = 0;
    // By node, for the path's nodes and node 0: Σ μ_j crossings_j(a, b).
    std::array<std::array<Cost, MAX_CITIES>, MAX_CITIES> step_price{};
};

// Nothing to price where the path has no combs.
CombShare comb_share(const OpenPath& path, const Multipliers& multipliers);

// Adds each comb's slot and surplus to `relaxed`, for the steps it took.
void add_comb_surplus(const OpenPath& path, Relaxed& relaxed);
