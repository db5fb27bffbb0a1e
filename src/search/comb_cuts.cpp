// Combs found on the Held-Karp trees, with multipliers: see comb_cuts.h.

#include "comb_cuts.h"

#include <algorithm>
#include <vector>

namespace {

// Rounds of subgradient steps, each followed by a look for new combs. The
// first starts from settled degree multipliers and only looks; the others
// must also settle the combs' multipliers, to within a unit if they are to
// cut where the root's bound falls just short of the best cost, but give
// up after some hundreds without a better bound. Combs that leave much of
// the gap open after a round are not worth more rounds.
constexpr std::int32_t PRICING_ROUNDS = 6;
constexpr StepSchedule LOOKING_STEPS{400, 2.0, 20, 0.9};
constexpr StepSchedule PRICING_STEPS{4000, 2.0, 30, 0.9, 200};
constexpr double WORTH_MORE_ROUNDS = 0.75;
// A round of pricing has made nine tenths of its gain by a quarter of its
// steps; one short of four fifths of the gain wanted by then goes no further.
constexpr std::int32_t TELLING_ROUND = PRICING_STEPS.rounds / 4;
constexpr double TELLING_SHARE = 0.8;
// A step the relaxations use less often than this is left out of a handle,
// one they use more often is a tooth.
constexpr std::array<double, 4> HANDLE_LEVELS = {0.05, 0.15, 0.3, 0.5};
constexpr double NEARLY_ALWAYS = 0.75;

bool has(NodeBits set, std::int32_t node) { return (set >> node & 1) != 0; }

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
void find_combs(const Usage& used, std::int32_t n, CombSet& combs) {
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
            combs.add(comb, n);
        }
    }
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
        Usage used = usage.used;
        for (auto& row : used) {
            for (double& times : row) times /= usage.relaxations;
        }
        const std::int32_t known = combs.count;
        find_combs(used, instance.node_count, combs);
        if (combs.count == known) break;
    }
    return bound;
}
