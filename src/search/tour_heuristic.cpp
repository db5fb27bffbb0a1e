// A good tour by nearest neighbour and moves of runs: see tour_heuristic.h.

#include "tour_heuristic.h"

#include <algorithm>

namespace {

// Rounds rarely pass five; the cap only bounds the time.
constexpr std::int32_t MOST_ROUNDS = 20;

// Kicks of the iterated local search, from where a good tour matters more
// than a millisecond: below, the search is quick whatever the limit.
constexpr std::int32_t KICKS = 150;
constexpr std::int32_t FEWEST_NODES_TO_KICK = 12;

NodeOrder nearest_neighbour_cycle(const SearchInstance& instance, std::int32_t start) {
    const std::int32_t n = instance.node_count;
    std::array<bool, MAX_CITIES> visited{};
    NodeOrder cycle{};
    cycle[0] = start;
    visited[start] = true;
    for (std::int32_t position = 1; position < n; ++position) {
        const std::int32_t from = cycle[position - 1];
        std::int32_t nearest = -1;
        for (std::int32_t to = 0; to < n; ++to) {
            if (!visited[to] && (nearest < 0 || instance.step[from][to] < instance.step[from][nearest])) nearest = to;
        }
        cycle[position] = nearest;
        visited[nearest] = true;
    }
    std::rotate(cycle.begin(), std::find(cycle.begin(), cycle.begin() + n, 0), cycle.begin() + n);
    return cycle;
}

// Node 0 stays in front: any move of a run is also a move of runs without it.
// Each pass tries every run against every gap, first to last, and takes the
// first move that helps; what a gap costs to open is kept per position and
// taken afresh only when a move changes the cycle.
void move_runs(const SearchInstance& instance, NodeOrder& cycle) {
    const std::int32_t n = instance.node_count;
    const auto& step = instance.step;
    // The cycle closed: ring[n] is node 0 again.
    std::array<std::int32_t, MAX_CITIES + 1> ring{};
    // gap_opened[g]: the step from ring[g] to ring[g + 1] that a run put
    // between them replaces, less; into_run[g]: the step from ring[g] into
    // the run's first node.
    std::array<Cost, MAX_CITIES> gap_opened{};
    std::array<Cost, MAX_CITIES> into_run{};
    const auto take_cycle = [&] {
        std::copy(cycle.begin(), cycle.begin() + n, ring.begin());
        ring[n] = 0;
        for (std::int32_t g = 0; g < n; ++g) gap_opened[g] = step[ring[g]][ring[g + 1]];
    };
    const auto aim_at_run_from = [&](std::int32_t first) {
        for (std::int32_t g = 0; g < n; ++g) into_run[g] = step[ring[g]][ring[first]] - gap_opened[g];
    };
    take_cycle();
    for (std::int32_t round = 0; round < MOST_ROUNDS; ++round) {
        bool improved = false;
        for (std::int32_t first = 1; first < n; ++first) {
            aim_at_run_from(first);
            for (std::int32_t last = first; last < n; ++last) {
                const std::int32_t before_run = ring[first - 1];
                const std::int32_t after_run = ring[last + 1];
                const auto& out_of_run = step[ring[last]];
                const Cost saved = step[before_run][ring[first]] + out_of_run[after_run] - step[before_run][after_run];
                // Gaps before the run, then after it; none beside it.
                std::int32_t gap = 0;
                for (; gap < first - 1; ++gap) {
                    if (into_run[gap] + out_of_run[ring[gap + 1]] < saved) break;
                }
                if (gap == first - 1) {
                    for (gap = last + 1; gap < n; ++gap) {
                        if (into_run[gap] + out_of_run[ring[gap + 1]] < saved) break;
                    }
                    if (gap == n) continue;
                }
                if (gap > last) {
                    std::rotate(cycle.begin() + first, cycle.begin() + last + 1, cycle.begin() + gap + 1);
                } else {
                    std::rotate(cycle.begin() + gap + 1, cycle.begin() + first, cycle.begin() + last + 1);
                }
                take_cycle();
                aim_at_run_from(first);
                improved = true;
            }
        }
        if (!improved) return;
    }
}

// A double bridge: the cycle's runs A B C D (node 0 leading A) become
// A C B D. Every step keeps its direction, and moves of single runs cannot
// undo it, so the local search starts again somewhere new.
void double_bridge(NodeOrder& cycle, std::int32_t n, std::uint32_t& random) {
    const auto draw = [&](std::int32_t below) {
        random = random * 1664525u + 1013904223u;
        return static_cast<std::int32_t>((random >> 8) % static_cast<std::uint32_t>(below));
    };
    std::array<std::int32_t, 3> cut{1 + draw(n - 1), 1 + draw(n - 1), 1 + draw(n - 1)};
    std::sort(cut.begin(), cut.end());
    std::rotate(cycle.begin() + cut[0], cycle.begin() + cut[1], cycle.begin() + cut[2]);
}

}  // namespace

NodeOrder good_cycle(const SearchInstance& instance) {
    const std::int32_t n = instance.node_count;
    NodeOrder best{};
    Cost best_cost = 0;
    for (std::int32_t start = 0; start < n; ++start) {
        NodeOrder cycle = nearest_neighbour_cycle(instance, start);
        move_runs(instance, cycle);
        const Cost cost = cycle_cost(instance, cycle);
        if (start == 0 || cost < best_cost) {
            best = cycle;
            best_cost = cost;
        }
    }
    // Iterated local search from the best: a kick, moves of runs, kept if
    // no dearer. The draws are fixed, so every run finds the same tour.
    if (n >= FEWEST_NODES_TO_KICK) {
        std::uint32_t random = 12345u;
        NodeOrder current = best;
        Cost current_cost = best_cost;
        for (std::int32_t kick = 0; kick < KICKS; ++kick) {
            NodeOrder cycle = current;
            double_bridge(cycle, n, random);
            move_runs(instance, cycle);
            const Cost cost = cycle_cost(instance, cycle);
            if (cost <= current_cost) {
                current = cycle;
                current_cost = cost;
                if (cost < best_cost) {
                    best = cycle;
                    best_cost = cost;
                }
            }
        }
    }
    return best;
}
