// The cheapest completion of a path by brute force, for the tests of the
// bounds that must never pass it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "search/relaxations.h"

// Every order of the path's middle nodes tried; only those that take the
// step `taking`, if given (INT64_MAX if none does).
inline Cost cheapest_completion(const StepMatrix& step, OpenPath path, std::optional<NodeStep> taking = {}) {
    std::sort(path.through.begin(), path.through.begin() + path.through_count);
    Cost cheapest = INT64_MAX;
    do {
        Cost cost = 0;
        bool taken = !taking.has_value();
        std::int32_t at = path.start;
        for (std::int32_t i = 0; i <= path.through_count; ++i) {
            const std::int32_t next = i < path.through_count ? path.through[i] : 0;
            cost += step[at][next];
            taken = taken || (at == taking->from && next == taking->to);
            at = next;
        }
        if (taken) cheapest = std::min(cheapest, cost);
    } while (std::next_permutation(path.through.begin(), path.through.begin() + path.through_count));
    return cheapest;
}
