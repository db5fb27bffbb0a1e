// Problems for the tests and the benchmark: each weight drawn alone, to meet
// ties, the ceiling from both sides, zero, negative and extreme weights; and
// whole problems of the kinds that are hard for a search bounded by the
// cheapest assignment (steps about symmetric, cities in groups, cheap pairs
// no tour can all use), with random asymmetric ones for comparison.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <random>
#include <vector>

#include "tour_data.h"

struct ProblemKind {
    const char* name;
    // Fills the first n rows and columns of `matrix`; the diagonal is left 0.
    std::function<void(std::mt19937& random, std::int32_t n, WeightMatrix& matrix)> fill;
};

void PrintTo(const ProblemKind& kind, std::ostream* out);

const std::vector<ProblemKind>& random_weight_kinds();

const std::vector<ProblemKind>& hard_problem_kinds();

// The random weight kinds, then the hard ones.
std::vector<ProblemKind> every_problem_kind();

// Turns every weight of the first n cities round: from-to becomes to-from.
void turn_round(std::int32_t n, WeightMatrix& matrix);

// Sets city_count and weights from the program's input form: the count,
// then each city's weights to the others. Returns whether all were read.
bool read_problem(std::istream& in);

// Sets city_count and weights to a problem of `kind`.
void set_problem_of_kind(const ProblemKind& kind, std::int32_t n, std::uint32_t seed);
