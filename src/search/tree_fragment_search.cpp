// A cheaper completion of a path, found or ruled out by joining fragments
// under a tree bound: see tree_fragment_search.h.

#include "tree_fragment_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "least_assignment.h"

namespace {

// Subgradient steps at each state, from its parent's multipliers; the
// first state's from the branch's, which priced a path with its own
// fixed, in gentler steps. Where tours tie at the bound, a state whose
// bound stops short of the limit by a unit opens every edge: with 6 steps
// a state, a climbed input's searches took 364 thousand states, with 20
// some 300.
constexpr std::int32_t FIRST_STATE_ROUNDS = 30;
constexpr std::int32_t STATE_ROUNDS = 20;
// Below the first state, the steps after the first go on only where the
// bound stops within a unit of the limit: where the cheapest tour lies far
// above the bound, a state's further steps seldom cut it, and climbed wide
// gaps took a fifth less time so; the ties above keep every step.
constexpr std::int32_t ROUNDS_AT_ANY_BOUND = 1;
constexpr double FIRST_PACE = 1.0;
constexpr double STATE_PACE = 2.0;
// Each step that does not raise the bound shortens the next by this.
constexpr double STALL_DECAY = 0.8;

// Above every edge allowed, scaled and with its multipliers.
constexpr Cost NO_EDGE = INT64_MAX;
// Below every edge the tree may put back: a fragment's own edge stays.
constexpr Cost KEPT_EDGE = INT64_MIN;

// Where a cost fits in a register, the trees pick by selects; on a 32-bit
// CPU, where a select of a cost takes several instructions, the branches
// cost less (the 32-bit build's climbed symmetric gaps took 3% longer).
constexpr bool COSTS_IN_A_REGISTER = sizeof(void*) >= sizeof(Cost);

using Bits = std::uint32_t;
Bits bit(std::int32_t node) { return Bits{1} << node; }

using PerNode = std::array<Cost, MAX_CITIES>;

class TreeFragmentSearch {
public:
    TreeFragmentSearch(const SearchInstance& instance, Cost limit, std::int64_t budget, SearchPlace* place,
                       Wanted wanted)
        : instance_(instance),
          node_count_(instance.node_count),
          budget_(budget),
          place_(place),
          keeper_(place),
          wanted_(wanted) {
        Cost reduction = 0;
        for (std::int32_t node = 0; node < node_count_; ++node) {
            reduction += instance.leave_reduction[node] + instance.enter_reduction[node];
        }
        reduction_ = reduction;
        // Weights, as every cycle's weight is its reduced cost plus the reduction.
        most_weight_ = limit + reduction - 1;
        most_scaled_ = most_weight_ * BOUND_SCALE;
        for (std::int32_t a = 0; a < node_count_; ++a) {
            for (std::int32_t b = 0; b < node_count_; ++b) {
                if (a == b) {
                    edge_[a][b] = NO_EDGE;
                } else if (b == 0 || a == 0) {
                    // Node 0 is only entered.
                    const std::int32_t from = a == 0 ? b : a;
                    edge_[a][b] = allowed(from, 0) ? weight(from, 0) * BOUND_SCALE : NO_EDGE;
                } else {
                    Cost cheaper = NO_EDGE;
                    if (allowed(a, b)) cheaper = weight(a, b) * BOUND_SCALE;
                    if (allowed(b, a)) cheaper = std::min(cheaper, weight(b, a) * BOUND_SCALE);
                    edge_[a][b] = cheaper;
                }
                if (edge_[a][b] != NO_EDGE) has_edge_[a] |= bit(b);
            }
        }
    }

    CompletionResult run(const NodeOrder& order, std::int32_t placed, const Multipliers& multipliers) {
        State start;
        start.other_end.fill(NO_NODE);
        start.neighbours.fill({NO_NODE, NO_NODE});
        for (std::int32_t at = placed + 1; at < node_count_; ++at) start.other_end[order[at]] = order[at];
        start.start = order[placed];
        start.home = 0;
        start.other_end[start.start] = 0;
        start.other_end[0] = start.start;
        for (std::int32_t at = 0; at < placed; ++at) {
            start.weight += weight(order[at], order[at + 1]);
            link(start, order[at], order[at + 1]);
        }
        for (std::int32_t node = 0; node < node_count_; ++node) {
            if (start.other_end[node] != NO_NODE) start.ends |= bit(node);
        }
        for (std::int32_t node = 1; node < node_count_; ++node) start.multiplier[node] = multipliers[node];
        start.multiplier[0] = multipliers[HOME_SLOT];
        const bool found = search(start, FIRST_STATE_ROUNDS, FIRST_PACE);
        // Choices made above a lowered limit are not those it would make now.
        if (place_ != nullptr) *place_ = gave_up_ && !met_ ? keeper_.stopped() : SearchPlace{};
        return completion_result(found || met_, gave_up_, found_cost_, branches_, wanted_);
    }

private:
    // The fragments: other_end[v] is the other end of the fragment v ends,
    // v itself for a single node, NO_NODE inside one. The fragment from
    // node 0 ends at `start` and `home`.
    struct State {
        std::array<std::int32_t, MAX_CITIES> other_end{};
        // The nodes that end a fragment or are one: other_end not NO_NODE.
        Bits ends = 0;
        std::array<std::array<std::int32_t, 2>, MAX_CITIES> neighbours{};
        std::int32_t start = 0;
        std::int32_t home = 0;
        // The weights of the steps taken.
        Cost weight = 0;
        // Edges ruled out by the choices before: bit b of [a] and of [b].
        std::array<Bits, MAX_CITIES> forbidden{};
        PerNode multiplier{};
    };

    // The two cheapest edges of an end into the middle, by vertex.
    struct Cheapest {
        std::array<std::int32_t, 2> vertex{NO_NODE, NO_NODE};
        std::array<Cost, 2> cost{NO_EDGE, NO_EDGE};
    };

    // The relaxation at one set of multipliers: the tree over the middle
    // vertices (every end but the start and home), and the start's and
    // home's edges into it.
    struct Relaxed {
        bool spans = false;
        Cost bound = 0;  // scaled
        std::array<std::int32_t, MAX_CITIES> degree{};
        std::int32_t leave = NO_NODE;
        std::int32_t enter = NO_NODE;
        Cost ends_cost = 0;
        Cheapest leaving;
        Cheapest entering;
        // The tree's edges, by each vertex's neighbour toward the first; the
        // vertices in the order they entered it, and what each entered by:
        // KEPT_EDGE for a fragment's own edge. Each set as its vertex
        // enters, and read only for those: not zeroed, as every tree of every
        // state would zero them.
        std::array<std::int32_t, MAX_CITIES> parent;
        std::array<std::int32_t, MAX_CITIES> entered;
        std::int32_t entered_count = 0;
        std::array<Cost, MAX_CITIES> entered_by;
    };

    bool allowed(std::int32_t from, std::int32_t to) const { return instance_.step[from][to] < NO_STEP; }

    Cost weight(std::int32_t from, std::int32_t to) const { return step_weight(instance_, from, to); }

    static void link(State& state, std::int32_t a, std::int32_t b) {
        state.neighbours[a][state.neighbours[a][0] == NO_NODE ? 0 : 1] = b;
        state.neighbours[b][state.neighbours[b][0] == NO_NODE ? 0 : 1] = a;
    }

    // What a middle vertex still needs: two edges alone, one at a
    // fragment's end.
    static std::int32_t needs(const State& state, std::int32_t v) { return state.other_end[v] == v ? 2 : 1; }

    Cost priced(const State& state, const PerNode& multiplier, std::int32_t a, std::int32_t b) const {
        if (edge_[a][b] == NO_EDGE || (state.forbidden[a] >> b & 1U) != 0) return NO_EDGE;
        return edge_[a][b] + multiplier[a] + multiplier[b];
    }

    static Bits middle_of(const State& state) { return state.ends & ~bit(state.start) & ~bit(state.home); }

    // The cheapest tree over the middle vertices that keeps each
    // fragment's own ends joined (Prim, the two ends entering together),
    // and the cheapest pair of edges from the start and into the home, at
    // two vertices unless one is all there is.
    Relaxed relax(const State& state, Bits middle, const PerNode& multiplier) const {
        Relaxed relaxed;
        std::array<Cost, MAX_CITIES> distance;
        // Meant only where the distance is below NO_EDGE, and set with it;
        // NO_NODE before, as the selects read it.
        std::array<std::int32_t, MAX_CITIES> nearest;
        Bits outside = middle;
        Cost tree = 0;
        Cost taken_off = 0;
        for (Bits rest = middle; rest != 0; rest &= rest - 1) {
            const auto v = static_cast<std::int32_t>(std::countr_zero(rest));
            distance[v] = NO_EDGE;
            nearest[v] = NO_NODE;
            taken_off += 2 * multiplier[v];
        }
        const auto enter_tree = [&](std::int32_t v, std::int32_t from, Cost cost, bool kept) {
            outside &= ~bit(v);
            relaxed.entered[relaxed.entered_count++] = v;
            relaxed.entered_by[v] = kept ? KEPT_EDGE : cost;
            relaxed.parent[v] = from;
            if (from != NO_NODE) {
                tree += cost;
                ++relaxed.degree[v];
                ++relaxed.degree[from];
            }
            // An edge forbidden or missing is NO_EDGE, which lowers no distance.
            const Cost at_v = multiplier[v];
            for (Bits out = outside & has_edge_[v] & ~state.forbidden[v]; out != 0; out &= out - 1) {
                const auto w = static_cast<std::int32_t>(std::countr_zero(out));
                const Cost to_w = edge_[v][w] + at_v + multiplier[w];
                if constexpr (COSTS_IN_A_REGISTER) {
                    // As selects: a branch would guess wrong half the time.
                    // The nearest is masked in, as the compiler keeps a plain
                    // select of it a branch.
                    const bool closer = to_w < distance[w];
                    distance[w] = closer ? to_w : distance[w];
                    nearest[w] ^= (nearest[w] ^ v) & -static_cast<std::int32_t>(closer);
                } else if (to_w < distance[w]) {
                    distance[w] = to_w;
                    nearest[w] = v;
                }
            }
        };
        const auto with_other_end = [&](std::int32_t v) {
            const std::int32_t other = state.other_end[v];
            if (other != v) enter_tree(other, v, multiplier[v] + multiplier[other], true);
        };
        const auto first = static_cast<std::int32_t>(std::countr_zero(middle));
        enter_tree(first, NO_NODE, 0, false);
        with_other_end(first);
        while (outside != 0) {
            // The nearest, the lowest numbered of the nearest.
            auto next = static_cast<std::int32_t>(std::countr_zero(outside));
            Cost next_distance = distance[next];
            for (Bits out = outside & (outside - 1); out != 0; out &= out - 1) {
                const auto w = static_cast<std::int32_t>(std::countr_zero(out));
                if constexpr (COSTS_IN_A_REGISTER) {
                    const bool nearer = distance[w] < next_distance;
                    next = nearer ? w : next;
                    next_distance = nearer ? distance[w] : next_distance;
                } else if (distance[w] < next_distance) {
                    next = w;
                    next_distance = distance[w];
                }
            }
            if (next_distance == NO_EDGE) return relaxed;
            enter_tree(next, nearest[next], next_distance, false);
            with_other_end(next);
        }

        const auto two_cheapest = [&](std::int32_t end) {
            Cheapest cheapest;
            for (Bits rest = middle; rest != 0; rest &= rest - 1) {
                const auto v = static_cast<std::int32_t>(std::countr_zero(rest));
                const Cost c = priced(state, multiplier, end, v);
                if (c < cheapest.cost[0]) {
                    cheapest.vertex = {v, cheapest.vertex[0]};
                    cheapest.cost = {c, cheapest.cost[0]};
                } else if (c < cheapest.cost[1]) {
                    cheapest.vertex[1] = v;
                    cheapest.cost[1] = c;
                }
            }
            return cheapest;
        };
        relaxed.leaving = two_cheapest(state.start);
        relaxed.entering = two_cheapest(state.home);
        const Cheapest& from_start = relaxed.leaving;
        const Cheapest& into_home = relaxed.entering;
        if (from_start.cost[0] == NO_EDGE || into_home.cost[0] == NO_EDGE) return relaxed;
        std::int32_t leave = from_start.vertex[0];
        std::int32_t enter = into_home.vertex[0];
        Cost ends = from_start.cost[0] + into_home.cost[0];
        if (leave == enter && count_of(middle) > 1) {
            const Cost other_enter =
                into_home.cost[1] == NO_EDGE ? NO_EDGE : from_start.cost[0] + into_home.cost[1];
            const Cost other_leave =
                from_start.cost[1] == NO_EDGE ? NO_EDGE : from_start.cost[1] + into_home.cost[0];
            if (other_enter == NO_EDGE && other_leave == NO_EDGE) return relaxed;
            if (other_enter <= other_leave) {
                enter = into_home.vertex[1];
                ends = other_enter;
            } else {
                leave = from_start.vertex[1];
                ends = other_leave;
            }
        }
        ++relaxed.degree[leave];
        ++relaxed.degree[enter];
        relaxed.leave = leave;
        relaxed.enter = enter;
        relaxed.ends_cost = ends;
        relaxed.spans = true;
        taken_off += multiplier[state.start] + multiplier[state.home];
        relaxed.bound = tree + ends - taken_off + state.weight * BOUND_SCALE;
        return relaxed;
    }

    // Whether the relaxation is itself a path through every middle vertex.
    static bool is_path(const Relaxed& relaxed, Bits middle) {
        for (Bits rest = middle; rest != 0; rest &= rest - 1) {
            if (relaxed.degree[std::countr_zero(rest)] != 2) return false;
        }
        return true;
    }

    // The cycle the fragments and `extra` edges make, walked from node 0
    // in the path's own direction: its weight, if every step is allowed,
    // and below the limit.
    bool cycle_below_limit(State state, const std::array<std::array<std::int32_t, 2>, MAX_CITIES>* extra_edges,
                           std::int32_t extra_count) {
        for (std::int32_t i = 0; i < extra_count; ++i) link(state, (*extra_edges)[i][0], (*extra_edges)[i][1]);
        Cost total = 0;
        std::int32_t previous = 0;
        // Node 0's first neighbour is the path's second node.
        std::int32_t at = state.neighbours[0][0];
        total += weight(0, at);
        for (std::int32_t steps = 1; steps < node_count_; ++steps) {
            const std::array<std::int32_t, 2>& two = state.neighbours[at];
            const std::int32_t next = two[0] == previous ? two[1] : two[0];
            if (next == NO_NODE || !allowed(at, next)) return false;
            total += weight(at, next);
            previous = at;
            at = next;
        }
        if (at != 0 || total > most_weight_) return false;
        found_cost_ = total - reduction_;
        if (wanted_ == Wanted::any) return true;
        met_ = true;
        most_weight_ = total - 1;
        most_scaled_ = most_weight_ * BOUND_SCALE;
        return false;
    }

    // The edges of a relaxation that is a path, to walk its cycle.
    bool relaxation_below_limit(const State& state, const Relaxed& relaxed, Bits middle) {
        std::array<std::array<std::int32_t, 2>, MAX_CITIES> edges{};
        std::int32_t count = 0;
        for (Bits rest = middle; rest != 0; rest &= rest - 1) {
            const auto v = static_cast<std::int32_t>(std::countr_zero(rest));
            const std::int32_t parent = relaxed.parent[v];
            // A fragment's own edge is in the state already.
            if (parent != NO_NODE && state.other_end[v] != parent) edges[count++] = {parent, v};
        }
        edges[count++] = {state.start, relaxed.leave};
        edges[count++] = {relaxed.enter, state.home};
        return cycle_below_limit(state, &edges, count);
    }

    // Joins the fragments that a and b end by the edge between them.
    static void join(State& state, std::int32_t a, std::int32_t b) {
        const std::int32_t end_a = state.other_end[a] == a ? a : state.other_end[a];
        const std::int32_t end_b = state.other_end[b] == b ? b : state.other_end[b];
        if (end_a != a) {
            state.other_end[a] = NO_NODE;
            state.ends &= ~bit(a);
        }
        if (end_b != b) {
            state.other_end[b] = NO_NODE;
            state.ends &= ~bit(b);
        }
        state.other_end[end_a] = end_b;
        state.other_end[end_b] = end_a;
        const std::int32_t start = state.start;
        const std::int32_t home = state.home;
        if (a == start || b == start) state.start = a == start ? end_b : end_a;
        if (a == home || b == home) state.home = a == home ? end_b : end_a;
        link(state, a, b);
    }

    // The vertex to join next and its open edges, the least lift first;
    // false where the bound reaches the limit or some vertex is short of
    // the edges it needs. Apart from the search, whose every level would
    // otherwise hold the lifts on the stack.
    struct Choices {
        std::int32_t vertex = NO_NODE;
        std::array<std::int32_t, MAX_CITIES> to{};
        std::int32_t count = 0;
    };

    // For every two vertices of a tree that spans, the dearest edge on its
    // path between them that another could replace: the tree grown again in
    // the order it was, each vertex's path to those before it through the
    // one it joined. A vertex's path to itself has no edge: KEPT_EDGE, which
    // no edge replaces, so that the one it joined is read without a branch.
    static void dearest_edges(const Relaxed& relaxed, std::array<PerNode, MAX_CITIES>& dearest) {
        for (std::int32_t i = 0; i < relaxed.entered_count; ++i) {
            dearest[relaxed.entered[i]][relaxed.entered[i]] = KEPT_EDGE;
        }
        for (std::int32_t i = 1; i < relaxed.entered_count; ++i) {
            const std::int32_t v = relaxed.entered[i];
            const std::int32_t from = relaxed.parent[v];
            for (std::int32_t j = 0; j < i; ++j) {
                const std::int32_t u = relaxed.entered[j];
                dearest[v][u] = dearest[u][v] = std::max(dearest[from][u], relaxed.entered_by[v]);
            }
        }
    }

    // `relaxed` is the state's relaxation at `best_multiplier`, below the limit.
    [[gnu::noinline]] bool narrowest_choices(const State& state, Bits middle, const PerNode& best_multiplier,
                                             const Relaxed& relaxed, Choices& choices) const {
        std::array<PerNode, MAX_CITIES> dearest;
        dearest_edges(relaxed, dearest);
        const Cost room = most_scaled_ - relaxed.bound;
        const bool one_middle = count_of(middle) == 1;

        // Each vertex's open edges: those whose lift leaves the bound within
        // the limit, with what each lifts it by.
        std::array<Bits, MAX_CITIES> open{};
        std::array<PerNode, MAX_CITIES> lift;
        // Without a branch, which would guess wrong on every other edge: a
        // lift is kept for every edge, and read only where it is open.
        const auto open_edge = [&](std::int32_t a, std::int32_t b, Cost by) {
            const auto within = static_cast<Bits>(by <= room);
            open[a] |= within << b;
            open[b] |= within << a;
            lift[a][b] = lift[b][a] = by;
        };
        for (Bits rest = middle; rest != 0; rest &= rest - 1) {
            const auto a = static_cast<std::int32_t>(std::countr_zero(rest));
            for (Bits others = rest & (rest - 1); others != 0; others &= others - 1) {
                const auto b = static_cast<std::int32_t>(std::countr_zero(others));
                if (state.other_end[a] == b) continue;
                const Cost c = priced(state, best_multiplier, a, b);
                if (c != NO_EDGE) open_edge(a, b, c - dearest[a][b]);
            }
        }
        // An end's edge to v in place of its own, the other end's at its
        // cheapest elsewhere.
        for (const bool leaving : {true, false}) {
            const std::int32_t end = leaving ? state.start : state.home;
            const Cheapest& others = leaving ? relaxed.entering : relaxed.leaving;
            for (Bits rest = middle; rest != 0; rest &= rest - 1) {
                const auto v = static_cast<std::int32_t>(std::countr_zero(rest));
                const Cost c = priced(state, best_multiplier, end, v);
                const Cost other_side = others.vertex[0] != v || one_middle ? others.cost[0] : others.cost[1];
                if (c == NO_EDGE || other_side == NO_EDGE) continue;
                open_edge(end, v, c + other_side - relaxed.ends_cost);
            }
        }

        // The narrowest vertex: the fewest open edges beyond what it needs.
        std::int32_t narrowest = NO_NODE;
        std::int32_t least_spare = MAX_CITIES + 1;
        for (Bits rest = middle | bit(state.start) | bit(state.home); rest != 0; rest &= rest - 1) {
            const auto v = static_cast<std::int32_t>(std::countr_zero(rest));
            const std::int32_t need = (v == state.start || v == state.home) ? 1 : needs(state, v);
            const std::int32_t spare = count_of(open[v]) - need;
            if (spare < 0) return false;
            if (spare < least_spare) {
                least_spare = spare;
                narrowest = v;
            }
        }

        // Its open edges, the least lift first.
        choices.vertex = narrowest;
        for (Bits rest = open[narrowest]; rest != 0; rest &= rest - 1) {
            const auto to = static_cast<std::int32_t>(std::countr_zero(rest));
            std::int32_t at = choices.count++;
            for (; at > 0 && lift[narrowest][choices.to[at - 1]] > lift[narrowest][to]; --at) {
                choices.to[at] = choices.to[at - 1];
            }
            choices.to[at] = to;
        }
        return true;
    }

    // Whether a cycle below the limit completes the state's fragments.
    bool search(const State& state, std::int32_t rounds, double pace) {
        if (!keeper_.on_the_way_down() && ++branches_ > budget_) {
            gave_up_ = true;
            keeper_.stop();
            return false;
        }
        const Bits middle = middle_of(state);
        if (middle == 0) {
            if (edge_[state.start][state.home] == NO_EDGE) return false;
            std::array<std::array<std::int32_t, 2>, MAX_CITIES> closing{};
            closing[0] = {state.start, state.home};
            return cycle_below_limit(state, &closing, 1);
        }

        // Subgradient steps toward the limit, from the parent's multipliers.
        PerNode multiplier = state.multiplier;
        PerNode best_multiplier = multiplier;
        Relaxed best_relaxed;
        Cost best = INT64_MIN;
        const Cost target = most_scaled_ + BOUND_SCALE;
        for (std::int32_t round = 0; round < rounds; ++round) {
            if (round == ROUNDS_AT_ANY_BOUND && rounds == STATE_ROUNDS && most_scaled_ - best >= BOUND_SCALE) break;
            const Relaxed relaxed = relax(state, middle, multiplier);
            if (!relaxed.spans || relaxed.bound > most_scaled_) return false;
            if (is_path(relaxed, middle) && relaxation_below_limit(state, relaxed, middle)) return true;
            if (relaxed.bound > best) {
                best = relaxed.bound;
                best_multiplier = multiplier;
                best_relaxed = relaxed;
            } else {
                pace *= STALL_DECAY;
            }
            std::int64_t norm = 0;
            std::array<std::int32_t, MAX_CITIES> surplus{};
            for (Bits rest = middle; rest != 0; rest &= rest - 1) {
                const auto v = static_cast<std::int32_t>(std::countr_zero(rest));
                surplus[v] = relaxed.degree[v] - 2;
                norm += std::int64_t{surplus[v]} * surplus[v];
            }
            // The start's and home's degrees are always a path's.
            if (norm == 0) break;
            const double length = pace * static_cast<double>(target - relaxed.bound) / static_cast<double>(norm);
            for (Bits rest = middle; rest != 0; rest &= rest - 1) {
                const auto v = static_cast<std::int32_t>(std::countr_zero(rest));
                // Most degrees are a path's: rounding would only give them 0.
                if (surplus[v] != 0) multiplier[v] += rounded_move(length * surplus[v]);
            }
        }

        Choices choices;
        if (!narrowest_choices(state, middle, best_multiplier, best_relaxed, choices)) return false;
        const std::int32_t narrowest = choices.vertex;
        State child = state;
        child.multiplier = best_multiplier;
        // The choices passed by, taken up again, are forbidden as before.
        const std::int32_t first = keeper_.first_choice();
        for (std::int32_t c = 0; c < choices.count; ++c) {
            const std::int32_t to = choices.to[c];
            if (c >= first) {
                State joined = child;
                joined.weight += edge_[narrowest][to] / BOUND_SCALE;
                join(joined, narrowest, to);
                keeper_.take(c);
                const bool found = search(joined, STATE_ROUNDS, STATE_PACE);
                keeper_.back();
                if (found) return true;
                if (gave_up_) return false;
            }
            // Every cycle through this edge is ruled out: the next choices
            // go without it.
            child.forbidden[narrowest] |= bit(to);
            child.forbidden[to] |= bit(narrowest);
        }
        return false;
    }

    const SearchInstance& instance_;
    std::int32_t node_count_;
    std::int64_t budget_;
    Cost reduction_ = 0;
    // The most a cycle below the limit may weigh, and that scaled.
    Cost most_weight_ = 0;
    Cost most_scaled_ = 0;
    // Each edge at the cheaper of its steps' weights, scaled; NO_EDGE where
    // neither is allowed. Node 0's are its steps in.
    std::array<PerNode, MAX_CITIES> edge_{};
    // Bit b of [a] where the edge between a and b is not NO_EDGE.
    std::array<Bits, MAX_CITIES> has_edge_{};
    std::int64_t branches_ = 0;
    bool gave_up_ = false;
    Cost found_cost_ = 0;
    // Where a search given a place takes up, and is told where it stopped.
    SearchPlace* place_;
    PlaceKeeper keeper_;
    Wanted wanted_;
    // Searching for the cheapest, whether it met a cycle below the limit.
    bool met_ = false;
};

}  // namespace

CompletionResult cheaper_completion_by_trees(const SearchInstance& instance, const NodeOrder& order,
                                             std::int32_t placed, Cost limit, const Multipliers& multipliers,
                                             std::int64_t budget, SearchPlace* place, Wanted wanted) {
    return TreeFragmentSearch(instance, limit, budget, place, wanted).run(order, placed, multipliers);
}
