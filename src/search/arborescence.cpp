// The arborescence relaxation of path_bound.h: the cheapest spanning
// arborescence out of the root by contracting cycles in place.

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
// v, standing for the original step arc[v][u]. Only steps into vertices
// other than the root (0) count; the diagonal is ABSENT.
struct Graph {
    std::int32_t size = 0;
    std::array<std::array<Cost, MAX_CITIES>, MAX_CITIES> into;
    std::array<std::array<Arc, MAX_CITIES>, MAX_CITIES> arc;
};

// One cycle contracted into its first member.
struct Contraction {
    std::array<std::int8_t, MAX_CITIES> members{};
    std::int32_t member_count = 0;
    // The step each member took inside the cycle.
    Entries inside{};
    // Which member held each original vertex.
    std::array<std::int8_t, MAX_CITIES> member_of{};
};

// The cheapest arborescence out of vertex 0 (Chu and Liu; Edmonds): every
// other vertex takes its cheapest entering step; a cycle this closes is
// contracted into one vertex, with every step into it lowered by the step
// it would replace, until none is left; then each cycle gives up the one
// step into the member its group is entered at. Contracting in place costs
// O(k) per member, O(k^2) in all. `graph` is used up; `entry` receives, per
// vertex, the original step that enters it.
Cost cheapest_arborescence(Graph& graph, Entries& entry) {
    const std::int32_t k = graph.size;
    std::array<std::int8_t, MAX_CITIES> active{};
    std::int32_t active_count = 0;
    Vertices holder{};
    Vertices cheapest_in{};
    for (std::int32_t v = 0; v < k; ++v) {
        active[active_count++] = static_cast<std::int8_t>(v);
        holder[v] = v;
    }
    const auto find_cheapest_in = [&](std::int32_t v) {
        std::int32_t best = active[0] == v ? active[1] : active[0];
        for (std::int32_t i = 0; i < active_count; ++i) {
            const std::int32_t u = active[i];
            if (u != v && graph.into[v][u] < graph.into[v][best]) best = u;
        }
        cheapest_in[v] = best;
    };
    for (std::int32_t v = 1; v < k; ++v) find_cheapest_in(v);

    // The cycle through v, if any; walks at most all active vertices.
    const auto on_cycle = [&](std::int32_t v) {
        std::int32_t u = cheapest_in[v];
        for (std::int32_t walked = 0; walked < active_count && u != 0; ++walked, u = cheapest_in[u]) {
            if (u == v) return true;
        }
        return false;
    };

    std::array<Contraction, MAX_CITIES> contractions;
    std::int32_t contraction_count = 0;
    Cost cycle_steps = 0;
    std::array<bool, MAX_CITIES> in_cycle{};
    for (std::int32_t v = 1; v < k; ++v) {
        std::int32_t start = v;
        while (holder[start] == start && on_cycle(start)) {
            Contraction& c = contractions[contraction_count++];
            for (std::int32_t o = 0; o < k; ++o) c.member_of[o] = static_cast<std::int8_t>(holder[o]);
            std::int32_t u = start;
            do {
                c.members[c.member_count++] = static_cast<std::int8_t>(u);
                c.inside[u] = graph.arc[u][cheapest_in[u]];
                in_cycle[u] = true;
                cycle_steps += graph.into[u][cheapest_in[u]];
                u = cheapest_in[u];
            } while (u != start);

            const std::int32_t group = start;
            auto& into_group = graph.into[group];
            std::array<Cost, MAX_CITIES> lowered{};
            std::array<Arc, MAX_CITIES> lowered_arc{};
            for (std::int32_t i = 0; i < active_count; ++i) {
                const std::int32_t w = active[i];
                if (in_cycle[w]) continue;
                Cost least = ABSENT;
                for (std::int32_t m = 0; m < c.member_count; ++m) {
                    const std::int32_t member = c.members[m];
                    const Cost cost = graph.into[member][w] - graph.into[member][cheapest_in[member]];
                    if (cost < least) {
                        least = cost;
                        lowered_arc[w] = graph.arc[member][w];
                    }
                }
                lowered[w] = least;
                if (w == 0) continue;
                Cost from_group = ABSENT;
                for (std::int32_t m = 0; m < c.member_count; ++m) {
                    const std::int32_t member = c.members[m];
                    if (graph.into[w][member] < from_group) {
                        from_group = graph.into[w][member];
                        graph.arc[w][group] = graph.arc[w][member];
                    }
                }
                graph.into[w][group] = from_group;
            }
            for (std::int32_t i = 0; i < active_count; ++i) {
                const std::int32_t w = active[i];
                if (in_cycle[w]) continue;
                into_group[w] = lowered[w];
                graph.arc[group][w] = lowered_arc[w];
            }
            std::int32_t kept = 0;
            for (std::int32_t i = 0; i < active_count; ++i) {
                const std::int32_t w = active[i];
                if (!in_cycle[w] || w == group) active[kept++] = static_cast<std::int8_t>(w);
            }
            active_count = kept;
            for (std::int32_t o = 0; o < k; ++o) {
                if (in_cycle[holder[o]]) holder[o] = group;
            }
            for (std::int32_t i = 0; i < active_count; ++i) {
                const std::int32_t w = active[i];
                if (w != 0 && in_cycle[cheapest_in[w]]) cheapest_in[w] = group;
            }
            for (std::int32_t m = 0; m < c.member_count; ++m) in_cycle[c.members[m]] = false;
            find_cheapest_in(group);
        }
    }

    Cost total = cycle_steps;
    for (std::int32_t i = 0; i < active_count; ++i) {
        const std::int32_t v = active[i];
        if (v == 0) continue;
        total += graph.into[v][cheapest_in[v]];
        entry[v] = graph.arc[v][cheapest_in[v]];
    }
    for (std::int32_t t = contraction_count - 1; t >= 0; --t) {
        const Contraction& c = contractions[t];
        const Arc into_group = entry[c.members[0]];
        const std::int32_t entered = c.member_of[into_group.to];
        for (std::int32_t m = 0; m < c.member_count; ++m) {
            const std::int32_t member = c.members[m];
            entry[member] = member == entered ? into_group : c.inside[member];
        }
    }
    return total;
}

}  // namespace

Relaxed relax_to_arborescence(const StepMatrix& step, const OpenPath& path, const Multipliers& multipliers) {
    const std::int32_t k = path.through_count + 1;
    Relaxed relaxed;
    relaxed.vertex_count = k;
    relaxed.slot[0] = path.start;
    for (std::int32_t v = 1; v < k; ++v) relaxed.slot[v] = path.through[v - 1];
    if (k == 1) {
        // No node between: the path is the one step home.
        relaxed.scaled_bound = step[path.start][0] * BOUND_SCALE;
        return relaxed;
    }
    Graph graph;
    graph.size = k;
    std::array<Cost, MAX_CITIES> penalty{};
    Cost taken_off = 0;
    for (std::int32_t u = 0; u < k; ++u) {
        penalty[u] = multipliers[relaxed.slot[u]];
        taken_off += penalty[u];
    }
    for (std::int32_t v = 1; v < k; ++v) {
        auto& into = graph.into[v];
        for (std::int32_t u = 0; u < k; ++u) {
            into[u] = step[relaxed.slot[u]][relaxed.slot[v]] * BOUND_SCALE + penalty[u];
            graph.arc[v][u] = {static_cast<std::int8_t>(u), static_cast<std::int8_t>(v)};
        }
        into[v] = ABSENT;
    }
    std::int32_t cheapest_home_from = 1;
    Cost cheapest_home = ABSENT;
    for (std::int32_t u = 1; u < k; ++u) {
        const Cost home = step[relaxed.slot[u]][0] * BOUND_SCALE + penalty[u];
        if (home < cheapest_home) {
            cheapest_home = home;
            cheapest_home_from = u;
        }
    }
    Entries entry{};
    const Cost tree = cheapest_arborescence(graph, entry);
    relaxed.scaled_bound = tree + cheapest_home - taken_off;
    for (std::int32_t v = 0; v < k; ++v) relaxed.surplus[v] = -1;
    for (std::int32_t v = 1; v < k; ++v) ++relaxed.surplus[entry[v].from];
    ++relaxed.surplus[cheapest_home_from];
    return relaxed;
}
