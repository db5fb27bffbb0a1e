// Comb inequalities (Chvátal, 1973; Grötschel and Padberg, 1979) priced into
// the steps, for the Held-Karp bound of a whole tour with symmetric weights.
//
// A comb is a handle H and an odd number k >= 3 of pairwise disjoint teeth
// T_1 .. T_k, each with nodes inside H and outside it. Every cycle through
// all the nodes crosses the boundaries of H and of the teeth at least 3k + 1
// times in all: x(δ(H)) + Σ x(δ(T_i)) >= 3k + 1. The linear programme with
// every subtour cut, which the Held-Karp bound reaches, can fall short of
// that by a lot: its cheapest solutions are fractional, cycles of halves
// around a handle, and the cheapest tour lies far above it (the distances of
// a few paths between two hubs are the classic case).
//
// Priced by Lagrangian relaxation: each comb j gets a multiplier μ_j >= 0,
// every step (u, v) loses μ_j for each boundary of comb j it crosses, and
// every cycle gains Σ μ_j (3k_j + 1) back. A cycle crosses at least that
// often, so its cost is at least its cost in the lowered steps plus that
// credit, whatever the multipliers, and whether the combs were found well
// or badly: any bound on the lowered steps plus the credit bounds the real
// ones.
//
// The combs are found on the average of the spanning trees that subgradient
// steps over trees and combs meet (an estimate of the linear programme's
// solution): a handle is a component of the steps the trees use only at
// times, a tooth a step they nearly always use that leaves the handle
// (Padberg and Hong, 1980). Each round costs O(n^2) a tree, some hundreds of
// trees, a few rounds: a millisecond or so, once for the whole search.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "relaxations.h"
#include "search_instance.h"

inline constexpr std::int32_t MOST_COMB_TEETH = MAX_CITIES / 2;

// A set of nodes 0 .. node_count-1, bit i standing for node i.
using NodeBits = std::uint32_t;

struct Comb {
    NodeBits handle = 0;
    std::array<NodeBits, MOST_COMB_TEETH> teeth{};
    std::int32_t tooth_count = 0;
};

// How many of the comb's boundaries the step between nodes a and b crosses.
std::int32_t crossings(const Comb& comb, std::int32_t a, std::int32_t b);

// What every cycle's crossings reach at least: 3k + 1.
std::int32_t least_crossings(const Comb& comb);

// Whether `comb` is one: an odd number of at least three disjoint teeth, each
// partly inside the handle and partly outside.
bool is_comb(const Comb& comb, std::int32_t node_count);

struct CombPricing {
    // The instance with every step lowered by its comb multipliers: for
    // bounds only, as its steps may fall below 0.
    SearchInstance lowered;
    // What every cycle costs at least in `instance` beyond its cost in `lowered`.
    Cost credit = 0;
    std::int32_t comb_count = 0;
    // Degree multipliers to start from on `lowered`.
    Multipliers multipliers{};
};

// `instance` with each comb's price (at least 0) taken off every step as
// often as the step crosses its boundaries.
CombPricing lower_by_combs(const SearchInstance& instance, const std::vector<Comb>& combs,
                           const std::vector<Cost>& prices);

// Combs that the Held-Karp bound of `instance` (a cycle through node 0 with
// symmetric weights, node 0 one city) leaves short, priced. `multipliers`
// are the settled ones of that bound, a start; `target` the cost a bound
// need not exceed. With no comb found, `lowered` is `instance` and the
// credit 0.
CombPricing price_combs(const SearchInstance& instance, const Multipliers& multipliers, Cost target);
