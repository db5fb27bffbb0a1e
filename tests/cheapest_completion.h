// The cheapest completion of a path by brute force, for the tests of the
// bounds that must never pass it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "search/relaxations.h"

// Every order of the path's middle nodes tried.
inline Cost cheapest_completion(const StepMatrix& step, OpenPath path) {
    std::sort(path.through.begin(), path.through.begin() + path.through_count);
    Cost cheapest = INT64_MAX;
    do {
        Cost cost = 0;
        std::int32_t at = path.start;
        for (std::int32_t i = 0; i < path.through_count; ++i) {
            cost += step[at][path.through[i]];
            at = path.through[i];
        }
        cheapest = std::min(cheapest, cost + step[at][0]);
    } while (std::next_permutation(path.through.begin(), path.through.begin() + path.through_count));
    return cheapest;
}
