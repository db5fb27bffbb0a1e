// The exhaustive search: the documented cases, and random instances checked
// against an independent enumeration of every tour in the search's order.

#include "search/exhaustive_search.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace {

using Order = std::vector<City>;

// Clearing the whole table first keeps weights of a larger earlier problem from lingering. The
// rows must form a square, since the column loop also runs to rows.size(). natural_tour,
// first_cities and tour_cost read these globals, so this comes before them.
void set_problem(const std::vector<std::vector<Weight>>& rows) {
    weights = {};
    city_count = static_cast<std::int32_t>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = 0; j < rows.size(); ++j) weights[i][j] = rows[i][j];
    }
}

void set_uniform_problem(std::int32_t n, Weight weight) {
    set_problem(std::vector<std::vector<Weight>>(static_cast<std::size_t>(n), std::vector<Weight>(static_cast<std::size_t>(n), weight)));
}

// The clamp gives a tour of zeros for a negative count; slots past the last city stay 0 too.
Tour natural_tour() {
    Tour tour{};
    for (std::int32_t i = 0; i < std::max(city_count, 0); ++i) tour[i] = i;
    return tour;
}

Order first_cities(const Tour& tour) { return Order(tour.begin(), tour.begin() + std::max(city_count, 0)); }

struct Answer {
    Cost cost;
    Order order;
};

// Starts from the natural order because the search leaves the tour alone when it finds nothing to
// report, so that order is what comes back then.
Answer search() {
    Tour tour = natural_tour();
    const Cost cost = find_best_tour_exhaustive(tour, 0);
    return {cost, first_cities(tour)};
}

// The modulo closes the cycle. For the worked example 0 3 1 2 the steps 0-3, 3-1, 1-2 and 2-0 cost
// 1 each, which gives 4.
Cost tour_cost(const Order& order) {
    Cost sum = 0;
    for (std::size_t k = 0; k < order.size(); ++k) sum += weights[order[k]][order[(k + 1) % order.size()]];
    return sum;
}

// Every order behind city 0 in the sequence the search meets them, built from
// the rule alone: choosing the j-th of the remaining cities l0 l1 .. lm next
// leaves l1 .. l(j-1) l0 l(j+1) .. lm to be arranged.
void for_each_in_search_order(const Order& placed, const Order& remaining, const std::function<void(const Order&)>& visit) {
    if (remaining.empty()) {
        visit(placed);
        return;
    }
    for (std::size_t j = 0; j < remaining.size(); ++j) {
        // Works on copies, so each j starts from the same list. With 1 2 3 remaining and j = 2 the
        // swap gives 3 2 1: 3 is placed and 2 1 is left, so 0 3 2 1 comes before 0 3 1 2.
        Order rest = remaining;
        std::swap(rest[0], rest[j]);
        Order next = placed;
        next.push_back(rest[0]);
        rest.erase(rest.begin());
        for_each_in_search_order(next, rest, visit);
    }
}

// City 0 is placed beforehand, so n cities give (n - 1)! orders: 6 for four cities, 5040 for
// eight.
std::vector<Order> orders_in_search_order(std::int32_t n) {
    Order remaining;
    for (City c = 1; c < n; ++c) remaining.push_back(c);
    std::vector<Order> orders;
    for_each_in_search_order({0}, remaining, [&](const Order& order) { orders.push_back(order); });
    return orders;
}

// Checks the enumeration without running the search, since the random tests take it as their
// reference. The last two orders differ from the alphabetical sequence.
TEST(EnumerationOrder, MatchesTheDocumentedOrderForFourCities) {
    const std::vector<Order> expected = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 2, 1}, {0, 3, 1, 2}};
    EXPECT_EQ(orders_in_search_order(4), expected);
}

struct SearchCase {
    const char* name;
    std::vector<std::vector<Weight>> rows;
    Cost cost;
    Order order;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// raw bytes of the case.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class ExhaustiveSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(ExhaustiveSearch, FindsTheFirstCheapestTour) {
    set_problem(GetParam().rows);
    const Answer answer = search();
    EXPECT_EQ(answer.cost, GetParam().cost);
    EXPECT_EQ(answer.order, GetParam().order);
}

// The table needs the ceiling as a Weight. The cases built from C / 4 expect four such steps to
// add up to exactly COST_CEILING, so the ceiling must be a multiple of 4.
constexpr Weight C = static_cast<Weight>(COST_CEILING);

// The ceiling acts differently by size: two cities report their sum even at twice the ceiling, one
// city reports the ceiling itself, and from three cities on a tour must cost less than the ceiling
// to be reported. In one_step_below_ceiling only the step from 1 to 2 is cheaper by 1, and the
// natural order is the first tour to use it.
INSTANTIATE_TEST_SUITE_P(
    Documented, ExhaustiveSearch,
    testing::Values(
        SearchCase{"worked_example", {{0, 1, 1, 1}, {1, 0, 1, 2}, {1, 1, 0, 2}, {2, 1, 2, 0}}, 4, {0, 3, 1, 2}},
        SearchCase{"symmetric_five_prefers_first_of_reverse_pair",
                   {{0, 2, 3, 1, 1}, {2, 0, 1, 1, 1}, {3, 1, 0, 1, 3}, {1, 1, 1, 0, 3}, {1, 1, 3, 3, 0}}, 5, {0, 3, 2, 1, 4}},
        SearchCase{"ring_not_its_reverse", {{0, 1, 5, 1}, {1, 0, 1, 5}, {5, 1, 0, 1}, {1, 5, 1, 0}}, 4, {0, 1, 2, 3}},
        SearchCase{"three_cities_tie_keeps_natural_order", {{0, 2, 3}, {2, 0, 4}, {3, 4, 0}}, 9, {0, 1, 2}},
        SearchCase{"three_cities_reverse_cheaper", {{0, 5, 1}, {1, 0, 5}, {5, 1, 0}}, 3, {0, 2, 1}},
        SearchCase{"two_cities_any_sum", {{0, 4}, {6, 0}}, 10, {0, 1}},
        SearchCase{"two_cities_at_ceiling_still_reported", {{0, C}, {C, 0}}, 2 * COST_CEILING, {0, 1}},
        SearchCase{"two_cities_beyond_32_bits", {{0, INT_MAX}, {INT_MAX, 0}}, 2 * Cost{INT_MAX}, {0, 1}},
        SearchCase{"one_city", {{0}}, COST_CEILING, {0}},
        SearchCase{"every_tour_exactly_at_ceiling",
                   {{0, C / 4, C / 4, C / 4}, {C / 4, 0, C / 4, C / 4}, {C / 4, C / 4, 0, C / 4}, {C / 4, C / 4, C / 4, 0}},
                   COST_CEILING, {0, 1, 2, 3}},
        SearchCase{"one_step_below_ceiling",
                   {{0, C / 4, C / 4, C / 4}, {C / 4, 0, C / 4 - 1, C / 4}, {C / 4, C / 4, 0, C / 4}, {C / 4, C / 4, C / 4, 0}},
                   COST_CEILING - 1, {0, 1, 2, 3}},
        SearchCase{"every_tour_above_ceiling", {{0, C / 2, C / 2}, {C / 2, 0, C / 2}, {C / 2, C / 2, 0}}, COST_CEILING, {0, 1, 2}},
        // Every tour through the one negative step costs twice the ceiling:
        // nothing may be reported below the ceiling.
        SearchCase{"negative_step_no_tour_below_ceiling",
                   {{0, -C, C, C}, {C, 0, C, C}, {C, C, 0, C}, {C, C, C, 0}}, COST_CEILING, {0, 1, 2, 3}},
        SearchCase{"negative_steps_below_ceiling_reported_exactly",
                   {{0, -C, C, C}, {C, 0, C, -C}, {C, C, 0, C}, {C, C, -C, 0}}, -2 * COST_CEILING, {0, 1, 3, 2}},
        SearchCase{"sums_beyond_32_bits_compare_exactly",
                   {{0, INT_MIN, INT_MIN}, {INT_MIN, 0, INT_MAX}, {INT_MIN, INT_MIN, 0}}, 3 * Cost{INT_MIN}, {0, 2, 1}}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// Every tour ties here, 720 of them at seven cities, so a search that replaced its best on an
// equal cost would end with a later order.
TEST(ExhaustiveSearchEdges, EqualWeightsKeepTheNaturalOrder) {
    for (std::int32_t n = 3; n <= 7; ++n) {
        set_uniform_problem(n, 7);
        const Answer answer = search();
        EXPECT_EQ(answer.cost, 7 * n);
        EXPECT_EQ(answer.order, first_cities(natural_tour()));
    }
}

TEST(ExhaustiveSearchEdges, NoCitiesOrNegativeCountLeavesTourUntouched) {
    // The lowest counts would overflow any arithmetic on the count itself.
    for (const std::int32_t n : {0, -1, -25, INT_MIN + 1, INT_MIN}) {
        // The count is set directly because set_problem takes it from a vector's size, which
        // cannot be negative.
        city_count = n;
        Tour tour;
        // No city is numbered -7, so a write to any slot shows, even one beyond the count.
        tour.fill(-7);
        EXPECT_EQ(find_best_tour_exhaustive(tour, 0), COST_CEILING) << n;
        for (const City slot : tour) EXPECT_EQ(slot, -7) << n;
    }
}

TEST(ExhaustiveSearchEdges, NothingLeftToPlaceLeavesTourUntouched) {
    set_uniform_problem(5, 3);
    // Position 4 is the last of five, so from there on nothing is free. At INT_MAX even adding 1
    // to the position would overflow.
    for (const std::int32_t last_fixed : {4, 5, INT_MAX - 1, INT_MAX}) {
        Tour tour = natural_tour();
        EXPECT_EQ(find_best_tour_exhaustive(tour, last_fixed), COST_CEILING) << last_fixed;
        EXPECT_EQ(first_cities(tour), first_cities(natural_tour())) << last_fixed;
    }
}

// The documented results for three or more cities, checked against every
// tour: the lower of the cheapest cost and the ceiling; below the ceiling,
// the first cheapest tour met; otherwise the natural order.
void expect_matches_enumeration() {
    const std::vector<Order> orders = orders_in_search_order(city_count);
    std::optional<Cost> cheapest;
    Order first_cheapest;
    for (const Order& order : orders) {
        const Cost cost = tour_cost(order);
        // The strict comparison keeps the first of several equally cheap tours, which is the one
        // the search must return.
        if (!cheapest || cost < *cheapest) {
            cheapest = cost;
            first_cheapest = order;
        }
    }
    const Answer answer = search();
    // Three or more cities give at least two orders, so cheapest holds a value. A cheapest cost
    // equal to the ceiling goes to the other branch and must leave the natural order, even if
    // another order was the first to cost that much.
    if (*cheapest < COST_CEILING) {
        EXPECT_EQ(answer.cost, *cheapest);
        EXPECT_EQ(answer.order, first_cheapest);
    } else {
        EXPECT_EQ(answer.cost, COST_CEILING);
        EXPECT_EQ(answer.order, first_cities(natural_tour()));
    }
}

TEST(ExhaustiveSearchRandom, AgreesWithEveryTourEnumerated) {
    std::mt19937 random(20261221);
    struct Range {
        Weight low, high;
    };
    // The ranges around C / 8 reach the ceiling only with eight cities, where the sums run from
    // roughly 16 below it to 16 above. In the ranges at the 32-bit limits the sum of a tour needs
    // the wider Cost.
    const std::vector<Range> ranges = {
        {0, 2},                          // many ties
        {0, 100},
        {C / 8 - 2, C / 8 + 2},          // tours straddle the ceiling
        {-50, 50},                       // negative steps
        {INT_MIN, INT_MIN + 3},          // the 32-bit limits
        {INT_MAX - 3, INT_MAX},
        {INT_MIN, INT_MAX},
    };
    for (int trial = 0; trial < 350; ++trial) {
        const Range range = ranges[static_cast<std::size_t>(trial) % ranges.size()];
        std::uniform_int_distribution<Weight> weight(range.low, range.high);
        // Sizes run from 3 to 8. Seven ranges and six sizes share no factor, so 42 trials in a row
        // pair every range with every size, and 350 trials meet each pair at least eight times.
        const auto n = static_cast<std::int32_t>(3 + trial % 6);
        std::vector<std::vector<Weight>> rows(static_cast<std::size_t>(n), std::vector<Weight>(static_cast<std::size_t>(n), 0));
        for (auto& row : rows) {
            // The diagonal is drawn as well: no tour of three or more cities steps from a city to
            // itself, so these values must not change the answer.
            for (Weight& w : row) w = weight(random);
        }
        set_problem(rows);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << n << " cities");
        expect_matches_enumeration();
    }
}

}  // namespace
