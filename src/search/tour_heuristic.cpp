// A good tour by nearest neighbour and moves of runs: see tour_heuristic.h.

#include "tour_heuristic.h"

#include <algorithm>

namespace {

// Rounds rarely pass five; the cap only bounds the time.
constexpr std::int32_t MOST_ROUNDS = 20;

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
void move_runs(const SearchInstance& instance, NodeOrder& cycle) {
    const std::int32_t n = instance.node_count;
    const auto& step = instance.step;
    const auto after = [&](std::int32_t position) { return position + 1 < n ? cycle[position + 1] : 0; };
    for (std::int32_t round = 0; round < MOST_ROUNDS; ++round) {
        bool improved = false;
        for (std::int32_t first = 1; first < n; ++first) {
            for (std::int32_t last = first; last < n; ++last) {
                const std::int32_t before_run = cycle[first - 1];
                const std::int32_t after_run = after(last);
                const Cost saved = step[before_run][cycle[first]] + step[cycle[last]][after_run] -
                                   step[before_run][after_run];
                for (std::int32_t gap = 0; gap < n; ++gap) {
                    if (gap >= first - 1 && gap <= last) continue;
                    const Cost added = step[cycle[gap]][cycle[first]] + step[cycle[last]][after(gap)] -
                                       step[cycle[gap]][after(gap)];
                    if (added >= saved) continue;
                    if (gap > last) {
                        std::rotate(cycle.begin() + first, cycle.begin() + last + 1, cycle.begin() + gap + 1);
                    } else {
                        std::rotate(cycle.begin() + gap + 1, cycle.begin() + first, cycle.begin() + last + 1);
                    }
                    improved = true;
                    break;
                }
            }
        }
        if (!improved) return;
    }
}

}  // namespace

NodeOrder good_cycle(const SearchInstance& instance) {
    NodeOrder best{};
    Cost best_cost = 0;
    for (std::int32_t start = 0; start < instance.node_count; ++start) {
        NodeOrder cycle = nearest_neighbour_cycle(instance, start);
        move_runs(instance, cycle);
        const Cost cost = cycle_cost(instance, cycle);
        if (start == 0 || cost < best_cost) {
            best = cycle;
            best_cost = cost;
        }
    }
    return best;
}
