// The arborescence relaxation of path_bound.h: the cheapest spanning
// arborescence out of the root by contracting cycles in place, in 32-bit
// sums where everything fits, which a 32-bit CPU does several times as fast.

#include <algorithm>
#include <limits>
#include <type_traits>

#include "comb_share.h"
#include "relaxations.h"

namespace {

using Vertices = std::array<std::int32_t, MAX_CITIES>;

// A step of the graph as first given (local numbers: 0 the root, then the
// path's nodes); a contracted vertex's steps each stand for one of these.
struct Arc {
    std::int8_t from = 0;
    std::int8_t to = 0;
};
using Entries = std::array<Arc, MAX_CITIES>;

// A complete graph, by the vertex entered: into[v][u] is the step from u to
// v, standing for an original step: itself until u or v stands for a group,
// then the one kept in arc[v][u]. Only steps into vertices other than the
// root (0) count; the diagonal is absent, the largest Value. Values are 32
// bits where the steps leave room (a 32-bit CPU compares and adds those far
// quicker), else 64. cheapest_in[v] is the u of the cheapest step into v.
template <typename Value>
struct Graph {
    static constexpr Value ABSENT_STEP = std::numeric_limits<Value>::max();
    std::int32_t size = 0;
    std::array<std::array<Value, MAX_CITIES>, MAX_CITIES> into;
    std::array<std::int32_t, MAX_CITIES> cheapest_in;
    // Bit v: vertex v stands for a group, and its steps' arcs are kept.
    std::uint32_t grouped = 0;
    std::array<std::array<Arc, MAX_CITIES>, MAX_CITIES> arc;

    Arc original(std::int32_t v, std::int32_t u) const {
        return ((grouped >> v | grouped >> u) & 1) != 0 ? arc[v][u]
                                                        : Arc{static_cast<std::int8_t>(u), static_cast<std::int8_t>(v)};
    }
};

// Contracting a cycle lowers each step into it by the member's cheapest,
// leaving it at 0 or more: every value stays within twice the widest
// step's, which must leave room below the absent one.
constexpr Cost WIDEST_NARROW_STEP = std::numeric_limits<std::int32_t>::max() / 2 - 1;

constexpr std::int32_t NONE = -1;

// The linear programme's dual that the contractions leave: each vertex and
// each group (as bits of the vertices it holds) with the value its
// entering steps were lowered by. Every arborescence costs at least their
// sum plus each step's reduced cost: its own less the values of the sets
// it enters.
struct Duals {
    std::int32_t count = 0;
    std::array<std::uint32_t, 2 * MAX_CITIES> holds{};
    std::array<Cost, 2 * MAX_CITIES> value{};
};

// One cycle contracted into its first member, which stands for the group.
struct Contraction {
    std::array<std::int8_t, MAX_CITIES> members;
    std::int32_t member_count;
    // The step each member took inside the cycle.
    Entries inside;
};

// The cheapest arborescence out of vertex 0 (Chu and Liu; Edmonds): every
// other vertex takes its cheapest entering step; a cycle this closes is
// contracted into one vertex, with every step into it lowered by the step
// it would replace, until none is left; then each cycle gives up the one
// step into the member its group is entered at. Contracting in place costs
// O(k) per member, O(k^2) in all. `graph` is used up; `entry` receives, per
// vertex, the original step that enters it; `duals`, if given, the dual.
template <typename Value>
Cost cheapest_arborescence(Graph<Value>& graph, Entries& entry, Duals* duals = nullptr) {
    const std::int32_t k = graph.size;
    std::array<std::uint32_t, MAX_CITIES> holds{};
    for (std::int32_t v = 0; v < k; ++v) holds[v] = std::uint32_t{1} << v;
    const auto record_dual = [&](std::int32_t v, Cost value) {
        if (duals == nullptr) return;
        duals->holds[duals->count] = holds[v];
        duals->value[duals->count++] = value;
    };
    std::array<std::int8_t, MAX_CITIES> active{};
    std::int32_t active_count = 0;
    Vertices cheapest_in{};
    for (std::int32_t v = 0; v < k; ++v) active[active_count++] = static_cast<std::int8_t>(v);
    const auto find_cheapest_in = [&](std::int32_t v) {
        const auto& into = graph.into[v];
        std::int32_t best = active[0] == v ? active[1] : active[0];
        for (std::int32_t i = 0; i < active_count; ++i) {
            const std::int32_t u = active[i];
            if (into[u] < into[best] && u != v) best = u;
        }
        cheapest_in[v] = best;
    };
    std::copy(graph.cheapest_in.begin(), graph.cheapest_in.begin() + k, cheapest_in.begin());

    // The contraction that merged each vertex into another group, if any.
    Vertices merged_at;
    merged_at.fill(NONE);
    std::array<Contraction, MAX_CITIES> contractions;
    std::int32_t contraction_count = 0;
    Cost cycle_steps = 0;
    std::array<bool, MAX_CITIES> in_cycle{};

    // Contracts the cycle through `group`, which stands for it afterwards.
    const auto contract = [&](std::int32_t group) {
        Contraction& c = contractions[contraction_count];
        c.member_count = 0;
        std::int32_t u = group;
        do {
            c.members[c.member_count++] = static_cast<std::int8_t>(u);
            c.inside[u] = graph.original(u, cheapest_in[u]);
            in_cycle[u] = true;
            cycle_steps += graph.into[u][cheapest_in[u]];
            record_dual(u, graph.into[u][cheapest_in[u]]);
            u = cheapest_in[u];
        } while (u != group);
        for (std::int32_t m = 1; m < c.member_count; ++m) holds[group] |= holds[c.members[m]];
        for (std::int32_t m = 1; m < c.member_count; ++m) merged_at[c.members[m]] = contraction_count;
        ++contraction_count;

        auto& into_group = graph.into[group];
        std::int32_t kept = 0;
        for (std::int32_t i = 0; i < active_count; ++i) {
            const std::int32_t w = active[i];
            if (in_cycle[w]) {
                if (w == group) active[kept++] = static_cast<std::int8_t>(w);
                continue;
            }
            active[kept++] = static_cast<std::int8_t>(w);
            // Into the group: the cheapest step into a member, less the
            // member's step in the cycle.
            Value least = Graph<Value>::ABSENT_STEP;
            Arc least_arc{};
            for (std::int32_t m = 0; m < c.member_count; ++m) {
                const std::int32_t member = c.members[m];
                const Value cost = graph.into[member][w] - graph.into[member][cheapest_in[member]];
                if (cost < least) {
                    least = cost;
                    least_arc = graph.original(member, w);
                }
            }
            if (w != 0) {
                auto& into_w = graph.into[w];
                std::int32_t cheapest_member = group;
                for (std::int32_t m = 1; m < c.member_count; ++m) {
                    if (into_w[c.members[m]] < into_w[cheapest_member]) cheapest_member = c.members[m];
                }
                into_w[group] = into_w[cheapest_member];
                graph.arc[w][group] = graph.original(w, cheapest_member);
                if (in_cycle[cheapest_in[w]]) cheapest_in[w] = group;
            }
            // Written after every member's row was read for this w.
            into_group[w] = least;
            graph.arc[group][w] = least_arc;
        }
        active_count = kept;
        graph.grouped |= std::uint32_t{1} << group;
        for (std::int32_t m = 0; m < c.member_count; ++m) in_cycle[c.members[m]] = false;
        find_cheapest_in(group);
    };

    // The cycle through v, if any; walks at most all active vertices.
    const auto on_cycle = [&](std::int32_t v) {
        std::int32_t u = cheapest_in[v];
        for (std::int32_t walked = 0; walked < active_count && u != 0; ++walked, u = cheapest_in[u]) {
            if (u == v) return true;
        }
        return false;
    };

    // Each walk marks what it passes: meeting its own mark closes a cycle;
    // meeting an earlier walk's, or the root, closes none (only a group's
    // new step can close one, and it is checked at once).
    Vertices walked_from;
    walked_from.fill(NONE);
    for (std::int32_t v = 1; v < k; ++v) {
        if (walked_from[v] != NONE || merged_at[v] != NONE) continue;
        std::int32_t u = v;
        while (u != 0 && walked_from[u] == NONE) {
            walked_from[u] = v;
            u = cheapest_in[u];
        }
        if (u == 0 || walked_from[u] != v) continue;
        do contract(u);
        while (on_cycle(u));
    }

    Cost total = cycle_steps;
    for (std::int32_t i = 0; i < active_count; ++i) {
        const std::int32_t v = active[i];
        if (v == 0) continue;
        total += graph.into[v][cheapest_in[v]];
        record_dual(v, graph.into[v][cheapest_in[v]]);
        entry[v] = graph.original(v, cheapest_in[v]);
    }
    // The member of contraction t that held original vertex o then.
    const auto member_holding = [&](std::int32_t o, std::int32_t t) {
        while (merged_at[o] != NONE && merged_at[o] < t) o = contractions[merged_at[o]].members[0];
        return o;
    };
    for (std::int32_t t = contraction_count - 1; t >= 0; --t) {
        const Contraction& c = contractions[t];
        const Arc into_group = entry[c.members[0]];
        const std::int32_t entered = member_holding(into_group.to, t);
        for (std::int32_t m = 0; m < c.member_count; ++m) entry[c.members[m]] = c.inside[c.members[m]];
        entry[entered] = into_group;
    }
    return total;
}

using Penalties = std::array<Cost, MAX_CITIES>;

// The step from vertex u into vertex v, scaled: the scaled NO_STEP where it
// is forbidden.
Cost scaled_step(const PathSteps& steps, std::int32_t v, std::int32_t u) {
    return (*steps.step)[steps.node[u]][steps.node[v]] * BOUND_SCALE;
}

// The cheapest arborescence over the path's steps with their leaving
// nodes' penalties added and their combs' prices taken off, in Value.
template <typename Value>
Cost priced_arborescence(const PathSteps& steps, const Penalties& penalty, const CombShare& combs, Entries& entry,
                         Duals* duals = nullptr) {
    const std::int32_t k = steps.vertex_count;
    const auto& node = steps.node;
    Graph<Value> graph;
    graph.size = k;
    std::array<Value, MAX_CITIES> narrow_penalty;
    for (std::int32_t u = 0; u < k; ++u) narrow_penalty[u] = static_cast<Value>(penalty[u]);
    for (std::int32_t v = 1; v < k; ++v) {
        auto& into = graph.into[v];
        if constexpr (std::is_same_v<Value, Cost>) {
            for (std::int32_t u = 0; u < k; ++u) {
                if (u != v) into[u] = scaled_step(steps, v, u) + penalty[u] - combs.step_price(node[u], node[v]);
            }
        } else if (combs.priced_count == 0) {
            // The diagonal's narrow cost is 0, so this runs in a few vector
            // steps; the diagonal is set absent below.
            for (std::int32_t u = 0; u < k; ++u) into[u] = steps.narrow_cost[v][u] + narrow_penalty[u];
        } else {
            for (std::int32_t u = 0; u < k; ++u) {
                if (u != v) {
                    into[u] = steps.narrow_cost[v][u] + narrow_penalty[u] - combs.narrow_step_price(node[u], node[v]);
                }
            }
        }
        into[v] = Graph<Value>::ABSENT_STEP;
        // The first of the cheapest, as the contractions look for it: the
        // least found first, in vector steps, then where it lies.
        Value least = into[0];
        for (std::int32_t u = 1; u < k; ++u) least = std::min(least, into[u]);
        std::int32_t cheapest = 0;
        while (into[cheapest] != least) ++cheapest;
        graph.cheapest_in[v] = cheapest;
    }
    return cheapest_arborescence(graph, entry, duals);
}

// A forbidden step (NO_STEP) counts, in 32 bits, as this: above every step
// allowed, with room left for the multipliers. A step taken cheaper than it
// is only lowers the bound, which stays valid.
constexpr Cost NARROW_FORBIDDEN = Cost{1} << 29;

// The relaxation, and if asked its dual, which is kept in 64 bits.
Relaxed relax(const PathSteps& steps, const OpenPath& path, const Multipliers& multipliers, Duals* duals) {
    const std::int32_t k = steps.vertex_count;
    Relaxed relaxed;
    relaxed.vertex_count = k;
    const auto& node = steps.node;
    std::copy(node.begin(), node.begin() + k, relaxed.slot.begin());
    const CombShare combs = comb_share(path, multipliers);
    if (k == 1) {
        // No node between: the path is the one step home.
        relaxed.scaled_bound = steps.home[0] - combs.step_price(node[0], 0) + combs.credit;
        relaxed.steps[relaxed.step_count++] = {node[0], 0};
        add_comb_surplus(path, relaxed);
        return relaxed;
    }
    Penalties penalty;
    Cost taken_off = 0;
    Cost widest_penalty = 0;
    for (std::int32_t u = 0; u < k; ++u) {
        penalty[u] = multipliers[node[u]];
        taken_off += penalty[u];
        widest_penalty = std::max(widest_penalty, penalty[u] < 0 ? -penalty[u] : penalty[u]);
    }
    Entries entry{};
    // Reduced steps are at least 0, so the widest is the dearest.
    const Cost tree = duals == nullptr && steps.widest <= WIDEST_NARROW_STEP &&
                              steps.widest + widest_penalty + combs.most_lowered <= WIDEST_NARROW_STEP
                          ? priced_arborescence<std::int32_t>(steps, penalty, combs, entry)
                          : priced_arborescence<Cost>(steps, penalty, combs, entry, duals);
    std::int32_t cheapest_home_from = 1;
    Cost cheapest_home = ABSENT;
    for (std::int32_t u = 1; u < k; ++u) {
        const Cost home = steps.home[u] + penalty[u] - combs.step_price(node[u], 0);
        if (home < cheapest_home) {
            cheapest_home = home;
            cheapest_home_from = u;
        }
    }
    relaxed.scaled_bound = tree + cheapest_home - taken_off + combs.credit;
    for (std::int32_t v = 0; v < k; ++v) relaxed.surplus[v] = -1;
    for (std::int32_t v = 1; v < k; ++v) {
        ++relaxed.surplus[entry[v].from];
        relaxed.steps[relaxed.step_count++] = {node[entry[v].from], node[v]};
    }
    ++relaxed.surplus[cheapest_home_from];
    relaxed.steps[relaxed.step_count++] = {node[cheapest_home_from], 0};
    add_comb_surplus(path, relaxed);
    return relaxed;
}

}  // namespace

PathSteps arborescence_steps(const StepMatrix& step, const OpenPath& path) {
    PathSteps steps;
    const std::int32_t k = path.through_count + 1;
    steps.vertex_count = k;
    steps.node[0] = path.start;
    for (std::int32_t v = 1; v < k; ++v) steps.node[v] = path.through[v - 1];
    steps.slot = steps.node;
    steps.step = &step;
    steps.home[0] = step[path.start][0] * BOUND_SCALE;
    Cost widest_allowed = 0;
    bool forbidding = false;
    for (std::int32_t v = 1; v < k; ++v) {
        for (std::int32_t u = 0; u < k; ++u) {
            if (u == v) continue;
            const Cost reduced = step[steps.node[u]][steps.node[v]];
            const bool forbidden = reduced >= NO_STEP;
            forbidding = forbidding || forbidden;
            if (!forbidden) widest_allowed = std::max(widest_allowed, reduced);
            // Used only if every step fits, and then the low 32 bits are the
            // scaled step: taken in 32 bits, which a 32-bit CPU does at once.
            steps.narrow_cost[v][u] =
                forbidden ? static_cast<std::int32_t>(NARROW_FORBIDDEN)
                          : static_cast<std::int32_t>(static_cast<std::uint32_t>(reduced) *
                                                      static_cast<std::uint32_t>(BOUND_SCALE));
        }
        steps.narrow_cost[v][v] = 0;
        steps.home[v] = step[steps.node[v]][0] * BOUND_SCALE;
    }
    widest_allowed *= BOUND_SCALE;
    steps.widest = !forbidding                          ? widest_allowed
                   : widest_allowed <= NARROW_FORBIDDEN ? NARROW_FORBIDDEN
                                                        : ABSENT;
    return steps;
}

Relaxed relax_to_arborescence(const PathSteps& steps, const OpenPath& path, const Multipliers& multipliers) {
    return relax(steps, path, multipliers, nullptr);
}

NodePairs steps_lifting_arborescence_to(const PathSteps& steps, const OpenPath& path, const Multipliers& multipliers,
                                        Cost scaled_limit) {
    NodePairs lifting{};
    const std::int32_t k = steps.vertex_count;
    if (k < 3) return lifting;
    const auto& node = steps.node;
    Duals duals;
    const Cost bound = relax(steps, path, multipliers, &duals).scaled_bound;
    const CombShare combs = comb_share(path, multipliers);
    const auto home = [&](std::int32_t u) {
        return steps.home[u] + multipliers[node[u]] - combs.step_price(node[u], 0);
    };
    Cost cheapest_home = ABSENT;
    for (std::int32_t u = 1; u < k; ++u) cheapest_home = std::min(cheapest_home, home(u));
    for (std::int32_t v = 1; v < k; ++v) {
        for (std::int32_t u = 0; u < k; ++u) {
            if (u == v) continue;
            const Cost scaled = scaled_step(steps, v, u);
            if (scaled >= NO_STEP * BOUND_SCALE) continue;
            Cost reduced = scaled + multipliers[node[u]] - combs.step_price(node[u], node[v]);
            for (std::int32_t d = 0; d < duals.count; ++d) {
                if ((duals.holds[d] >> v & 1) != 0 && (duals.holds[d] >> u & 1) == 0) reduced -= duals.value[d];
            }
            if (bound + reduced >= scaled_limit) lifting[node[u]] |= std::uint32_t{1} << node[v];
        }
        if (bound + home(v) - cheapest_home >= scaled_limit) lifting[node[v]] |= 1;
    }
    return lifting;
}
