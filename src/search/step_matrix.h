// The steps between the nodes of a search, as the lowest layer of the
// search's parts shares them.
#pragma once

#include <array>

#include "tour_data.h"

// Above any sum of reduced steps (each below 2^39), so a cheapest
// assignment or cycle uses it only where nothing else is allowed, and then
// costs at least any limit; sums of a few stay far from overflow.
inline constexpr Cost NO_STEP = Cost{1} << 45;

// step[from][to]; NO_STEP on the diagonal.
using StepMatrix = std::array<std::array<Cost, MAX_CITIES>, MAX_CITIES>;
