// The combs' share of a relaxation (combs.h): what each step among a path's
// nodes is lowered by, what the bound gains back, and each comb's direction
// of the subgradient. Shared by the spanning tree and the arborescence.
#pragma once

#include <array>
#include <cstdint>

#include "relaxations.h"

// Combs are priced two at a time: a step's crossings of two combs, read
// from its packed crossings at once, index a table of what they lower it by.
inline constexpr std::int32_t COMBS_PER_GROUP = 2;
inline constexpr std::int32_t GROUP_BITS = COMBS_PER_GROUP * CROSSING_BITS;
inline constexpr std::int32_t MOST_COMB_GROUPS = MOST_COMBS / COMBS_PER_GROUP;

struct CombShare {
    // Scaled, as multipliers are: Σ μ_j (3k_j + 1 - fixed crossings).
    Cost credit = 0;
    // The combs priced above 0.
    std::int32_t priced_count = 0;
    // The groups with a comb priced above 0: where in the packed crossings
    // each lies, and what each value of its bits lowers a step by, in
    // 64 bits and in 32, which hold it wherever `most_lowered` fits. A
    // 32-bit CPU adds these far quicker than it multiplies 64 bits.
    const std::array<std::array<std::uint32_t, MAX_CITIES>, MAX_CITIES>* packed_crossings = nullptr;
    std::int32_t group_count = 0;
    std::array<std::int32_t, MOST_COMB_GROUPS> group_shift;
    std::array<std::array<Cost, 1 << GROUP_BITS>, MOST_COMB_GROUPS> price_of_group;
    std::array<std::array<std::int32_t, 1 << GROUP_BITS>, MOST_COMB_GROUPS> narrow_price_of_group;
    // The most that any step is lowered by.
    Cost most_lowered = 0;

    // What the step between nodes a and b is lowered by: Σ μ_j crossings_j(a, b).
    Cost step_price(std::int32_t a, std::int32_t b) const {
        Cost lowered = 0;
        if (group_count == 0) return lowered;
        const std::uint32_t crossed = (*packed_crossings)[a][b];
        for (std::int32_t g = 0; g < group_count; ++g) {
            lowered += price_of_group[g][crossed >> group_shift[g] & ((1U << GROUP_BITS) - 1)];
        }
        return lowered;
    }
    std::int32_t narrow_step_price(std::int32_t a, std::int32_t b) const {
        return group_count == 0 ? 0 : narrow_price_in_groups(group_count, (*packed_crossings)[a][b]);
    }
    // The same where `Groups` groups are priced, a count known when
    // compiled: one or two groups, or none, price most trees, and a 32-bit
    // CPU then keeps Prim's inner loop in its registers.
    template <std::int32_t Groups>
    std::int32_t narrow_step_price_in(std::int32_t a, std::int32_t b) const {
        if constexpr (Groups == 0) {
            return 0;
        } else {
            return narrow_price_in_groups(Groups, (*packed_crossings)[a][b]);
        }
    }
    std::int32_t narrow_price_in_groups(std::int32_t groups, std::uint32_t crossed) const {
        std::int32_t lowered = 0;
        for (std::int32_t g = 0; g < groups; ++g) {
            lowered += narrow_price_of_group[g][crossed >> group_shift[g] & ((1U << GROUP_BITS) - 1)];
        }
        return lowered;
    }
};

// Nothing to price where the path has no combs.
CombShare comb_share(const OpenPath& path, const Multipliers& multipliers);

// Adds each comb's slot and surplus to `relaxed`, for the steps it took.
void add_comb_surplus(const OpenPath& path, Relaxed& relaxed);
