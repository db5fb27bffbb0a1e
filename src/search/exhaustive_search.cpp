#include "exhaustive_search.h"

#include <algorithm>

namespace {

Cost step(City from, City to) { return weights[from][to]; }

}  // namespace

Cost find_best_tour_exhaustive(Tour& tour, std::int32_t last_fixed) {
    const std::int32_t n = city_count;
    // A negative count admits no tour, and n - 2 would overflow at the
    // lowest counts.
    if (n < 2) return COST_CEILING;
    if (last_fixed == n - 2) {
        return step(tour[n - 2], tour[n - 1]) + step(tour[n - 1], 0);
    }
    // Nothing left to place; last_fixed + 1 would overflow at the highest.
    if (last_fixed >= n - 1) return COST_CEILING;

    // Only the top call holds back tours at or above the ceiling; a deeper
    // call must return the true cost of its tail, or a caller could adopt a
    // sum that is not the cost of the tour it adopts.
    const bool is_top_call = last_fixed == 0;
    bool have_best = is_top_call;
    Cost best = COST_CEILING;

    Tour received{};
    std::copy_n(tour.begin(), n, received.begin());

    for (std::int32_t i = last_fixed + 1; i < n; ++i) {
        Tour candidate = received;
        std::swap(candidate[last_fixed + 1], candidate[i]);
        const Cost sum = find_best_tour_exhaustive(candidate, last_fixed + 1) +
                         step(received[last_fixed], candidate[last_fixed + 1]);
        if (!have_best || sum < best) {
            best = sum;
            have_best = true;
            std::copy_n(candidate.begin(), n, tour.begin());
        }
    }
    return best;
}
