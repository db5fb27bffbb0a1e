// Held-Karp bounds raised by subgradient steps: see path_bound.h.

#include "path_bound.h"

#include <cmath>

#include "relaxations.h"

namespace {

Relaxed relax(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
              const Multipliers& multipliers) {
    return relaxation == Relaxation::arborescence ? relax_to_arborescence(instance.step, path, multipliers)
                                                  : relax_to_spanning_tree(instance, path, multipliers);
}

// Path costs are whole steps: a scaled bound rounds up.
Cost whole_steps(Cost scaled) {
    const Cost quotient = scaled / BOUND_SCALE;
    return quotient * BOUND_SCALE < scaled ? quotient + 1 : quotient;
}

}  // namespace

Cost path_bound(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
                const Multipliers& multipliers) {
    return whole_steps(relax(relaxation, instance, path, multipliers).scaled_bound);
}

Cost raise_path_bound(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
                      Multipliers& multipliers, Cost target, const StepSchedule& schedule) {
    Relaxed now = relax(relaxation, instance, path, multipliers);
    Cost best = now.scaled_bound;
    Multipliers best_multipliers = multipliers;
    std::int32_t stalled = 0;
    double pace = schedule.pace;
    for (std::int32_t round = 0; round < schedule.rounds && whole_steps(best) < target; ++round) {
        std::int64_t norm = 0;
        for (std::int32_t v = 0; v < now.vertex_count; ++v) norm += std::int64_t{now.surplus[v]} * now.surplus[v];
        // Every degree a path's: the relaxation is a path, the bound its cost.
        if (norm == 0) break;
        const double size =
            pace * static_cast<double>(target * BOUND_SCALE - now.scaled_bound) / static_cast<double>(norm);
        bool moved = false;
        for (std::int32_t v = 0; v < now.vertex_count; ++v) {
            const auto change = static_cast<Cost>(std::llround(size * now.surplus[v]));
            multipliers[now.slot[v]] += change;
            moved = moved || change != 0;
        }
        if (!moved) break;
        now = relax(relaxation, instance, path, multipliers);
        if (now.scaled_bound > best) {
            best = now.scaled_bound;
            best_multipliers = multipliers;
            stalled = 0;
        } else if (++stalled >= schedule.stall_rounds) {
            pace /= 2;
            stalled = 0;
        }
    }
    multipliers = best_multipliers;
    return whole_steps(best);
}
