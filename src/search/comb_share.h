// The combs' share of a relaxation (combs.h): what each step among a path's
// nodes is lowered by, what the bound gains back, and each comb's direction
// of the subgradient. Shared by the spanning tree and the arborescence.
#pragma once

#include <array>
#include <cstdint>

#include "relaxations.h"

struct CombShare {
    // Scaled, as multipliers are: Σ μ_j (3k_j + 1 - fixed crossings).
    Cost credit = 0;
    // The combs priced above 0.
    std::int32_t priced_count = 0;
    std::array<const std::array<std::array<std::int8_t, MAX_CITIES>, MAX_CITIES>*, MOST_COMBS> crossing{};
    // Each price times every count of crossings a step can have: a 32-bit
    // CPU adds these far quicker than it multiplies 64 bits. In 32 bits
    // too, which hold them wherever `most_lowered` fits.
    std::array<std::array<Cost, MOST_CROSSINGS_OF_A_STEP + 1>, MOST_COMBS> price_of_crossings{};
    std::array<std::array<std::int32_t, MOST_CROSSINGS_OF_A_STEP + 1>, MOST_COMBS> narrow_price_of_crossings{};
    // The most that any step is lowered by.
    Cost most_lowered = 0;

    // What the step between nodes a and b is lowered by: Σ μ_j crossings_j(a, b).
    Cost step_price(std::int32_t a, std::int32_t b) const {
        Cost lowered = 0;
        for (std::int32_t j = 0; j < priced_count; ++j) lowered += price_of_crossings[j][(*crossing[j])[a][b]];
        return lowered;
    }
    std::int32_t narrow_step_price(std::int32_t a, std::int32_t b) const {
        std::int32_t lowered = 0;
        for (std::int32_t j = 0; j < priced_count; ++j) lowered += narrow_price_of_crossings[j][(*crossing[j])[a][b]];
        return lowered;
    }
};

// Nothing to price where the path has no combs.
CombShare comb_share(const OpenPath& path, const Multipliers& multipliers);

// Adds each comb's slot and surplus to `relaxed`, for the steps it took.
void add_comb_surplus(const OpenPath& path, Relaxed& relaxed);
