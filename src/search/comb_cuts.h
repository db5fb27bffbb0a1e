// Combs (combs.h) found for the Held-Karp bound of a whole cycle, and the
// multipliers to start pricing them from.
//
// The combs are found on the average of the spanning trees that subgradient
// steps over trees and combs meet (an estimate of the linear programme's
// solution): a handle is a component of the steps the trees use only at
// times, a tooth a step they nearly always use that leaves the handle
// (Padberg and Hong, 1980). Each round costs O(n^2) a tree, some hundreds of
// trees, a few rounds: a few milliseconds, once for the whole search. Found
// well or badly, every comb is valid, and so is every bound that prices it.
#pragma once

#include <array>
#include <cstdint>

#include "combs.h"
#include "relaxations.h"
#include "search_instance.h"

struct CombPricing {
    CombSet combs;
    // Degree and comb multipliers to start from.
    Multipliers multipliers{};
};

// Combs that the Held-Karp bound of `instance` (a cycle through node 0)
// leaves short, on trees over the cheaper direction of each step, priced.
// `multipliers` are the settled ones of that bound, a start; `target` the
// cost a bound need not exceed.
CombPricing price_combs(const SearchInstance& instance, const Multipliers& multipliers, Cost target);
