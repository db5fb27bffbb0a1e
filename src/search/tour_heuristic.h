// A good cycle found quickly, with no promise that it is the cheapest: its
// cost gives the exact searches a limit to start from. Nearest neighbour from
// every node, each improved by moving a run of consecutive nodes, kept in its
// direction, to another place in the cycle (the one 3-opt move that suits
// asymmetric steps), until no such move helps. O(n^3) per round of moves, at
// most a fixed number of rounds per start.
#pragma once

#include "search_instance.h"

// A cycle through every node, beginning with node 0.
NodeOrder good_cycle(const SearchInstance& instance);
