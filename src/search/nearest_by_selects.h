// One look at a node in the shortest-way searches (Dijkstra's, Prim's): a
// way `through` it lowers its distance, the way back then leading `from`,
// and it becomes the nearest so far if it is nearer, the first of the
// nearest kept. Which way each test goes is as good as random, so both are
// selects, not branches: guessed wrong, a branch cost the assignments'
// repairs a tenth of the nearly symmetric gaps' time. The way back is
// masked in, as the compiler keeps a plain select of it a branch, so it
// must be set before its first look.
#pragma once

#include <cstdint>

template <typename Value>
void lower_and_pick(Value through, std::int32_t from, Value& distance, std::int32_t& way_back, std::int32_t node,
                    Value& nearest_distance, std::int32_t& nearest) {
    const bool closer = through < distance;
    distance = closer ? through : distance;
    way_back ^= (way_back ^ from) & -static_cast<std::int32_t>(closer);
    const bool nearer = distance < nearest_distance;
    nearest_distance = nearer ? distance : nearest_distance;
    nearest = nearer ? node : nearest;
}
