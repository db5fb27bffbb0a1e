// Combs found on the Held-Karp trees, with multipliers: see comb_cuts.h.

#include "comb_cuts.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace {

// Rounds of subgradient steps, each followed by a look for new combs. The
// first starts from settled degree multipliers and only looks; the others
// must also settle the combs' multipliers, to within a unit if they are to
// cut where the root's bound falls just short of the best cost, but give
// up after a hundred without a better bound. After two hundred the paths
// between five or seven hubs took half as long again (49 and 56 ms
// against 35 on average), and the symmetric wide gaps climbed in pairs,
// whose searches start again with more combs, 0.43 to 0.65 s (0.07 to
// 0.13 s now); at fifty the bound falls short where the root's gap is a
// few units, and the paths between nine hubs took four times as long.
// Combs that leave much of the gap open after a round are not worth more
// rounds.
constexpr std::int32_t PRICING_ROUNDS = 6;
constexpr StepSchedule LOOKING_STEPS{400, 2.0, 20, 0.9};
constexpr StepSchedule PRICING_STEPS{4000, 2.0, 30, 0.9, 100};
constexpr double WORTH_MORE_ROUNDS = 0.75;
// A round of pricing has made nine tenths of its gain by a quarter of its
// steps; one short of four fifths of the gain wanted by then goes no further.
constexpr std::int32_t TELLING_ROUND = PRICING_STEPS.rounds / 4;
constexpr double TELLING_SHARE = 0.8;
// A step the relaxations use less often than this is left out of a handle,
// one they use more often is a tooth.
constexpr std::array<double, 4> HANDLE_LEVELS = {0.05, 0.15, 0.3, 0.5};
constexpr double NEARLY_ALWAYS = 0.75;
// Where combs leave a gap the search takes long to close: rounds that
// look for more, with handles moved to where their combs fall furthest
// short, each priced by the steps above aimed at part of the gap
// (price_toward).
constexpr std::int32_t MORE_PRICING_ROUNDS = 8;
constexpr std::int32_t MORE_PRICING_COUNTED_FROM = 50;
constexpr Cost GAP_SHARE_AIMED_AT = 2;
constexpr std::int32_t MOST_AIMS = 4;

bool has(NodeBits set, std::int32_t node) { return (set >> node & 1) != 0; }

using Usage = std::array<std::array<double, MAX_CITIES>, MAX_CITIES>;

// How often the relaxations counted took each step, on average.
Usage average(const StepUsage& usage) {
    Usage used = usage.used;
    for (auto& row : used) {
        for (double& times : row) times /= usage.relaxations;
    }
    return used;
}

double crossings_used(const Comb& comb, const Usage& used, std::int32_t n) {
    double total = 0.0;
    for (std::int32_t a = 0; a < n; ++a) {
        for (std::int32_t b = a + 1; b < n; ++b) total += used[a][b] * crossings(comb, a, b);
    }
    return total;
}

// Handles: the components of the steps used at times, at a few levels of
// "at times".
std::vector<NodeBits> handles(const Usage& used, std::int32_t n) {
    std::vector<NodeBits> found;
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
        for (std::int32_t leader = 0; leader < n; ++leader) {
            if (root(leader) != leader) continue;
            NodeBits handle = 0;
            for (std::int32_t v = 0; v < n; ++v) {
                if (root(v) == leader) handle |= NodeBits{1} << v;
            }
            found.push_back(handle);
        }
    }
    return found;
}

// How far the average relaxation's crossings of `comb` fall short of what a
// cycle needs: above 0 where it is violated.
double shortfall(const Comb& comb, const Usage& used, std::int32_t n) {
    return least_crossings(comb) - crossings_used(comb, used, n);
}

// Teeth: steps used nearly always that leave the handle, disjoint, an odd
// number of them. Kept where the average tree crosses less often than a
// cycle must.
void find_combs(const Usage& used, std::int32_t n, CombSet& combs) {
    for (const NodeBits handle : handles(used, n)) {
        Comb comb;
        comb.handle = handle;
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
        if (comb.tooth_count < 3 || shortfall(comb, used, n) <= 1e-3) continue;
        combs.add(comb, n);
    }
}

// The teeth that leave `handle` least crossed: disjoint steps out of it that
// the relaxations use more than half the time, the most used first, made
// odd by the cheaper of dropping the least used and adding the next.
Comb with_teeth(NodeBits handle, const Usage& used, std::int32_t n) {
    struct Leaving {
        NodeBits tooth = 0;
        double used = 0.0;
    };
    std::vector<Leaving> leaving;
    for (std::int32_t inside = 0; inside < n; ++inside) {
        if (!has(handle, inside)) continue;
        for (std::int32_t outside = 0; outside < n; ++outside) {
            if (!has(handle, outside) && used[inside][outside] > 0.0) {
                leaving.push_back({NodeBits{1} << inside | NodeBits{1} << outside, used[inside][outside]});
            }
        }
    }
    std::stable_sort(leaving.begin(), leaving.end(), [](const Leaving& a, const Leaving& b) { return a.used > b.used; });
    Comb comb;
    comb.handle = handle;
    NodeBits in_teeth = 0;
    // A step in the teeth counts 1 - used against the comb, one out of them
    // its use: dropping the last costs 2 used - 1, adding one 1 - 2 used.
    double last_used = 0.0;
    for (const Leaving& step : leaving) {
        if ((in_teeth & step.tooth) != 0 || comb.tooth_count == MOST_COMB_TEETH) continue;
        if (step.used <= 0.5) {
            if (comb.tooth_count % 2 == 0 && 1.0 - 2.0 * step.used < 2.0 * last_used - 1.0) {
                comb.teeth[comb.tooth_count++] = step.tooth;
            }
            break;
        }
        comb.teeth[comb.tooth_count++] = step.tooth;
        in_teeth |= step.tooth;
        last_used = step.used;
    }
    if (comb.tooth_count % 2 == 0 && comb.tooth_count > 0) --comb.tooth_count;
    return comb;
}

// Handles moved a node at a time, in or out, while that leaves their combs
// further short; teeth as with_teeth finds them.
void find_tightened_combs(const Usage& used, std::int32_t n, CombSet& combs) {
    const NodeBits every = (NodeBits{1} << n) - 1;
    for (const NodeBits handle : handles(used, n)) {
        Comb comb = with_teeth(handle, used, n);
        double short_by = comb.tooth_count >= 3 ? shortfall(comb, used, n) : 0.0;
        for (bool moved = true; moved;) {
            moved = false;
            for (std::int32_t v = 0; v < n; ++v) {
                const NodeBits moved_handle = comb.handle ^ NodeBits{1} << v;
                if (std::popcount(moved_handle) < 2 || moved_handle == every) continue;
                const Comb other = with_teeth(moved_handle, used, n);
                if (other.tooth_count < 3) continue;
                const double other_short_by = shortfall(other, used, n);
                if (other_short_by > short_by + 1e-6) {
                    comb = other;
                    short_by = other_short_by;
                    moved = true;
                }
            }
        }
        if (comb.tooth_count >= 3 && short_by > 1e-3) combs.add(comb, n);
    }
}

// Subgradient steps aimed at the target itself overshoot where it lies far
// above the linear programme: the combs' multipliers swing, and the steps
// give up before they settle. Aimed at half the gap at a time, and again
// while each aim is reached (a few times at most), they climb steadily.
Cost price_toward(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path, Multipliers& multipliers,
                  Cost bound, Cost target, Cost enough, StepUsage& usage) {
    for (std::int32_t aims = 0; aims < MOST_AIMS; ++aims) {
        const Cost aim = std::min(target, bound + std::max<Cost>(1, (target - bound) / GAP_SHARE_AIMED_AT));
        const Cost reached =
            raise_path_bound(relaxation, instance, path, multipliers, aim, PRICING_STEPS, enough, &usage);
        bound = std::max(bound, reached);
        if (reached < aim || aim == target || reached >= enough) break;
    }
    return bound;
}

}  // namespace

Cost price_combs(Relaxation relaxation, const SearchInstance& instance, OpenPath path, Multipliers& multipliers,
                 Cost target, Cost enough, Cost worth, CombSet& combs) {
    path.combs = &combs;
    const Cost first = path_bound(relaxation, instance, path, multipliers);
    const double wanted = static_cast<double>(std::max(worth - first, Cost{0}));
    const Checkpoint telling{TELLING_ROUND, first + static_cast<Cost>(TELLING_SHARE * wanted)};
    Cost bound = first;
    for (std::int32_t round = 0; round < PRICING_ROUNDS; ++round) {
        StepUsage usage;
        const bool looking = round == 0;
        bound = raise_path_bound(relaxation, instance, path, multipliers, target, looking ? LOOKING_STEPS : PRICING_STEPS,
                                 enough, &usage, looking ? Checkpoint{} : telling);
        const bool worth_more = looking || (bound - first) >= WORTH_MORE_ROUNDS * static_cast<double>(target - first);
        const bool reached = bound >= std::min(target, enough);
        if (reached || round + 1 == PRICING_ROUNDS || !worth_more || usage.relaxations == 0) break;
        const std::int32_t known = combs.count;
        find_combs(average(usage), instance.node_count, combs);
        if (combs.count == known) break;
    }
    return bound;
}

Cost price_more_combs(Relaxation relaxation, const SearchInstance& instance, OpenPath path, Multipliers& multipliers,
                      Cost bound, Cost target, Cost enough, CombSet& combs) {
    path.combs = &combs;
    for (std::int32_t round = 0; round < MORE_PRICING_ROUNDS && bound < std::min(target, enough); ++round) {
        StepUsage usage;
        usage.counted_from = MORE_PRICING_COUNTED_FROM;
        bound = price_toward(relaxation, instance, path, multipliers, bound, target, enough, usage);
        if (bound >= std::min(target, enough) || usage.relaxations == 0) break;
        const std::int32_t known = combs.count;
        find_tightened_combs(average(usage), instance.node_count, combs);
        if (combs.count == known) break;
    }
    return bound;
}
