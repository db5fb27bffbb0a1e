// The problem kinds shared by the search tests and the benchmark: see
// problem_kinds.h.

#include "problem_kinds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr Weight LOWEST = std::numeric_limits<Weight>::min();
constexpr Weight HIGHEST = std::numeric_limits<Weight>::max();
constexpr auto CEILING = static_cast<Weight>(COST_CEILING);

Weight between(std::mt19937& random, Weight low, Weight high) {
    return std::uniform_int_distribution<Weight>(low, high)(random);
}

Weight pick(std::mt19937& random, std::initializer_list<Weight> choices) {
    std::uniform_int_distribution<std::size_t> index(0, choices.size() - 1);
    return *(choices.begin() + index(random));
}

template <class Draw>
void fill_symmetric(std::int32_t n, WeightMatrix& matrix, Draw draw) {
    for (City from = 0; from < n; ++from) {
        for (City to = from + 1; to < n; ++to) {
            matrix[from][to] = draw(from, to);
            matrix[to][from] = matrix[from][to];
        }
    }
}

template <class Draw>
void fill_each(std::int32_t n, WeightMatrix& matrix, Draw draw) {
    for (City from = 0; from < n; ++from) {
        for (City to = 0; to < n; ++to) {
            if (from != to) matrix[from][to] = draw(from, to);
        }
    }
}

struct Point {
    double x, y;
};

void fill_distances(const std::vector<Point>& points, WeightMatrix& matrix) {
    const auto n = static_cast<std::int32_t>(points.size());
    fill_symmetric(n, matrix, [&](City a, City b) {
        return static_cast<Weight>(std::lround(std::hypot(points[a].x - points[b].x, points[a].y - points[b].y)));
    });
}

// Cheap between the two cities of each pair: the cheapest assignment uses
// every pair in both directions, a tour at most half of them.
Weight cheap_within_pairs(std::mt19937& r, City from, City to, Weight cheap_high, Weight dear_low, Weight spread) {
    return (from ^ 1) == to ? between(r, 0, cheap_high) : between(r, dear_low, dear_low + spread);
}

// Cities in two to eight groups, each direction drawn alone: cheap inside a
// group, dearer between. The cheapest assignment closes a cycle in each group.
void fill_groups(std::mt19937& r, std::int32_t n, WeightMatrix& m, Weight scale, Weight shift) {
    const Weight groups = between(r, 2, 8);
    std::vector<Weight> group(static_cast<std::size_t>(n));
    for (Weight& g : group) g = between(r, 0, groups - 1);
    fill_each(n, m, [&](City from, City to) {
        const bool inside = group[static_cast<std::size_t>(from)] == group[static_cast<std::size_t>(to)];
        return (inside ? between(r, 0, 2) : between(r, 5, 8)) * scale + shift;
    });
}

// Two halves of the cities, in a random arrangement, symmetric: steps inside
// a half drawn from one range, between the halves from another.
void fill_halves(std::mt19937& r, std::int32_t n, WeightMatrix& m, Weight inside_low, Weight inside_high,
                 Weight between_low, Weight between_high) {
    std::vector<bool> first_half(static_cast<std::size_t>(n));
    for (City city = 0; city < n; ++city) first_half[static_cast<std::size_t>(city)] = city < n / 2;
    std::shuffle(first_half.begin(), first_half.end(), r);
    fill_symmetric(n, m, [&](City a, City b) {
        return first_half[static_cast<std::size_t>(a)] == first_half[static_cast<std::size_t>(b)]
                   ? between(r, inside_low, inside_high)
                   : between(r, between_low, between_high);
    });
}

// The distances of a graph of `paths` paths between two hubs, its cities
// in a random arrangement: the gap between the subtour bound and the
// cheapest tour is wide (with three paths it nears a third of the bound).
// Each edge has its own length in each direction when `directed`; the
// weights are the shortest distances along it.
void fill_paths(std::mt19937& r, std::int32_t n, WeightMatrix& m, std::int32_t paths, bool directed) {
    constexpr Cost FAR = Cost{1} << 40;
    std::vector<std::vector<Cost>> distance(static_cast<std::size_t>(n), std::vector<Cost>(static_cast<std::size_t>(n), FAR));
    std::vector<City> label(static_cast<std::size_t>(n));
    for (City city = 0; city < n; ++city) label[static_cast<std::size_t>(city)] = city;
    std::shuffle(label.begin(), label.end(), r);
    const auto edge = [&](std::int32_t a, std::int32_t b) {
        const auto u = static_cast<std::size_t>(label[static_cast<std::size_t>(a)]);
        const auto v = static_cast<std::size_t>(label[static_cast<std::size_t>(b)]);
        const Weight length = between(r, 90, 110);
        distance[u][v] = length;
        distance[v][u] = directed ? between(r, 50, 150) : length;
    };
    // Positions 0 and 1 are the hubs; the others go round the paths in turn.
    for (std::int32_t path = 0; path < paths; ++path) {
        std::int32_t at = 0;
        for (std::int32_t city = 2 + path; city < n; city += paths) {
            edge(at, city);
            at = city;
        }
        edge(at, 1);
    }
    for (std::size_t via = 0; via < distance.size(); ++via) {
        for (auto& row : distance) {
            for (std::size_t to = 0; to < row.size(); ++to) row[to] = std::min(row[to], row[via] + distance[via][to]);
        }
    }
    fill_each(n, m, [&](City from, City to) {
        return static_cast<Weight>(distance[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)]);
    });
}

// Most cities leave at one weight each, to any city: which city each goes
// to changes no tour's cost. The others are cheaper to join to each other
// than to them, which no tour can do for all.
void fill_rows_of_one_weight(std::mt19937& r, std::int32_t n, WeightMatrix& m) {
    const Weight free_cities = between(r, n / 2, std::max(n / 2, n - 4));
    std::vector<Weight> one_weight(static_cast<std::size_t>(n), -1);
    for (City city = n - static_cast<City>(free_cities); city < n; ++city) {
        one_weight[static_cast<std::size_t>(city)] = between(r, 0, 9);
    }
    fill_each(n, m, [&](City from, City to) {
        const Weight weight = one_weight[static_cast<std::size_t>(from)];
        if (weight >= 0) return weight;
        return one_weight[static_cast<std::size_t>(to)] < 0 ? between(r, 0, 50) : between(r, 40, 400);
    });
}

// Every weight drawn alone, from the count of cities and the random source.
ProblemKind each_weight(const char* name, Weight (*draw)(std::mt19937& random, std::int32_t n)) {
    return {name, [draw](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
                fill_each(n, m, [&](City, City) { return draw(r, n); });
            }};
}

}  // namespace

void PrintTo(const ProblemKind& kind, std::ostream* out) { *out << kind.name; }

// Weights 1 and 2, and 0 on twice as many steps as there are cities, drawn
// at random: many tours tie at the cheapest cost, few steps lead anywhere
// at it.
void fill_few_cheap_steps(std::mt19937& r, std::int32_t n, WeightMatrix& m) {
    fill_each(n, m, [&](City, City) { return between(r, 1, 2); });
    for (std::int32_t k = 0; k < 2 * n; ++k) {
        const auto from = static_cast<City>(between(r, 0, n - 1));
        const auto to = static_cast<City>(between(r, 0, n - 2));
        m[from][to >= from ? to + 1 : to] = 0;
    }
}

const std::vector<ProblemKind>& random_weight_kinds() {
    static const std::vector<ProblemKind> kinds = {
        each_weight("few_values_many_ties", [](std::mt19937& r, std::int32_t) { return between(r, 0, 2); }),
        // A tour and its reverse cost the same, and many tours tie besides.
        {"symmetric_few_values_many_ties",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_symmetric(n, m, [&](City, City) { return between(r, 0, 2); });
         }},
        // Tours cost about COST_CEILING: some exactly, some one below or above.
        each_weight("around_the_ceiling",
                    [](std::mt19937& r, std::int32_t n) {
                        return static_cast<Weight>(COST_CEILING / n) + pick(r, {-1, 0, 0, 0, 1});
                    }),
        each_weight("zero_and_negative", [](std::mt19937& r, std::int32_t) { return between(r, -6, 3); }),
        each_weight("far_below_zero", [](std::mt19937& r, std::int32_t) { return between(r, -3 * CEILING, CEILING); }),
        each_weight("at_the_32_bit_limits",
                    [](std::mt19937& r, std::int32_t) {
                        return pick(r, {LOWEST, LOWEST + 1, -1, 0, 1, HIGHEST - 1, HIGHEST});
                    }),
        each_weight("up_to_the_ceiling", [](std::mt19937& r, std::int32_t) { return between(r, 0, CEILING); }),
    };
    return kinds;
}

const std::vector<ProblemKind>& hard_problem_kinds() {
    static const std::vector<ProblemKind> kinds = {
        {"symmetric_0_to_1000",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_symmetric(n, m, [&](City, City) { return between(r, 0, 1000); });
         }},
        {"symmetric_0_to_399",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_symmetric(n, m, [&](City, City) { return between(r, 0, 399); });
         }},
        {"points_in_a_square",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             std::vector<Point> points;
             for (City city = 0; city < n; ++city) points.push_back({1.0 * between(r, 0, 1000), 1.0 * between(r, 0, 1000)});
             fill_distances(points, m);
         }},
        {"clustered_points",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             std::vector<Point> centres;
             for (std::int32_t c = 0; c < 4; ++c) centres.push_back({1.0 * between(r, 0, 2000), 1.0 * between(r, 0, 2000)});
             std::vector<Point> points;
             for (City city = 0; city < n; ++city) {
                 const Point& centre = centres[static_cast<std::size_t>(between(r, 0, 3))];
                 points.push_back({centre.x + between(r, -60, 60), centre.y + between(r, -60, 60)});
             }
             fill_distances(points, m);
         }},
        {"symmetric_with_noise",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_symmetric(n, m, [&](City, City) { return between(r, 0, 1000); });
             fill_each(n, m, [&](City from, City to) { return m[from][to] + between(r, 0, 10); });
         }},
        // Symmetric but for about a tenth of the pairs, drawn anew in one
        // direction: searched as directed, bounded as well by trees.
        {"symmetric_few_pairs_directed",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_symmetric(n, m, [&](City, City) { return between(r, 0, 1000); });
             fill_each(n, m, [&](City from, City to) {
                 return between(r, 0, 19) == 0 ? between(r, 0, 1000) : m[from][to];
             });
         }},
        // Groups of about five cities, cheap inside and dear between.
        {"blocks",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_each(n, m, [&](City from, City to) {
                 return from / 5 == to / 5 ? between(r, 0, 40) : between(r, 500, 1000);
             });
         }},
        // About half the steps of any tour are dear enough to pass the ceiling.
        {"above_ceiling_cheap_pairs",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             const auto dear = static_cast<Weight>(COST_CEILING / (n - n / 2) + 1);
             fill_each(n, m, [&](City from, City to) { return cheap_within_pairs(r, from, to, 3, dear, 5); });
         }},
        // Steps of a[from] + b[to]: every tour costs the sum of all a and b.
        {"every_tour_at_the_ceiling",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             std::vector<Weight> leave(static_cast<std::size_t>(n));
             std::vector<Weight> enter(static_cast<std::size_t>(n));
             Weight left = CEILING;
             for (City city = 0; city < n; ++city) {
                 leave[static_cast<std::size_t>(city)] = between(r, 0, CEILING / n);
                 left -= leave[static_cast<std::size_t>(city)];
             }
             for (City city = 0; city + 1 < n; ++city) {
                 enter[static_cast<std::size_t>(city)] = between(r, 0, left / n);
                 left -= enter[static_cast<std::size_t>(city)];
             }
             enter[static_cast<std::size_t>(n - 1)] = left;
             fill_each(n, m, [&](City from, City to) {
                 return leave[static_cast<std::size_t>(from)] + enter[static_cast<std::size_t>(to)];
             });
         }},
        {"symmetric_negative",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_symmetric(n, m, [&](City, City) { return between(r, -1'000'000, 1'000'000); });
         }},
        {"symmetric_near_32_bit_limits",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_symmetric(n, m, [&](City, City) {
                 return between(r, 0, 1) == 0 ? between(r, LOWEST, LOWEST + 1'000'000)
                                              : between(r, HIGHEST - 1'000'000, HIGHEST);
             });
         }},
        {"symmetric_any_32_bit",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_symmetric(n, m, [&](City, City) { return between(r, LOWEST, HIGHEST); });
         }},
        // The cheapest tour lies some 2^35 above the cheapest assignment.
        {"pairs_at_32_bit_limits",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_each(n, m, [&](City from, City to) {
                 return (from ^ 1) == to ? between(r, LOWEST, LOWEST + 100) : between(r, HIGHEST - 100, HIGHEST);
             });
         }},
        {"random_asymmetric",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_each(n, m, [&](City, City) { return between(r, 0, 1000); });
         }},
        {"asymmetric_groups",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) { fill_groups(r, n, m, 1, 0); }},
        {"asymmetric_groups_times_4000",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) { fill_groups(r, n, m, 4000, 0); }},
        {"asymmetric_groups_below_zero",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) { fill_groups(r, n, m, 4000, -40000); }},
        // Steps of some 2^31 between groups beside steps of a few units inside.
        {"asymmetric_groups_near_32_bit",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_groups(r, n, m, 1, 0);
             fill_each(n, m, [&](City from, City to) {
                 return m[from][to] >= 5 ? HIGHEST - between(r, 0, 3) : m[from][to];
             });
         }},
        {"asymmetric_groups_mixed_scales",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_groups(r, n, m, 1, 0);
             fill_each(n, m, [&](City from, City to) {
                 return m[from][to] >= 5 ? LOWEST / 2 + m[from][to] * 3 : LOWEST + m[from][to];
             });
         }},
        {"symmetric_halves_at_32_bit_limits",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_halves(r, n, m, LOWEST, LOWEST + 1000, HIGHEST - 1000, HIGHEST);
         }},
        {"symmetric_halves_negative",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) { fill_halves(r, n, m, -30000, -29000, 9000, 10000); }},
        {"symmetric_halves_small",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) { fill_halves(r, n, m, 0, 10, 300, 399); }},
        {"symmetric_near_32_bit_third_negated",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_symmetric(n, m, [&](City a, City b) {
                 const Weight w = between(r, HIGHEST - 1'000'000, HIGHEST);
                 return (a + b) % 3 == 0 ? -w : w;
             });
         }},
        {"rows_of_one_weight", fill_rows_of_one_weight},
        // The same turned round: most cities are entered at one weight each.
        {"columns_of_one_weight",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_rows_of_one_weight(r, n, m);
             turn_round(n, m);
         }},
        {"few_cheap_steps", fill_few_cheap_steps},
        {"three_paths_symmetric",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) { fill_paths(r, n, m, 3, false); }},
        {"three_paths_directed",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) { fill_paths(r, n, m, 3, true); }},
        {"nine_paths_symmetric",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) { fill_paths(r, n, m, 9, false); }},
        {"nine_paths_directed",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) { fill_paths(r, n, m, 9, true); }},
        // An odd number of paths keeps the gap wide; five took the search
        // longer than three or nine where its combs settled slowly.
        {"five_paths_symmetric",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) { fill_paths(r, n, m, 5, false); }},
        {"five_paths_directed",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) { fill_paths(r, n, m, 5, true); }},
        // The same paths in units of some 2^31 over their widest, shifted
        // down to the lowest weight, with a thousandth of a unit of noise:
        // no common factor, and the cost scaling takes many levels.
        {"three_paths_directed_near_32_bit",
         [](std::mt19937& r, std::int32_t n, WeightMatrix& m) {
             fill_paths(r, n, m, 3, true);
             Weight widest = 0;
             for (City from = 0; from < n; ++from) {
                 for (City to = 0; to < n; ++to) widest = std::max(widest, m[from][to]);
             }
             const Cost unit = (Cost{1} << 31) / (Cost{widest} + 1);
             fill_each(n, m, [&](City from, City to) {
                 return static_cast<Weight>(LOWEST + m[from][to] * unit + between(r, 0, static_cast<Weight>(unit / 1000)));
             });
         }},
    };
    return kinds;
}

std::vector<ProblemKind> every_problem_kind() {
    std::vector<ProblemKind> kinds = random_weight_kinds();
    kinds.insert(kinds.end(), hard_problem_kinds().begin(), hard_problem_kinds().end());
    return kinds;
}

void turn_round(std::int32_t n, WeightMatrix& matrix) {
    for (City from = 0; from < n; ++from) {
        for (City to = from + 1; to < n; ++to) std::swap(matrix[from][to], matrix[to][from]);
    }
}

bool read_problem(std::istream& in) {
    in >> city_count;
    weights = {};
    for (City from = 0; from < city_count; ++from) {
        for (City to = 0; to < city_count; ++to) {
            if (to != from) in >> weights[from][to];
        }
    }
    return static_cast<bool>(in);
}

void set_problem_of_kind(const ProblemKind& kind, std::int32_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    city_count = n;
    weights = {};
    kind.fill(random, n, weights);
}
