// Held-Karp bounds raised by subgradient steps: see path_bound.h.

#include "path_bound.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "relaxations.h"

namespace {

// One path's relaxation, prepared once for every multiplier it is given.
class PreparedRelaxation {
public:
    PreparedRelaxation(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path)
        : relaxation_(relaxation),
          path_(path),
          steps_(relaxation == Relaxation::arborescence ? arborescence_steps(instance.step, path)
                                                        : spanning_tree_steps(instance, path)) {}

    Relaxed operator()(const Multipliers& multipliers) const {
        return relaxation_ == Relaxation::arborescence ? relax_to_arborescence(steps_, path_, multipliers)
                                                       : relax_to_spanning_tree(steps_, path_, multipliers);
    }

private:
    Relaxation relaxation_;
    const OpenPath& path_;
    PathSteps steps_;
};

// Path costs are whole steps: a scaled bound rounds up.
Cost whole_steps(Cost scaled) {
    const Cost quotient = scaled / BOUND_SCALE;
    return quotient * BOUND_SCALE < scaled ? quotient + 1 : quotient;
}

// Far above any multiplier a bound needs (2^39 steps), and low enough that
// no sum of steps and multipliers a relaxation forms can overflow: a
// diverging subgradient step is held here.
constexpr Cost MOST_MULTIPLIER = Cost{1} << 47;

// The reduced steps shifted right by `shift` bits, rounded down. What the
// reduction took off stays whole: it is exact already, as multipliers are.
SearchInstance shifted(const SearchInstance& instance, std::int32_t shift) {
    SearchInstance coarse = instance;
    const std::int32_t n = instance.node_count;
    for (std::int32_t from = 0; from < n; ++from) {
        for (std::int32_t to = 0; to < n; ++to) {
            if (from != to) coarse.step[from][to] = instance.step[from][to] >> shift;
        }
    }
    return coarse;
}

}  // namespace

Cost path_bound(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
                const Multipliers& multipliers) {
    return whole_steps(PreparedRelaxation(relaxation, instance, path)(multipliers).scaled_bound);
}

NodePairs steps_no_path_below(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
                              const Multipliers& multipliers, Cost limit) {
    // A path's cost is whole: one below the limit has a scaled cost at
    // most (limit - 1) * BOUND_SCALE.
    const Cost scaled_limit = (limit - 1) * BOUND_SCALE + 1;
    return relaxation == Relaxation::arborescence
               ? steps_lifting_arborescence_to(arborescence_steps(instance.step, path), path, multipliers,
                                               scaled_limit)
               : steps_lifting_tree_to(spanning_tree_steps(instance, path), path, multipliers, scaled_limit);
}

namespace {

Cost raise(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path, Multipliers& multipliers,
           Cost target, const StepSchedule& schedule, Cost enough, StepUsage* usage, const Checkpoint& checkpoint,
           FirstStepBounds* first_steps) {
    const PreparedRelaxation relax(relaxation, instance, path);
    Relaxed now = relax(multipliers);
    Cost best = now.scaled_bound;
    Multipliers best_multipliers = multipliers;
    const auto keep_first_steps = [&] {
        if (first_steps == nullptr) return;
        for (std::int32_t i = 0; i < path.through_count; ++i) {
            // The tree's middle vertices are the path's `through`, in order.
            (*first_steps)[path.through[i]] =
                whole_steps(now.first_steps ? std::max(now.first_step_bound[i + 1], best) : best);
        }
    };
    keep_first_steps();
    std::int32_t stalled = 0;
    std::int32_t since_better = 0;
    double pace = schedule.pace;
    for (std::int32_t round = 0; round < schedule.rounds && whole_steps(best) < std::min(target, enough); ++round) {
        if (round == checkpoint.round && whole_steps(best) < checkpoint.bound) break;
        std::int64_t norm = 0;
        const std::int32_t entries = now.vertex_count + now.comb_count;
        for (std::int32_t v = 0; v < entries; ++v) {
            // A comb's multiplier held at 0 does not move.
            if (now.slot[v] >= FIRST_COMB_SLOT && multipliers[now.slot[v]] <= 0 && now.surplus[v] < 0) now.surplus[v] = 0;
            norm += std::int64_t{now.surplus[v]} * now.surplus[v];
        }
        // Every degree a path's: the relaxation is a path, the bound its cost.
        if (norm == 0) break;
        // Rounded once: each multiplier moves by a whole multiple of it,
        // with no rounding per node, which a 32-bit CPU does slowly.
        const double size =
            pace * static_cast<double>(target * BOUND_SCALE - now.scaled_bound) / static_cast<double>(norm);
        const Cost unit = rounded_move(std::clamp(size, 0.0, 2.0 * MOST_MULTIPLIER));
        if (unit == 0) break;
        bool moved = false;
        for (std::int32_t v = 0; v < entries; ++v) {
            // Most degrees are a path's already: their multipliers, always
            // within the bounds below, stay.
            if (now.surplus[v] == 0) continue;
            Cost& multiplier = multipliers[now.slot[v]];
            const Cost before = multiplier;
            multiplier = std::clamp(multiplier + unit * now.surplus[v],
                                    now.slot[v] >= FIRST_COMB_SLOT ? Cost{0} : -MOST_MULTIPLIER, MOST_MULTIPLIER);
            moved = moved || multiplier != before;
        }
        if (!moved) break;
        now = relax(multipliers);
        if (usage != nullptr && round >= (usage->counted_from < 0 ? schedule.rounds / 2 : usage->counted_from)) {
            ++usage->relaxations;
            for (std::int32_t i = 0; i < now.step_count; ++i) {
                usage->used[now.steps[i].from][now.steps[i].to] += 1.0;
                usage->used[now.steps[i].to][now.steps[i].from] += 1.0;
            }
        }
        if (now.scaled_bound > best) {
            best = now.scaled_bound;
            best_multipliers = multipliers;
            keep_first_steps();
            stalled = 0;
            since_better = 0;
        } else if (++since_better >= schedule.patience && whole_steps(best) < target - schedule.spared_within) {
            break;
        } else if (++stalled >= schedule.stall_rounds) {
            pace *= schedule.decay;
            stalled = 0;
        }
    }
    multipliers = best_multipliers;
    return whole_steps(best);
}

}  // namespace

Cost raise_path_bound(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
                      Multipliers& multipliers, Cost target, const StepSchedule& schedule, Cost enough,
                      StepUsage* usage, const Checkpoint& checkpoint) {
    return raise(relaxation, instance, path, multipliers, target, schedule, enough, usage, checkpoint, nullptr);
}

Cost raise_path_bound_by_first_steps(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
                                     Multipliers& multipliers, Cost target, const StepSchedule& schedule,
                                     FirstStepBounds& first_steps) {
    return raise(relaxation, instance, path, multipliers, target, schedule, NO_STEP, nullptr, {}, &first_steps);
}

Cost settle_path_bound(Relaxation relaxation, const SearchInstance& instance, const OpenPath& path,
                       Multipliers& multipliers, Cost target, const StepSchedule& coarse_schedule,
                       const StepSchedule& schedule, Cost enough) {
    Cost widest = 0;
    const auto widen = [&](std::int32_t node) {
        for (std::int32_t other = 0; other < instance.node_count; ++other) {
            if (other != node) widest = std::max(widest, instance.step[node][other]);
        }
    };
    widen(path.start);
    for (std::int32_t i = 0; i < path.through_count; ++i) widen(path.through[i]);
    const std::int32_t shift = std::max(0, static_cast<std::int32_t>(std::bit_width(static_cast<std::uint64_t>(widest))) -
                                               COARSE_STEP_BITS);
    // Multipliers given are in units of the steps themselves.
    for (Cost& multiplier : multipliers) multiplier >>= shift;
    for (std::int32_t level = shift; level > 0; level -= std::min(level, BITS_PER_REFINEMENT)) {
        const SearchInstance coarse = shifted(instance, level);
        // Each shifted step is short by less than one unit: a bound this
        // close to the target is as close as the level can tell.
        const Cost coarse_target = (target >> level) + 1;
        raise_path_bound(relaxation, coarse, path, multipliers, coarse_target, coarse_schedule,
                         coarse_target - path.through_count - 2);
        for (Cost& multiplier : multipliers) {
            multiplier = std::clamp(multiplier * (Cost{1} << std::min(level, BITS_PER_REFINEMENT)), -MOST_MULTIPLIER,
                                    MOST_MULTIPLIER);
        }
    }
    return raise_path_bound(relaxation, instance, path, multipliers, target, schedule, enough);
}
