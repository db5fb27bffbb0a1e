// Combs (combs.h) found for the Held-Karp bound of a whole cycle, and the
// multipliers to start pricing them from.
//
// The combs are found on the average of the trees or arborescences that
// subgradient steps over the degrees and the combs meet (an estimate of the
// linear programme's solution): a handle is a component of the steps they
// use only at times, a tooth a step they nearly always use that leaves the
// handle (Padberg and Hong, 1980). Each round costs a relaxation a step,
// some hundreds of steps, a few rounds: milliseconds, once for the whole
// search. Found well or badly, every comb is valid, and so is every bound
// that prices it.
#pragma once

#include <array>
#include <cstdint>

#include "combs.h"
#include "path_bound.h"
#include "relaxations.h"
#include "search_instance.h"

// Looks for combs that the Held-Karp bound of `path` (the whole cycle, from
// node 0 back to it) leaves short, on the relaxations of its subgradient
// steps, adds them to `combs` and prices them, round by round, from
// `multipliers` (settled ones, a start). Returns the highest bound met and
// leaves in `multipliers` those that gave it; stops at `target`, or at
// `enough` if that is lower. Combs of use only at a bound of `worth` or
// more are priced no longer than it takes to tell that they fall short of
// it.
Cost price_combs(Relaxation relaxation, const SearchInstance& instance, OpenPath path, Multipliers& multipliers,
                 Cost target, Cost enough, Cost worth, CombSet& combs);

// Where the combs leave the bound far short: rounds that look for more
// combs on the relaxations of steps aimed at part of the gap at a time, and
// price them, from `multipliers` and their `bound`. Returns the highest
// bound met, and leaves in `multipliers` those that gave it.
Cost price_more_combs(Relaxation relaxation, const SearchInstance& instance, OpenPath path, Multipliers& multipliers,
                      Cost bound, Cost target, Cost enough, CombSet& combs);
