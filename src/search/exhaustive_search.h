// The reference tour search: a depth-first recursion that tries every order
// of the cities 1 .. city_count-1 behind city 0. It is exact and simple, and
// takes (city_count-1)! steps, so it serves small inputs and as the yardstick
// the fast search is checked against.
#pragma once

#include "tour_data.h"

// Completes `tour` from position last_fixed + 1 on and returns the cost of
// its tail from position last_fixed back to city 0.
//
// The order in which tours are met: a call tries, for i = last_fixed+1 ..
// city_count-1 in turn, the arrangement it received with positions
// last_fixed+1 and i exchanged, and lets a deeper call complete the rest.
// Among equally cheap completions the first one met wins.
//
// The top call (last_fixed 0) reports only a tour that costs less than
// COST_CEILING: if there is none it returns COST_CEILING and leaves `tour`
// as it was. Deeper calls return the true cheapest cost of their tail.
// Two cities form one forced tour, returned whatever it costs; fewer than
// two give COST_CEILING.
Cost find_best_tour_exhaustive(Tour& tour, std::int32_t last_fixed);
