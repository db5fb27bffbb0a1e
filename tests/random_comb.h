// Random combs for the tests of the bounds that price them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "search/combs.h"

// A random comb over n nodes, or none where the draw makes no comb.
inline bool random_comb(std::int32_t n, std::mt19937& random, Comb& comb) {
    std::vector<std::int32_t> nodes(static_cast<std::size_t>(n));
    std::iota(nodes.begin(), nodes.end(), 0);
    std::shuffle(nodes.begin(), nodes.end(), random);
    comb = {};
    const std::int32_t teeth = std::uniform_int_distribution<std::int32_t>(0, 1)(random) == 0 ? 3 : 5;
    std::size_t next = 0;
    for (std::int32_t t = 0; t < teeth; ++t) {
        if (next + 2 > nodes.size()) return false;
        const std::int32_t inside = nodes[next++];
        const std::int32_t outside = nodes[next++];
        comb.handle |= NodeBits{1} << inside;
        NodeBits tooth = NodeBits{1} << inside | NodeBits{1} << outside;
        // Some teeth reach further, on either side.
        while (next < nodes.size() && std::uniform_int_distribution<std::int32_t>(0, 2)(random) == 0) {
            const std::int32_t extra = nodes[next++];
            tooth |= NodeBits{1} << extra;
            if (std::uniform_int_distribution<std::int32_t>(0, 1)(random) == 0) comb.handle |= NodeBits{1} << extra;
        }
        comb.teeth[comb.tooth_count++] = tooth;
    }
    // The rest joins the handle or stays outside everything.
    for (; next < nodes.size(); ++next) {
        if (std::uniform_int_distribution<std::int32_t>(0, 1)(random) == 0) comb.handle |= NodeBits{1} << nodes[next];
    }
    return is_comb(comb, n);
}

