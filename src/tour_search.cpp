/*
 * Passes the search on to find_best_tour_exhaustive and returns its result.
 */
#include "tour_search.h"

#include "exhaustive_search.h"

Cost find_best_tour(Tour& tour, std::int32_t last_fixed) {
    return find_best_tour_exhaustive(tour, last_fixed);
}
