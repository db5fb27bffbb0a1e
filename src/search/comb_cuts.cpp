// Combs found on the Held-Karp trees, with multipliers: see comb_cuts.h.

#include "comb_cuts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

// Rounds of subgradient steps, each followed by a look for new combs, and
// the steps in each; the trees of a round's second half are averaged. The
// first starts from settled degree multipliers and only looks; the others
// must also settle the combs' multipliers, to within a unit if they are to
// cut where the root's bound falls just short of the best cost.
constexpr std::int32_t PRICING_ROUNDS = 6;
constexpr std::int32_t FIRST_ROUND_STEPS = 400;
constexpr std::int32_t STEPS_PER_ROUND = 1500;
constexpr double WORTH_MORE_ROUNDS = 0.75;
// A step the trees use less often than this is left out of a handle, one
// they use more often is a tooth.
constexpr std::array<double, 4> HANDLE_LEVELS = {0.05, 0.15, 0.3, 0.5};
constexpr double NEARLY_ALWAYS = 0.75;

bool has(NodeBits set, std::int32_t node) { return (set >> node & 1) != 0; }

constexpr std::int32_t MOST_FOUND = MOST_COMBS;

// The cycle split at node 0 into a path: vertex 0 leaves node 0, vertices 1
// .. n-1 are the other nodes, vertex n enters node 0. A spanning tree over
// them with one step at each end and two at every other vertex is a cycle.
class CycleTrees {
public:
    CycleTrees(const SearchInstance& instance, const Multipliers& multipliers)
        : n_(instance.node_count), home_(instance.node_count) {
        for (std::int32_t from = 0; from < n_; ++from) {
            for (std::int32_t to = 0; to < n_; ++to) {
                weight_[from][to] = from == to ? 0.0
                                               : static_cast<double>(instance.step[from][to] + instance.leave_reduction[from] +
                                                                     instance.enter_reduction[to]);
            }
        }
        offset_ = static_cast<double>(instance.offset);
        for (std::int32_t v = 0; v < n_; ++v) degree_price_[v] = static_cast<double>(multipliers[v]) / BOUND_SCALE;
        degree_price_[home_] = static_cast<double>(multipliers[HOME_SLOT]) / BOUND_SCALE;
    }

    // Subgradient steps over the degrees and the combs' multipliers, from
    // where the last round left them; returns the best bound met, in reduced
    // units, and leaves in `used` how often each step was in a tree of the
    // round's second half.
    double round(const std::vector<Comb>& combs, std::vector<double>& comb_price, double target, std::int32_t steps,
                 std::array<std::array<double, MAX_CITIES>, MAX_CITIES>& used) {
        for (auto& row : used) row.fill(0.0);
        double best = -INFINITY;
        double pace = 2.0;
        std::int32_t stalled = 0;
        std::int32_t averaged = 0;
        for (std::int32_t step = 0; step < steps; ++step) {
            const double bound = tree(combs, comb_price) - offset_;
            if (bound > best) {
                best = bound;
                stalled = 0;
            } else if (++stalled >= 20) {
                pace *= 0.9;
                stalled = 0;
            }
            if (best >= target) break;
            if (step >= steps / 2) {
                ++averaged;
                for (std::int32_t v = 1; v <= home_; ++v) {
                    const std::int32_t a = node(v), b = node(parent_[v]);
                    used[a][b] += 1.0;
                    used[b][a] += 1.0;
                }
            }
            std::array<double, MAX_CITIES + 1> degree_gap{};
            std::vector<double> comb_gap(combs.size());
            double norm = 0.0;
            for (std::int32_t v = 0; v <= home_; ++v) {
                degree_gap[v] = degree_[v] - (v == 0 || v == home_ ? 1 : 2);
                norm += degree_gap[v] * degree_gap[v];
            }
            for (std::size_t j = 0; j < combs.size(); ++j) {
                std::int32_t crossed = 0;
                for (std::int32_t v = 1; v <= home_; ++v) crossed += crossings(combs[j], node(v), node(parent_[v]));
                comb_gap[j] = least_crossings(combs[j]) - crossed;
                if (comb_price[j] <= 0.0 && comb_gap[j] < 0.0) comb_gap[j] = 0.0;
                norm += comb_gap[j] * comb_gap[j];
            }
            if (norm == 0.0) break;
            const double size = pace * (target - bound) / norm;
            for (std::int32_t v = 0; v <= home_; ++v) degree_price_[v] += size * degree_gap[v];
            for (std::size_t j = 0; j < combs.size(); ++j) comb_price[j] = std::max(0.0, comb_price[j] + size * comb_gap[j]);
        }
        if (averaged > 0) {
            for (auto& row : used) {
                for (double& times : row) times /= averaged;
            }
        }
        return best;
    }

    // The degree multipliers in the search's units.
    Multipliers multipliers() const {
        Multipliers scaled{};
        for (std::int32_t v = 0; v < n_; ++v) scaled[v] = std::llround(degree_price_[v] * BOUND_SCALE);
        scaled[HOME_SLOT] = std::llround(degree_price_[home_] * BOUND_SCALE);
        return scaled;
    }

private:
    std::int32_t node(std::int32_t vertex) const { return vertex == home_ ? 0 : vertex; }

    // The cheapest such tree's Lagrangian value (Prim), in the weights.
    double tree(const std::vector<Comb>& combs, const std::vector<double>& comb_price) {
        std::array<std::array<double, MAX_CITIES>, MAX_CITIES> lowered{};
        for (std::int32_t a = 0; a < n_; ++a) {
            for (std::int32_t b = a + 1; b < n_; ++b) {
                double price = 0.0;
                for (std::size_t j = 0; j < combs.size(); ++j) price += comb_price[j] * crossings(combs[j], a, b);
                lowered[a][b] = lowered[b][a] = price;
            }
        }
        const auto edge = [&](std::int32_t u, std::int32_t v) -> double {
            if ((u == 0 && v == home_) || (u == home_ && v == 0)) return INFINITY;
            const std::int32_t a = node(u), b = node(v);
            const double w = u == 0 || v == home_ ? weight_[a][b] : v == 0 || u == home_ ? weight_[b][a]
                                                                                        : std::min(weight_[a][b], weight_[b][a]);
            return w + degree_price_[u] + degree_price_[v] - lowered[a][b];
        };
        std::array<double, MAX_CITIES + 1> distance{};
        std::array<bool, MAX_CITIES + 1> in_tree{};
        degree_.fill(0);
        in_tree[0] = true;
        for (std::int32_t v = 1; v <= home_; ++v) {
            distance[v] = edge(0, v);
            parent_[v] = 0;
        }
        double total = 0.0;
        for (std::int32_t added = 1; added <= home_; ++added) {
            std::int32_t next = -1;
            for (std::int32_t v = 1; v <= home_; ++v) {
                if (!in_tree[v] && (next < 0 || distance[v] < distance[next])) next = v;
            }
            in_tree[next] = true;
            total += distance[next];
            ++degree_[next];
            ++degree_[parent_[next]];
            for (std::int32_t v = 1; v <= home_; ++v) {
                const double through_next = edge(next, v);
                if (!in_tree[v] && through_next < distance[v]) {
                    distance[v] = through_next;
                    parent_[v] = next;
                }
            }
        }
        for (std::int32_t v = 0; v <= home_; ++v) total -= degree_price_[v] * (v == 0 || v == home_ ? 1 : 2);
        for (std::size_t j = 0; j < combs.size(); ++j) total += comb_price[j] * least_crossings(combs[j]);
        return total;
    }

    std::int32_t n_;
    std::int32_t home_;
    double offset_ = 0.0;
    std::array<std::array<double, MAX_CITIES>, MAX_CITIES> weight_{};
    std::array<double, MAX_CITIES + 1> degree_price_{};
    std::array<std::int32_t, MAX_CITIES + 1> degree_{};
    std::array<std::int32_t, MAX_CITIES + 1> parent_{};
};

using Usage = std::array<std::array<double, MAX_CITIES>, MAX_CITIES>;

double crossings_used(const Comb& comb, const Usage& used, std::int32_t n) {
    double total = 0.0;
    for (std::int32_t a = 0; a < n; ++a) {
        for (std::int32_t b = a + 1; b < n; ++b) total += used[a][b] * crossings(comb, a, b);
    }
    return total;
}

// Handles: the components of the steps used at times, at a few levels of
// "at times". Teeth: steps used nearly always that leave the handle,
// disjoint, an odd number of them. Kept where the average tree crosses less
// often than a cycle must.
void find_combs(const Usage& used, std::int32_t n, std::vector<Comb>& combs) {
    for (const double rarely : HANDLE_LEVELS) {
        std::array<std::int32_t, MAX_CITIES> component{};
        for (std::int32_t v = 0; v < n; ++v) component[v] = v;
        const auto root = [&](std::int32_t v) {
            while (component[v] != v) v = component[v] = component[component[v]];
            return v;
        };
        for (std::int32_t a = 0; a < n; ++a) {
            for (std::int32_t b = a + 1; b < n; ++b) {
                if (used[a][b] > rarely && used[a][b] < NEARLY_ALWAYS) component[root(a)] = root(b);
            }
        }
        for (std::int32_t leader = 0; leader < n && static_cast<std::int32_t>(combs.size()) < MOST_FOUND; ++leader) {
            if (root(leader) != leader) continue;
            Comb comb;
            for (std::int32_t v = 0; v < n; ++v) {
                if (root(v) == leader) comb.handle |= NodeBits{1} << v;
            }
            NodeBits in_teeth = 0;
            for (std::int32_t inside = 0; inside < n; ++inside) {
                if (!has(comb.handle, inside)) continue;
                for (std::int32_t outside = 0; outside < n && comb.tooth_count < MOST_COMB_TEETH; ++outside) {
                    const NodeBits tooth = NodeBits{1} << inside | NodeBits{1} << outside;
                    if (has(comb.handle, outside) || used[inside][outside] < NEARLY_ALWAYS || (in_teeth & tooth) != 0) {
                        continue;
                    }
                    comb.teeth[comb.tooth_count++] = tooth;
                    in_teeth |= tooth;
                }
            }
            if (comb.tooth_count % 2 == 0) --comb.tooth_count;
            if (comb.tooth_count < 3 || crossings_used(comb, used, n) >= least_crossings(comb) - 1e-3) continue;
            const bool known = std::any_of(combs.begin(), combs.end(), [&](const Comb& other) {
                return other.handle == comb.handle && other.tooth_count == comb.tooth_count && other.teeth == comb.teeth;
            });
            if (!known) combs.push_back(comb);
        }
    }
}

}  // namespace

CombPricing price_combs(const SearchInstance& instance, const Multipliers& multipliers, Cost target) {
    const std::int32_t n = instance.node_count;
    CycleTrees trees(instance, multipliers);
    std::vector<Comb> combs;
    std::vector<double> comb_price;
    Usage used{};
    // The last round prices the combs the one before it found. Combs that
    // leave much of the gap open after a round are not worth more rounds.
    double first_bound = 0.0;
    for (std::int32_t round = 0; round < PRICING_ROUNDS; ++round) {
        const double bound = trees.round(combs, comb_price, static_cast<double>(target),
                                         round == 0 ? FIRST_ROUND_STEPS : STEPS_PER_ROUND, used);
        if (round == 0) first_bound = bound;
        const double closed = (bound - first_bound) / (static_cast<double>(target) - first_bound);
        if (bound >= static_cast<double>(target) || round + 1 == PRICING_ROUNDS || (round > 0 && closed < WORTH_MORE_ROUNDS)) {
            break;
        }
        const std::size_t known = combs.size();
        find_combs(used, n, combs);
        if (combs.size() == known) break;
        comb_price.resize(combs.size(), 0.0);
    }
    CombPricing pricing;
    pricing.multipliers = trees.multipliers();
    for (std::size_t j = 0; j < combs.size(); ++j) {
        const Cost price = std::llround(comb_price[j] * BOUND_SCALE);
        if (price <= 0 || !pricing.combs.add(combs[j], n)) continue;
        pricing.multipliers[FIRST_COMB_SLOT + pricing.combs.count - 1] = price;
    }
    return pricing;
}
