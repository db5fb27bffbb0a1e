// Whole problems of the kinds that are hard for a search bounded by the
// cheapest assignment (steps about symmetric, cities in groups, cheap pairs
// no tour can all use), and random asymmetric ones for comparison. Shared by
// the tests and the benchmark.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "tour_data.h"

struct ProblemKind {
    const char* name;
    // Fills the first n rows and columns of `matrix`; the diagonal is left 0.
    void (*fill)(std::mt19937& random, std::int32_t n, WeightMatrix& matrix);
};

const std::vector<ProblemKind>& hard_problem_kinds();

// Sets city_count and weights to a problem of `kind`.
void set_problem_of_kind(const ProblemKind& kind, std::int32_t n, std::uint32_t seed);
