// The tour search the program uses: the cheapest closed tour from city 0
// through the first city_count cities of `weights` and back.
#pragma once

#include "tour_data.h"

// Same contract and same answers as find_best_tour_exhaustive (see
// exhaustive_search.h): the cost, and in `tour` the first of the cheapest
// tours in that search's order.
Cost find_best_tour(Tour& tour, std::int32_t last_fixed);
