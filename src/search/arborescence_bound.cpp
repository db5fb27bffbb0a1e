// The Held-Karp bound over shortest spanning arborescences, raised by
// subgradient steps: see arborescence_bound.h.

#include "arborescence_bound.h"

#include <cmath>

namespace {

// A step of a contracted graph stands for one step between two of the
// original vertices (local numbers: 0 the root, then the path's nodes).
struct Arc {
    std::int8_t from = 0;
    std::int8_t to = 0;
};

using Square = std::array<std::array<Cost, MAX_CITIES>, MAX_CITIES>;
using Vertices = std::array<std::int32_t, MAX_CITIES>;
using Entries = std::array<Arc, MAX_CITIES>;

// A complete graph; only steps into vertices other than the root (0) count.
struct Graph {
    std::int32_t size = 0;
    Square cost;
    std::array<std::array<Arc, MAX_CITIES>, MAX_CITIES> arc;
};

constexpr std::int32_t NONE = -1;

// The cheapest arborescence out of vertex 0 (Chu-Liu/Edmonds): every other
// vertex takes its cheapest entering step; each cycle this closes is
// contracted, with every step into it lowered by the step it would replace,
// and the smaller graph solved the same way. `level_of` gives the vertex of
// this graph that holds each original one; `entry` receives, per vertex,
// the original step that enters it.
Cost cheapest_arborescence(const Graph& graph, const Vertices& level_of, std::int32_t original_size, Entries& entry) {
    const std::int32_t k = graph.size;
    Vertices cheapest_in{};
    for (std::int32_t v = 1; v < k; ++v) {
        std::int32_t best = 0;
        for (std::int32_t u = 0; u < k; ++u) {
            if (u != v && graph.cost[u][v] < graph.cost[best][v]) best = u;
        }
        cheapest_in[v] = best;
    }

    Vertices cycle_of;
    Vertices walked_from;
    cycle_of.fill(NONE);
    walked_from.fill(NONE);
    std::int32_t cycles = 0;
    for (std::int32_t v = 1; v < k; ++v) {
        std::int32_t u = v;
        while (u != 0 && walked_from[u] == NONE) {
            walked_from[u] = v;
            u = cheapest_in[u];
        }
        if (u == 0 || walked_from[u] != v) continue;
        for (std::int32_t w = u; cycle_of[w] == NONE; w = cheapest_in[w]) cycle_of[w] = cycles;
        ++cycles;
    }

    if (cycles == 0) {
        Cost total = 0;
        for (std::int32_t v = 1; v < k; ++v) {
            total += graph.cost[cheapest_in[v]][v];
            entry[v] = graph.arc[cheapest_in[v]][v];
        }
        return total;
    }

    // Vertex 0 stays 0, cycle c becomes 1 + c, the others follow.
    Vertices id{};
    std::int32_t next_id = 1 + cycles;
    Cost cycle_steps = 0;
    for (std::int32_t v = 1; v < k; ++v) {
        if (cycle_of[v] == NONE) {
            id[v] = next_id++;
        } else {
            id[v] = 1 + cycle_of[v];
            cycle_steps += graph.cost[cheapest_in[v]][v];
        }
    }
    Graph contracted;
    contracted.size = next_id;
    for (auto& row : contracted.cost) row.fill(INT64_MAX);
    for (std::int32_t u = 0; u < k; ++u) {
        for (std::int32_t v = 1; v < k; ++v) {
            if (u == v || id[u] == id[v]) continue;
            const Cost cost = graph.cost[u][v] - (cycle_of[v] == NONE ? 0 : graph.cost[cheapest_in[v]][v]);
            if (cost < contracted.cost[id[u]][id[v]]) {
                contracted.cost[id[u]][id[v]] = cost;
                contracted.arc[id[u]][id[v]] = graph.arc[u][v];
            }
        }
    }
    Vertices contracted_level_of{};
    for (std::int32_t original = 0; original < original_size; ++original) {
        contracted_level_of[original] = id[level_of[original]];
    }
    Entries contracted_entry{};
    const Cost rest = cheapest_arborescence(contracted, contracted_level_of, original_size, contracted_entry);

    // Each cycle keeps all its steps but the one into the vertex where the
    // contracted solution enters it.
    for (std::int32_t v = 1; v < k; ++v) {
        const Arc into_group = contracted_entry[id[v]];
        if (cycle_of[v] == NONE || level_of[into_group.to] == v) {
            entry[v] = into_group;
        } else {
            entry[v] = graph.arc[cheapest_in[v]][v];
        }
    }
    return rest + cycle_steps;
}

struct Evaluation {
    Cost scaled_bound = 0;
    // How many steps leave each local vertex, less the one a path has.
    std::array<std::int32_t, MAX_CITIES> surplus{};
};

std::int32_t node_at(const OpenPath& path, std::int32_t vertex) {
    return vertex == 0 ? path.start : path.through[vertex - 1];
}

Evaluation evaluate(const StepMatrix& step, const OpenPath& path, const Multipliers& multipliers) {
    const std::int32_t k = path.through_count + 1;
    Graph graph;
    graph.size = k;
    Vertices identity{};
    Cost taken_off = 0;
    std::int32_t cheapest_home_from = 1;
    Cost cheapest_home = INT64_MAX;
    for (std::int32_t u = 0; u < k; ++u) {
        identity[u] = u;
        const std::int32_t from = node_at(path, u);
        const Cost penalty = multipliers[from];
        taken_off += penalty;
        for (std::int32_t v = 1; v < k; ++v) {
            if (u == v) continue;
            graph.cost[u][v] = step[from][node_at(path, v)] * BOUND_SCALE + penalty;
            graph.arc[u][v] = {static_cast<std::int8_t>(u), static_cast<std::int8_t>(v)};
        }
        if (u == 0) continue;
        const Cost home = step[from][0] * BOUND_SCALE + penalty;
        if (home < cheapest_home) {
            cheapest_home = home;
            cheapest_home_from = u;
        }
    }
    Evaluation evaluation;
    if (k == 1) {
        // No node between: the path is the one step home.
        evaluation.scaled_bound = step[path.start][0] * BOUND_SCALE;
        return evaluation;
    }
    Entries entry{};
    const Cost tree = cheapest_arborescence(graph, identity, k, entry);
    evaluation.scaled_bound = tree + cheapest_home - taken_off;
    for (std::int32_t v = 0; v < k; ++v) evaluation.surplus[v] = -1;
    for (std::int32_t v = 1; v < k; ++v) ++evaluation.surplus[entry[v].from];
    ++evaluation.surplus[cheapest_home_from];
    return evaluation;
}

// Path costs are whole steps: a scaled bound rounds up.
Cost whole_steps(Cost scaled) {
    const Cost quotient = scaled / BOUND_SCALE;
    return quotient * BOUND_SCALE < scaled ? quotient + 1 : quotient;
}

// Rounds without a better bound before the step size halves.
constexpr std::int32_t STALL_ROUNDS = 4;

}  // namespace

Cost arborescence_bound(const StepMatrix& step, const OpenPath& path, const Multipliers& multipliers) {
    return whole_steps(evaluate(step, path, multipliers).scaled_bound);
}

Cost raise_arborescence_bound(const StepMatrix& step, const OpenPath& path, Multipliers& multipliers, Cost target,
                              std::int32_t rounds, double pace) {
    const std::int32_t k = path.through_count + 1;
    Evaluation now = evaluate(step, path, multipliers);
    Cost best = now.scaled_bound;
    Multipliers best_multipliers = multipliers;
    std::int32_t stalled = 0;
    for (std::int32_t round = 0; round < rounds && whole_steps(best) < target; ++round) {
        std::int64_t norm = 0;
        for (std::int32_t v = 0; v < k; ++v) norm += std::int64_t{now.surplus[v]} * now.surplus[v];
        // Every node left once: the arborescence is a cycle, the bound its cost.
        if (norm == 0) break;
        const double size = pace * static_cast<double>(target * BOUND_SCALE - now.scaled_bound) /
                            static_cast<double>(norm);
        bool moved = false;
        for (std::int32_t v = 0; v < k; ++v) {
            const auto change = static_cast<Cost>(std::llround(size * now.surplus[v]));
            multipliers[node_at(path, v)] += change;
            moved = moved || change != 0;
        }
        if (!moved) break;
        now = evaluate(step, path, multipliers);
        if (now.scaled_bound > best) {
            best = now.scaled_bound;
            best_multipliers = multipliers;
            stalled = 0;
        } else if (++stalled >= STALL_ROUNDS) {
            pace /= 2;
            stalled = 0;
        }
    }
    multipliers = best_multipliers;
    return whole_steps(best);
}
