// Exact tour search by dynamic programming over sets of cities (Held and
// Karp, 1962; Bellman, 1962), used when branch and bound cannot settle a
// problem quickly.
//
// For a node c and a set S of nodes without c, g(c, S) is the cheapest path
// from c through every node of S and then to node 0:
//     g(c, {})  = step(c, 0)
//     g(c, S)   = min over d in S of step(c, d) + g(d, S \ {d})
// and the cheapest cycle costs min over c of step(0, c) + g(c, all \ {c}).
// With m = node_count - 1 this takes O(m^2 2^m) time and O(m 2^m) memory:
// at 25 cities 2^24 sets of the 24 other cities.
//
// Only cycles below a limit matter, so a value at or above it is stored as
// the limit itself (a path's value is never below the value of its own
// tail, as no reduced step is negative). That is exact for every value below
// the limit and lets a limit under 2^15 keep 16-bit values. A set's row holds
// only the nodes outside it, half of m 2^m: at 25 cities 403 MB of 16-bit
// values; a limit under 2^31 needs 32 bits (805 MB), a higher one 64
// (1.6 GB).
//
// Each set's values are computed for all nodes at once, in vector lanes,
// from the transposed steps. Sets are taken in blocks that share their high
// bits, and blocks with as many high bits set are independent, so the CPUs
// share each such layer.
//
// The cycle is rebuilt forward: at each position the candidates are tried in
// the search order and the first whose step plus remaining value meets the
// cheapest cost is taken, so among the cheapest cycles the first is found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "search_instance.h"
#include "table_means.h"

enum class TableWidth { bits16, bits32, bits64 };

// The narrowest values that hold everything below `limit` exactly.
TableWidth table_width_for(Cost limit);

// The bytes of one value of the table at `width`.
std::size_t table_value_bytes(TableWidth width);

std::size_t held_karp_table_bytes(std::int32_t node_count, std::size_t value_bytes);

// The first cheapest cycle below task.limit, or none_below_limit; gave_up only
// if the table would take more than `most_bytes` or `memory` cannot give it.
// `width` must hold task.limit (see table_width_for). At most `threads`
// share the work, the caller's own included, as many as `starter` gives.
SearchResult held_karp_search(const SearchTask& task, TableWidth width, std::int32_t threads,
                              std::size_t most_bytes = SIZE_MAX, ThreadStarter& starter = standard_thread_starter(),
                              TableMemory& memory = standard_table_memory());
