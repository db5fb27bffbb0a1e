// The problem shared by the dialogue and the search: how many cities there
// are and what each step between two of them weighs. The dialogue writes it
// while reading the user's input; the search only reads it.
#pragma once

#include <array>
#include <cstdint>

// Cities are numbered from 0 inside the program and shown from 1.
using City = std::int32_t;

// Costs and their sums are kept in 64 bits: 25 steps of a 32-bit weight
// each cannot overflow, so every sum is exact.
using Cost = std::int64_t;

using Weight = std::int32_t;

inline constexpr std::int32_t MAX_CITIES = 25;

// A tour (other than the one forced tour of two cities) is reported only
// when it costs less than this.
inline constexpr Cost COST_CEILING = 10000;

// An order of visiting: slot 0 holds city 0, the first city_count slots hold
// every city once, and the tour closes from the last of them back to city 0.
using Tour = std::array<City, MAX_CITIES>;

using WeightMatrix = std::array<std::array<Weight, MAX_CITIES>, MAX_CITIES>;

// The number of cities the user typed, at most MAX_CITIES; 0 or less means
// no cities at all.
inline std::int32_t city_count = 0;

// weights[from][to]: the weight of the step from one city to another. The
// diagonal is never read in and never used.
inline WeightMatrix weights{};
