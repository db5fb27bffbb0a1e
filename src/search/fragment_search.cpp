// A cheaper completion of a path, found or ruled out by joining fragments
// where the choice is narrowest: see fragment_search.h.

#include "fragment_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "least_assignment.h"
#include "path_bound.h"

namespace {

// Subgradient steps at each state of the search by arborescences, from its
// parent's multipliers; the first state's from the branch's. Where tours
// tie at the bound, a state whose bound stops a unit short of the limit
// opens every step: with 5 steps a state, a climbed input's searches gave
// up thousands of times; with 20, it took 3 of them and 49 states. Such a
// state mostly cuts, if at all, once the steps have shrunk: half the cuts
// came at the 11th step or later, most just after a decay. The last third
// of the steps go on only at a state a unit short: ten climbed inputs of
// directed ties took 3.0 s in all with 45 and 30 steps, 9.8 s with 30 and
// 20; the paths between hubs, whose states stop far short, stay as they
// were.
//
// Below the first, a state whose bound stops two or more short gives up
// after three steps without a better one: on nearly symmetric gaps most
// such states gain nothing from the rest. The climbed ones took 4% to 18%
// fewer instructions, the directed paths between hubs 15% to 22%, and the
// directed ties within 2%, but for one climbed against tracing, 12% more.
// Sparing no state, the directed ties climbed against the busiest rule
// took half as many again. The first state takes every step: giving up
// after five without a better one where it stopped four or more short,
// the nearly symmetric gaps took 1% to 5% fewer instructions, but one
// climbed against that took four fifths more.
constexpr StepSchedule FIRST_STATE_STEPS{45, 2.5, 5};
constexpr StepSchedule STATE_STEPS{30, 2.5, 5, 0.5, 3, 1};

// A node's part of a FragmentsKey: the head of its fragment if it is the
// fragment's tail, else NOT_A_TAIL, in base 26, thirteen nodes to a word.
constexpr std::uint64_t NOT_A_TAIL = MAX_CITIES;
constexpr std::int32_t NODES_IN_A_WORD = 13;

constexpr std::array<std::uint64_t, NODES_IN_A_WORD> powers_of_codes() {
    std::array<std::uint64_t, NODES_IN_A_WORD> power{};
    std::uint64_t value = 1;
    for (std::uint64_t& p : power) {
        p = value;
        value *= NOT_A_TAIL + 1;
    }
    return power;
}
constexpr std::array<std::uint64_t, NODES_IN_A_WORD> CODE_POWER = powers_of_codes();
static_assert(MAX_CITIES <= 2 * NODES_IN_A_WORD);

// The key with `node`'s code changed from `was` to `is`; words wrap, and
// the sums they stand for stay below 26^13 < 2^64.
void recode(FragmentsKey& key, std::int32_t node, std::uint64_t was, std::uint64_t is) {
    std::uint64_t& word = node < NODES_IN_A_WORD ? key.low : key.high;
    word += (is - was) * CODE_POWER[node % NODES_IN_A_WORD];
}

// Priced in Value (least_assignment.h); under arborescences only in Cost.
template <typename Value>
class FragmentSearch {
public:
    FragmentSearch(const StepMatrix& step, std::int32_t node_count, Cost limit, std::int64_t budget,
                   SearchPlace* place = nullptr, ExhaustedFragments* exhausted = nullptr,
                   Wanted wanted = Wanted::any, DepthChecks* checks = nullptr)
        : step_(priced_in<Value>(step)),
          node_count_(node_count),
          limit_(limit),
          budget_(budget),
          place_(place),
          keeper_(place),
          exhausted_(exhausted),
          checks_(checks),
          wanted_(wanted) {
        contracted_.node_count = node_count;
        successor_.fill(NO_NODE);
        predecessor_.fill(NO_NODE);
        for (std::int32_t node = 0; node < node_count; ++node) {
            head_of_tail_[node] = node;
            tail_of_head_[node] = node;
            recode(key_, node, 0, static_cast<std::uint64_t>(node));
        }
    }

    // By arborescences, or by assignments, checked where checks_ says from
    // `multipliers`, if given.
    CompletionResult run(const NodeOrder& order, std::int32_t placed, const Multipliers* multipliers,
                         bool by_arborescences) {
        Join last{};
        for (std::int32_t at = 0; at < placed; ++at) last = join(order[at], order[at + 1]);
        bool found = false;
        if (fixed_ == node_count_ - 1) {
            found = closes_below_limit(last);
        } else {
            const Nodes rows = free_rows();
            const Nodes columns = free_columns();
            if (by_arborescences) {
                found = search_by_arborescences(rows, columns, *multipliers, FIRST_STATE_STEPS);
            } else {
                found = search(least_assignment(step_, rows, columns), FreeEnds{rows, columns, set_of(rows), set_of(columns)},
                               checks_ != nullptr ? multipliers : nullptr);
            }
        }
        if (checks_ != nullptr) checks_->note_searched(branches_);
        // Choices made above a lowered limit are not those it would make now.
        if (place_ != nullptr) *place_ = gave_up_ && !met_ ? keeper_.stopped() : SearchPlace{};
        return completion_result(found || met_, gave_up_, found_cost_, branches_, wanted_);
    }

private:
    // Left unset by default: a state's list of choices is filled before it is read.
    struct Step {
        std::int32_t from;
        std::int32_t to;
    };

    // A step taken, and what it changed. Left unset by default, as Step.
    struct Join {
        std::int32_t from;
        std::int32_t to;
        // The joined fragment's ends, and the step from its tail to its
        // head as it was before being forbidden.
        std::int32_t head;
        std::int32_t tail;
        Value closing_step;
        FragmentsKey key_before;
    };

    // `from` stops being a tail, and the joined fragment's tail takes its head.
    Join join(std::int32_t from, std::int32_t to) {
        Join joined{from, to, head_of_tail_[from], tail_of_head_[to], 0, key_};
        recode(key_, from, static_cast<std::uint64_t>(joined.head), NOT_A_TAIL);
        recode(key_, joined.tail, static_cast<std::uint64_t>(to), static_cast<std::uint64_t>(joined.head));
        successor_[from] = to;
        predecessor_[to] = from;
        cost_ += step_[from][to];
        ++fixed_;
        head_of_tail_[joined.tail] = joined.head;
        tail_of_head_[joined.head] = joined.tail;
        // The last fragment closes into the cycle; any other would close
        // short of the other fragments.
        joined.closing_step = step_[joined.tail][joined.head];
        if (fixed_ < node_count_ - 1) step_[joined.tail][joined.head] = NO_STEP_IN<Value>;
        return joined;
    }

    void undo(const Join& joined) {
        key_ = joined.key_before;
        step_[joined.tail][joined.head] = joined.closing_step;
        head_of_tail_[joined.tail] = joined.to;
        tail_of_head_[joined.head] = joined.from;
        --fixed_;
        cost_ -= step_[joined.from][joined.to];
        predecessor_[joined.to] = NO_NODE;
        successor_[joined.from] = NO_NODE;
    }

    // With every node in one fragment, whether its closing step makes a
    // cycle below the limit.
    bool closes_below_limit(const Join& last) {
        if (last.closing_step >= NO_STEP_IN<Value> || cost_ + last.closing_step >= limit_) return false;
        found_cost_ = cost_ + last.closing_step;
        if (wanted_ == Wanted::any) return true;
        met_ = true;
        limit_ = found_cost_;
        return false;
    }

    Nodes free_rows() const {
        Nodes rows;
        for (std::int32_t node = 0; node < node_count_; ++node) {
            if (successor_[node] == NO_NODE) rows.node[rows.count++] = node;
        }
        return rows;
    }

    Nodes free_columns() const {
        Nodes columns;
        for (std::int32_t node = 0; node < node_count_; ++node) {
            if (predecessor_[node] == NO_NODE) columns.node[columns.count++] = node;
        }
        return columns;
    }

    // Without a branch, which would guess wrong once a list; counted in a
    // local, which each pass would otherwise store and read back.
    static Nodes without(const Nodes& nodes, std::int32_t node) {
        Nodes rest;
        std::int32_t count = 0;
        for (std::int32_t i = 0; i < nodes.count; ++i) {
            rest.node[count] = nodes.node[i];
            count += nodes.node[i] != node ? 1 : 0;
        }
        rest.count = count;
        return rest;
    }

    static NodeSet without(NodeSet nodes, std::int32_t node) { return nodes & ~(NodeSet{1} << node); }

    // Each tail's open steps, as a set of heads, and each head's as a set of
    // tails; the narrowest tail or head, and its count. Where a tail has
    // one step or none, only the heads' sets of the tails up to it are
    // filled: nothing else is read then.
    struct OpenSteps {
        NodeSets heads;
        NodeSets tails;
        // How many open steps each tail and head has, where both sides'
        // sets are filled.
        std::array<std::int32_t, MAX_CITIES> tail_steps;
        std::array<std::int32_t, MAX_CITIES> head_steps;
        std::int32_t narrowest = NO_NODE;
        bool narrowest_is_tail = true;
        std::int32_t fewest = MAX_CITIES + 1;
    };

    // The steps from `rows` into `columns` that `heads_of` keeps, as each
    // tail's set of heads. A tail with one step or none is taken at once,
    // and the rest wait for its child. With `busiest_on_ties`, of the tails
    // and heads with as few steps, the one whose steps reach the busiest
    // node on the other side.
    template <typename HeadsOf>
    static OpenSteps open_steps(NodeSet rows, NodeSet columns, const HeadsOf& heads_of, bool busiest_on_ties = false) {
        OpenSteps open = tails_open_steps(rows, heads_of);
        if (open.fewest > 1) turn_heads_round(rows, columns, open, busiest_on_ties);
        return open;
    }

    // The tails' side of open_steps, up to a tail with one step or none.
    template <typename HeadsOf>
    static OpenSteps tails_open_steps(NodeSet rows, const HeadsOf& heads_of) {
        OpenSteps open;
        open.narrowest = std::countr_zero(rows);
        for (NodeSet left = rows; left != 0 && open.fewest > 1; left &= left - 1) {
            const auto from = static_cast<std::int32_t>(std::countr_zero(left));
            const NodeSet heads = heads_of(from);
            const std::int32_t steps = count_of(heads);
            open.heads[from] = heads;
            open.tail_steps[from] = steps;
            if (steps < open.fewest) {
                open.fewest = steps;
                open.narrowest = from;
            }
        }
        return open;
    }

    // The heads' side, given every tail's.
    static void turn_heads_round(NodeSet rows, NodeSet columns, OpenSteps& open, bool busiest_on_ties) {
        // The heads' sets turned round, a step at a time: most tails have
        // two or three open steps, and testing every pair took a sixth of
        // the search's instructions.
        for (NodeSet left = columns; left != 0; left &= left - 1) open.tails[std::countr_zero(left)] = 0;
        for (NodeSet left = rows; left != 0; left &= left - 1) {
            const auto from = static_cast<std::int32_t>(std::countr_zero(left));
            for (NodeSet heads = open.heads[from]; heads != 0; heads &= heads - 1) {
                open.tails[std::countr_zero(heads)] |= NodeSet{1} << from;
            }
        }
        for (NodeSet left = columns; left != 0; left &= left - 1) {
            const auto to = static_cast<std::int32_t>(std::countr_zero(left));
            const std::int32_t steps = count_of(open.tails[to]);
            open.head_steps[to] = steps;
            if (steps < open.fewest) {
                open.fewest = steps;
                open.narrowest = to;
                open.narrowest_is_tail = false;
            }
        }
        if (busiest_on_ties) busiest_of_the_narrowest(rows, columns, open);
    }

    // Of the tails and heads with the fewest steps, the first, heads
    // before tails, with a step to the busiest node on the other side:
    // joining it takes a choice from the most others, and a branch that
    // holds no cycle fails soonest. Of fifty climbed directed ties, the
    // slowest took half as long as with a head before a tail alone (0.87 s
    // to 0.42 s), and all of them a twelfth less; by the sum of the steps
    // of the nodes reached instead, the slowest took 0.52 s.
    static void busiest_of_the_narrowest(NodeSet rows, NodeSet columns, OpenSteps& open) {
        std::int32_t busiest = -1;
        const auto consider = [&](std::int32_t node, bool is_tail, std::int32_t count, std::uint32_t steps,
                                  const std::array<std::int32_t, MAX_CITIES>& other_side) {
            if (count != open.fewest) return;
            std::int32_t reached = 0;
            for (; steps != 0; steps &= steps - 1) reached = std::max(reached, other_side[std::countr_zero(steps)]);
            if (reached > busiest) {
                busiest = reached;
                open.narrowest = node;
                open.narrowest_is_tail = is_tail;
            }
        };
        for (; columns != 0; columns &= columns - 1) {
            const auto head = static_cast<std::int32_t>(std::countr_zero(columns));
            consider(head, false, open.head_steps[head], open.tails[head], open.tail_steps);
        }
        for (; rows != 0; rows &= rows - 1) {
            const auto tail = static_cast<std::int32_t>(std::countr_zero(rows));
            consider(tail, true, open.tail_steps[tail], open.heads[tail], open.head_steps);
        }
    }

    // Whether a cycle below the limit takes one of the narrowest's open
    // steps, each joined in turn, the lowest by `key` first, then by the
    // other end; `deeper` searches on from each.
    template <typename Key, typename Deeper>
    bool join_narrowest(NodeSet rows, NodeSet columns, const OpenSteps& open, const Key& key, const Deeper& deeper) {
        if (open.fewest > 1 && !strongly_connected(rows, columns, open)) return false;
        // Filled before they are read.
        std::array<Step, MAX_CITIES> choices;
        std::array<Cost, MAX_CITIES> keys;
        std::int32_t choice_count = 0;
        const std::int32_t narrowest = open.narrowest;
        for (NodeSet others = open.narrowest_is_tail ? open.heads[narrowest] : open.tails[narrowest]; others != 0;
             others &= others - 1) {
            const auto other = static_cast<std::int32_t>(std::countr_zero(others));
            const Step choice = open.narrowest_is_tail ? Step{narrowest, other} : Step{other, narrowest};
            const Cost choice_key = key(choice.from, choice.to);
            std::int32_t at = choice_count++;
            for (; at > 0 && keys[at - 1] > choice_key; --at) {
                choices[at] = choices[at - 1];
                keys[at] = keys[at - 1];
            }
            choices[at] = choice;
            keys[at] = choice_key;
        }

        for (std::int32_t c = keeper_.first_choice(); c < choice_count; ++c) {
            keeper_.take(c);
            const Join joined = join(choices[c].from, choices[c].to);
            const bool found = fixed_ == node_count_ - 1 ? closes_below_limit(joined)
                               : shown_exhausted()      ? false
                                                        : deeper(joined);
            undo(joined);
            keeper_.back();
            if (found) return true;
            if (gave_up_) return false;
        }
        return false;
    }

    // Whether every completion of the fragments is known to cost too much.
    bool shown_exhausted() const { return exhausted_ != nullptr && exhausted_->shown(key_, limit_ - cost_); }

    bool give_up() {
        gave_up_ = true;
        keeper_.stop();
        return false;
    }

    // The free tails and heads, in order and as sets.
    struct FreeEnds {
        Nodes rows;
        Nodes columns;
        NodeSet row_set;
        NodeSet column_set;
    };

    // Whether a cycle below the limit extends the fragments, whose free
    // tails and heads are `ends`; `assignment` is their
    // cheapest. Near the start, where checks_ judges it worth it, the bound
    // over arborescences from `inherited`, the nearest such state's
    // multipliers above, may cut the state first; the steps it closes are
    // closed below it too, as no cycle below the limit through it takes
    // them, and the assignment kept cheapest without them.
    bool search(const BasicAssignment<Value>& assignment, const FreeEnds& ends,
                const Multipliers* inherited = nullptr) {
        const Nodes& rows = ends.rows;
        const Nodes& columns = ends.columns;
        if (!keeper_.on_the_way_down() && ++branches_ > budget_) return give_up();
        if (cost_ + assignment.cost >= limit_) return false;
        const std::int32_t depth = keeper_.depth();
        // Taken again on the way down where it was taken, so that the
        // choices there are those the place names.
        const bool checked = inherited != nullptr && depth <= DepthChecks::DEEPEST &&
                             (keeper_.on_the_way_down() ? keeper_.checked_on_the_way_down()
                                                        : checks_->worth_checking(depth, branches_));
        keeper_.note_checked(checked);
        if (!checked) return search_open(assignment, ends, inherited);
        const std::int64_t branches_before = branches_;
        Multipliers settled = *inherited;
        NodeSets closed;
        const std::size_t closed_before = closed_steps_.size();
        BasicAssignment<Value> without = assignment;
        if (!arborescences_leave_open(rows, columns, settled, depth == 0 ? FIRST_STATE_STEPS : STATE_STEPS,
                                      closed) ||
            !close_steps(closed, rows, columns, without)) {
            reopen_steps(closed_before);
            checks_->note_cut(depth);
            return false;
        }
        const bool found = search_open(without, ends, &settled);
        reopen_steps(closed_before);
        if (!gave_up_) checks_->note_left_open(depth, branches_ - branches_before);
        return found;
    }

    // Closes each of `closed`'s steps, by tail, and keeps `assignment`
    // cheapest without them: whether it still lies below the limit.
    bool close_steps(const NodeSets& closed, const Nodes& rows, const Nodes& columns,
                     BasicAssignment<Value>& assignment) {
        std::array<std::int32_t, MAX_CITIES> lost;
        std::int32_t lost_count = 0;
        for (std::int32_t i = 0; i < rows.count; ++i) {
            const std::int32_t from = rows.node[i];
            for (std::uint32_t heads = closed[from]; heads != 0; heads &= heads - 1) {
                const auto to = static_cast<std::int32_t>(std::countr_zero(heads));
                if (step_[from][to] >= NO_STEP_IN<Value>) continue;
                closed_steps_.push_back(ClosedStep{from, to, step_[from][to]});
                step_[from][to] = NO_STEP_IN<Value>;
            }
            const std::int32_t column = assignment.column_of_row[from];
            if ((closed[from] >> column & 1U) != 0) {
                assignment.row_of_column[column] = NO_NODE;
                lost[lost_count++] = from;
            }
        }
        if (lost_count == 0) return true;
        // Closing a step only raises it: the potentials stay feasible.
        for (std::int32_t i = 0; i < lost_count; ++i) assign_row(step_, assignment, lost[i], columns);
        assignment.cost = assignment_cost(step_, assignment, rows);
        return cost_ + assignment.cost < limit_;
    }

    // The cycles a cheapest assignment closes over the fragments, by tail
    // and by head; the cheapest open step into each from another and out
    // of each to another, at its reduced cost; and the sums of those. A
    // cycle through every fragment takes a step into each cycle and one out
    // of it, each its own, so it costs at least the bound and either sum
    // (additive bounding on the assignment's reduced costs, in the manner
    // of Fischetti and Toth, 1989). A cycle no open step enters or leaves
    // makes both sums NO_STEP_IN. Every open step's reduced cost lies
    // within the slack, below the limit, so the sums fit in Value.
    struct AssignedCycles {
        std::int32_t count = 0;
        std::array<std::int32_t, MAX_CITIES> of_tail;
        std::array<std::int32_t, MAX_CITIES> of_head;
        std::array<Value, MAX_CITIES> cheapest_in;
        std::array<Value, MAX_CITIES> cheapest_out;
        Value entering = 0;
        Value leaving = 0;
    };

    template <typename Reduced>
    AssignedCycles assigned_cycles(const BasicAssignment<Value>& assignment, const Nodes& rows, const OpenSteps& open,
                                   const Reduced& reduced) const {
        AssignedCycles cycles;
        for (std::int32_t i = 0; i < rows.count; ++i) cycles.of_tail[rows.node[i]] = NO_NODE;
        for (std::int32_t i = 0; i < rows.count; ++i) {
            for (std::int32_t tail = rows.node[i]; cycles.of_tail[tail] == NO_NODE;) {
                const std::int32_t head = assignment.column_of_row[tail];
                cycles.of_tail[tail] = cycles.count;
                cycles.of_head[head] = cycles.count;
                tail = tail_of_head_[head];
            }
            if (cycles.of_tail[rows.node[i]] == cycles.count) ++cycles.count;
        }
        if (cycles.count < 2) return cycles;
        std::fill_n(cycles.cheapest_in.begin(), cycles.count, NO_STEP_IN<Value>);
        std::fill_n(cycles.cheapest_out.begin(), cycles.count, NO_STEP_IN<Value>);
        // A step inside a cycle counts as none: lifted to NO_STEP_IN or
        // above, where a branch would guess wrong on every other step.
        for (std::int32_t i = 0; i < rows.count; ++i) {
            const std::int32_t from = rows.node[i];
            const std::int32_t out_of = cycles.of_tail[from];
            for (NodeSet heads = open.heads[from]; heads != 0; heads &= heads - 1) {
                const auto to = static_cast<std::int32_t>(std::countr_zero(heads));
                const std::int32_t into = cycles.of_head[to];
                const Value step = reduced(from, to) + static_cast<Value>(into == out_of) * NO_STEP_IN<Value>;
                cycles.cheapest_in[into] = std::min(cycles.cheapest_in[into], step);
                cycles.cheapest_out[out_of] = std::min(cycles.cheapest_out[out_of], step);
            }
        }
        for (std::int32_t c = 0; c < cycles.count; ++c) {
            if (cycles.cheapest_in[c] >= NO_STEP_IN<Value> || cycles.cheapest_out[c] >= NO_STEP_IN<Value>) {
                cycles.entering = cycles.leaving = NO_STEP_IN<Value>;
                break;
            }
            cycles.entering += cycles.cheapest_in[c];
            cycles.leaving += cycles.cheapest_out[c];
        }
        return cycles;
    }

    // Of `heads`, the open steps from `from` that leave room within `slack`
    // for the cycles' cheapest ways in and out. A step inside a cycle
    // leaves room for all of them; a step from one cycle into another is
    // itself a way out of the one and into the other, and leaves room
    // beside it for the other cycles' ways in, and for their ways out.
    template <typename Reduced>
    static NodeSet steps_with_room(const AssignedCycles& cycles, std::int32_t from, NodeSet heads, Value slack,
                                   const Reduced& reduced) {
        const std::int32_t out_of = cycles.of_tail[from];
        const Value inside_room = slack - std::max(cycles.entering, cycles.leaving);
        NodeSet kept = 0;
        for (; heads != 0; heads &= heads - 1) {
            const auto to = static_cast<std::int32_t>(std::countr_zero(heads));
            const std::int32_t into = cycles.of_head[to];
            const Value step = reduced(from, to);
            // Each test made, and chosen by bits: a branch between them
            // would guess wrong on every other step.
            const bool inside = into == out_of;
            const bool room_inside = step <= inside_room;
            const bool room_between = (step + cycles.entering - cycles.cheapest_in[into] <= slack) &
                                      (step + cycles.leaving - cycles.cheapest_out[out_of] <= slack);
            const bool room = (inside & room_inside) | (!inside & room_between);
            kept |= static_cast<NodeSet>(room) << to;
        }
        return kept;
    }

    // Opens again the steps closed since `count` were.
    void reopen_steps(std::size_t count) {
        while (closed_steps_.size() > count) {
            const ClosedStep& closed = closed_steps_.back();
            step_[closed.from][closed.to] = closed.step;
            closed_steps_.pop_back();
        }
    }

    // The same, past the check: a step is open where some assignment
    // within the room the bound leaves takes it, or, where the room is too
    // wide to trace the ways back, where its reduced cost fits in it.
    bool search_open(const BasicAssignment<Value>& assignment, const FreeEnds& ends, const Multipliers* inherited) {
        const Nodes& rows = ends.rows;
        const Nodes& columns = ends.columns;
        const NodeSet row_set = ends.row_set;
        const NodeSet column_set = ends.column_set;
        const Cost slack = limit_ - 1 - cost_ - assignment.cost;
        const auto reduced = [&](std::int32_t from, std::int32_t to) {
            return step_[from][to] - assignment.row_potential[from] - assignment.column_potential[to];
        };
        // A cycle below the limit is itself an assignment within the slack,
        // and takes only steps that lie on one. Where tours tie a unit or
        // two above the branch's bound, most states have no slack or a
        // unit: on climbed directed ties, tracing the ways back as well as
        // the steps' own reduced costs took a fifth of the states, or fewer.
        // Where no slack is left, ties among the narrowest go to the one
        // reaching the busiest node (busiest_of_the_narrowest); on the paths
        // between hubs, where the slack is wide, a head before a tail took
        // up to two fifths more.
        const bool traced = slack <= MOST_SPARE_TRACED;
        // Read only where traced, and not zeroed otherwise: in the 32-bit
        // build that took a fortieth of this search's samples.
        NodeSets open_heads;
        if (traced) open_heads = columns_within(step_, assignment, rows, columns, slack);
        // Past that, each tail's steps as they are wanted: a tail with one
        // or none leaves the rest unread.
        const auto heads_of = [&](std::int32_t from) {
            return traced ? open_heads[from] : columns_fitting(step_, assignment, from, column_set, slack);
        };
        OpenSteps open = tails_open_steps(row_set, heads_of);
        // Where the assignment closes several cycles, every cycle through
        // all the fragments enters each of them and leaves it. On nearly
        // symmetric weights, where it closes a cycle of two on most pairs,
        // the slowest climbed gap took 1.20 s instead of 1.76 s, another
        // 0.31 s instead of 1.13 s, and 160 drawn ones 9.8 s instead of
        // 14.0 s. A forced step is joined first, as it is.
        if (slack > 0 && open.fewest > 1) {
            const AssignedCycles cycles = assigned_cycles(assignment, rows, open, reduced);
            // Below the limit, which fits in Value.
            const auto narrow_slack = static_cast<Value>(slack);
            if (cycles.count > 1) {
                if (std::max(cycles.entering, cycles.leaving) > narrow_slack) return false;
                // Built apart, then assigned: the tails' sets read are the old ones.
                open = tails_open_steps(row_set, [&](std::int32_t from) {
                    return steps_with_room(cycles, from, open.heads[from], narrow_slack, reduced);
                });
            }
        }
        if (open.fewest > 1) turn_heads_round(row_set, column_set, open, slack == 0);
        // With no slack, and no check by arborescences below, the states
        // below go on by sets of steps alone (search_tight).
        const bool tight_below = slack == 0 && (inherited == nullptr || keeper_.depth() >= DepthChecks::DEEPEST);
        Matching matching;
        if (tight_below) {
            for (std::int32_t i = 0; i < rows.count; ++i) {
                const std::int32_t row = rows.node[i];
                matching.column_of_row[row] = assignment.column_of_row[row];
                matching.row_of_column[assignment.column_of_row[row]] = row;
            }
        }
        const Cost bound = cost_ + assignment.cost;
        const bool found = join_narrowest(row_set, column_set, open, reduced, [&](const Join& joined) {
            if (tight_below) {
                return search_tight(open_heads, matching, without(row_set, joined.from),
                                    without(column_set, joined.to), bound);
            }
            const FreeEnds after{without(rows, joined.from), without(columns, joined.to),
                                 without(row_set, joined.from), without(column_set, joined.to)};
            BasicAssignment<Value> repaired_assignment;
            if (!repaired(assignment, joined, after.columns, repaired_assignment)) {
                // Cut as search would cut it, counted as it counts.
                return !keeper_.on_the_way_down() && ++branches_ > budget_ ? give_up() : false;
            }
            return search(repaired_assignment, after, inherited);
        });
        // Noted only past its bound: a state cut at once by it costs less to
        // meet again than the place it would take.
        if (!found && !gave_up_ && exhausted_ != nullptr) exhausted_->show(key_, limit_ - cost_);
        return found;
    }

    // The same below a state that left no slack, given its open steps
    // `above`, a perfect matching of them, `matched`, and its bound. A cycle
    // below the limit is then a cheapest assignment of that state, and so is
    // every assignment below it that keeps the bound: each takes only steps
    // that lie on one, and a cheapest assignment here, with the steps
    // joined since, is one of the state above that takes them. So here the
    // bound holds where the steps above, less those of the tails and heads
    // joined since and each fragment's closing step, have a perfect
    // matching, and the state is cut otherwise; its open steps are those on
    // some perfect matching, the same that columns_within finds on a
    // repaired assignment. No step is priced: on the slowest climbed
    // directed ties, nearly every state lies below one with no slack, and
    // each takes two thirds of the time it took.
    //
    // A node with a single open step takes it on every perfect matching,
    // and on every one below: every such step is joined at once, as one
    // state, and the states that branch are those that joining them one at
    // a time would reach, in the same order. Where a node had a single step,
    // six or seven did, and the slowest climbed directed ties took a fifth
    // fewer instructions so.
    bool search_tight(const NodeSets& above, const Matching& matched, NodeSet rows, NodeSet columns, Cost bound) {
        if (!keeper_.on_the_way_down() && ++branches_ > budget_) return give_up();
        if (bound >= limit_) return false;
        NodeSets steps;
        for (NodeSet left = rows; left != 0; left &= left - 1) {
            const auto row = static_cast<std::int32_t>(std::countr_zero(left));
            steps[row] = above[row] & columns & ~(NodeSet{1} << head_of_tail_[row]);
        }
        Matching matching = matched;
        for (NodeSet left = columns; left != 0; left &= left - 1) {
            const auto column = static_cast<std::int32_t>(std::countr_zero(left));
            const std::int32_t row = matching.row_of_column[column];
            if ((rows >> row & 1U) == 0 || (steps[row] >> column & 1U) == 0) matching.row_of_column[column] = NO_NODE;
        }
        for (NodeSet left = rows; left != 0; left &= left - 1) {
            const auto row = static_cast<std::int32_t>(std::countr_zero(left));
            const std::int32_t column = matching.column_of_row[row];
            if ((steps[row] >> column & 1U) != 0 && matching.row_of_column[column] == row) continue;
            if (!match_row(steps, matching, row)) return false;
        }
        keeper_.note_checked(false);
        const NodeSets open_heads = steps_on_some_matching(steps, matching.column_of_row, rows, columns);
        // Every tail and head keeps its matched step. Those with a single
        // one: the heads, counted in two bit slices, reached once or more
        // and twice or more.
        NodeSet reached = 0;
        NodeSet reached_again = 0;
        NodeSet forced_tails = 0;
        for (NodeSet left = rows; left != 0; left &= left - 1) {
            const auto row = static_cast<std::int32_t>(std::countr_zero(left));
            const NodeSet heads = open_heads[row];
            reached_again |= reached & heads;
            reached |= heads;
            forced_tails |= static_cast<NodeSet>((heads & (heads - 1)) == 0) << row;
        }
        for (NodeSet heads = columns & ~reached_again; heads != 0; heads &= heads - 1) {
            forced_tails |= NodeSet{1} << matching.row_of_column[std::countr_zero(heads)];
        }
        bool found = false;
        if (forced_tails != 0) {
            found = join_forced(forced_tails, open_heads, matching, rows, columns, bound);
        } else {
            // The first of the narrowest, tails before heads. Here the
            // busiest rule (busiest_of_the_narrowest) took the inputs
            // climbed against it twice the instructions, and three others
            // half as many: of the nine slowest directed ties, the slowest
            // takes half as many without it.
            const OpenSteps open =
                open_steps(rows, columns, [&](std::int32_t from) { return open_heads[from]; });
            found = join_narrowest(
                rows, columns, open, [](std::int32_t, std::int32_t) { return Cost{0}; },
                [&](const Join& joined) {
                    return search_tight(open_heads, matching, without(rows, joined.from),
                                        without(columns, joined.to), bound);
                });
        }
        if (!found && !gave_up_ && exhausted_ != nullptr) exhausted_->show(key_, limit_ - cost_);
        return found;
    }

    // Joins each of `forced_tails` to the head it is matched to, as one
    // choice of one state, and searches on by search_tight: a step that
    // would close its own fragment short of the rest, once the others
    // before it are joined, ends the state.
    bool join_forced(NodeSet forced_tails, const NodeSets& open_heads, const Matching& matching, NodeSet rows,
                     NodeSet columns, Cost bound) {
        if (keeper_.first_choice() > 0) return false;
        keeper_.take(0);
        // Filled before they are read.
        std::array<Join, MAX_CITIES> joins;
        std::int32_t joined = 0;
        NodeSet forced_heads = 0;
        bool found = false;
        bool whole = false;
        bool closes_short = false;
        for (NodeSet tails = forced_tails; tails != 0 && !whole; tails &= tails - 1) {
            const auto from = static_cast<std::int32_t>(std::countr_zero(tails));
            const std::int32_t to = matching.column_of_row[from];
            closes_short = head_of_tail_[from] == to;
            if (closes_short) break;
            joins[joined++] = join(from, to);
            forced_heads |= NodeSet{1} << to;
            whole = fixed_ == node_count_ - 1;
        }
        if (whole) {
            found = closes_below_limit(joins[joined - 1]);
        } else if (!closes_short && !shown_exhausted()) {
            found = search_tight(open_heads, matching, rows & ~forced_tails, columns & ~forced_heads, bound);
        }
        while (joined > 0) undo(joins[--joined]);
        keeper_.back();
        return found;
    }

    // The same under the arborescences' bound: a step is open unless the
    // relaxation, forced to take it, reaches the limit.
    bool search_by_arborescences(const Nodes& rows, const Nodes& columns, const Multipliers& parent_multipliers,
                                 const StepSchedule& schedule) {
        if (!keeper_.on_the_way_down() && ++branches_ > budget_) return give_up();
        Multipliers multipliers = parent_multipliers;
        NodeSets closed;
        if (!arborescences_leave_open(rows, columns, multipliers, schedule, closed)) return false;
        const NodeSet row_set = set_of(rows);
        const NodeSet column_set = set_of(columns);
        const OpenSteps open = open_steps(row_set, column_set, [&](std::int32_t from) {
            NodeSet heads = 0;
            for (std::int32_t j = 0; j < columns.count; ++j) {
                const std::int32_t to = columns.node[j];
                heads |= static_cast<NodeSet>(step_[from][to] < NO_STEP_IN<Value>) << to;
            }
            return heads & ~closed[from];
        });
        return join_narrowest(
            row_set, column_set, open, [&](std::int32_t from, std::int32_t to) { return step_[from][to]; },
            [&](const Join& joined) {
                return search_by_arborescences(without(rows, joined.from), without(columns, joined.to), multipliers,
                                               STATE_STEPS);
            });
    }

    // Whether the bound over arborescences, its multipliers taken from
    // `multipliers` by `schedule` and left there, leaves the fragments
    // below the limit; if so, `closed` receives by tail the heads whose
    // step it closes. The fragments contract to one node each, named by
    // its tail and entered at its head, and node 0's fragment to both ends
    // of the path that the bound prices: left at its tail, entered (as
    // node 0) at its head.
    bool arborescences_leave_open(const Nodes& rows, const Nodes& columns, Multipliers& multipliers,
                                  const StepSchedule& schedule, NodeSets& closed) {
        std::int32_t home_head = 0;
        while (predecessor_[home_head] != NO_NODE) home_head = predecessor_[home_head];
        OpenPath path;
        path.start = tail_of_head_[home_head];
        for (std::int32_t i = 0; i < rows.count; ++i) {
            if (rows.node[i] != path.start) path.through[path.through_count++] = rows.node[i];
        }
        const auto as_cost = [](Value step) { return step >= NO_STEP_IN<Value> ? NO_STEP : Cost{step}; };
        for (std::int32_t i = 0; i < rows.count; ++i) {
            const std::int32_t from = rows.node[i];
            contracted_.step[from][0] = as_cost(step_[from][home_head]);
            for (std::int32_t j = 0; j < path.through_count; ++j) {
                const std::int32_t to = path.through[j];
                contracted_.step[from][to] = from == to ? NO_STEP : as_cost(step_[from][head_of_tail_[to]]);
            }
        }
        const Cost rest_limit = limit_ - cost_;
        const Checkpoint a_unit_short{schedule.rounds * 2 / 3, rest_limit - 1};
        if (raise_path_bound(Relaxation::arborescence, contracted_, path, multipliers, rest_limit, schedule, NO_STEP,
                             nullptr, a_unit_short) >= rest_limit) {
            return false;
        }
        const NodePairs closed_between =
            steps_no_path_below(Relaxation::arborescence, contracted_, path, multipliers, rest_limit);
        for (std::int32_t i = 0; i < rows.count; ++i) {
            const std::int32_t from = rows.node[i];
            std::uint32_t heads = 0;
            for (std::int32_t j = 0; j < columns.count; ++j) {
                const std::int32_t to = columns.node[j];
                const std::int32_t contracted_to = to == home_head ? 0 : tail_of_head_[to];
                heads |= (closed_between[from] >> contracted_to & 1U) << to;
            }
            closed[from] = heads;
        }
        return true;
    }

    // A cycle below the limit takes only open steps (its reduced costs sum
    // to at most the slack), and enters each fragment at its head and leaves
    // at its tail: every fragment must be reached from any one by open
    // steps, and reach it back. Forward a fragment goes by its head, and
    // its tail's open steps lead to the heads it reaches; back, by its
    // tail, and the open steps into its head come from the tails that
    // reach it: one set a fragment either way.
    bool strongly_connected(NodeSet rows, NodeSet columns, const OpenSteps& open) const {
        const auto reaches_every = [](NodeSet start, NodeSet all, const auto& next_of) {
            NodeSet reached = start;
            NodeSet frontier = start;
            while (frontier != 0) {
                const auto at = static_cast<std::int32_t>(std::countr_zero(frontier));
                frontier &= frontier - 1;
                const NodeSet next = next_of(at) & ~reached;
                reached |= next;
                frontier |= next;
            }
            return reached == all;
        };
        const auto tail = static_cast<std::int32_t>(std::countr_zero(rows));
        return reaches_every(NodeSet{1} << head_of_tail_[tail], columns,
                             [&](std::int32_t head) { return open.heads[tail_of_head_[head]]; }) &&
               reaches_every(NodeSet{1} << tail, rows,
                             [&](std::int32_t from) { return open.tails[head_of_tail_[from]]; });
    }

    // The cheapest assignment after `joined`, from `before`, into `after`:
    // the step's tail and head leave, and the new fragment may not close.
    // False, with `after` half repaired, where it is sure to cost too much
    // for a cycle below the limit. On the nearly symmetric gaps a quarter
    // of the states are cut so, none repaired in full.
    bool repaired(const BasicAssignment<Value>& before, const Join& joined, const Nodes& columns,
                  BasicAssignment<Value>& after) const {
        after = before;
        // Every assigned step's reduced cost is 0, so an assignment costs
        // its potentials' sum: without the joined step's tail and head, that
        // sum less theirs, and each repair adds the length of its way.
        after.cost = before.cost - before.row_potential[joined.from] - before.column_potential[joined.to];
        const auto room =
            static_cast<Value>(std::min<Cost>(limit_ - cost_ - after.cost, std::numeric_limits<Value>::max()));
        Value rise = 0;
        if (before.column_of_row[joined.from] != joined.to) {
            after.row_of_column[before.column_of_row[joined.from]] = NO_NODE;
            rise = assign_row_within(step_, after, before.row_of_column[joined.to], columns, room);
            if (rise >= room) return false;
        }
        // Forbidding a step only raises it: the potentials stay feasible.
        if (after.column_of_row[joined.tail] == joined.head) {
            after.row_of_column[joined.head] = NO_NODE;
            rise += assign_row_within(step_, after, joined.tail, columns, static_cast<Value>(room - rise));
            if (rise >= room) return false;
        }
        after.cost += rise;
        return true;
    }

    // A copy: each fragment's closing step is forbidden in it, and the
    // steps the checks close below them.
    ValueMatrix<Value> step_;
    struct ClosedStep {
        std::int32_t from;
        std::int32_t to;
        Value step;
    };
    std::vector<ClosedStep> closed_steps_;
    // The fragments as the arborescences' bound sees them, filled where used.
    SearchInstance contracted_;
    std::int32_t node_count_;
    Cost limit_;
    std::int64_t budget_;
    std::array<std::int32_t, MAX_CITIES> successor_{};
    std::array<std::int32_t, MAX_CITIES> predecessor_{};
    // Meaningful at each fragment's ends only.
    std::array<std::int32_t, MAX_CITIES> head_of_tail_{};
    std::array<std::int32_t, MAX_CITIES> tail_of_head_{};
    Cost cost_ = 0;
    std::int32_t fixed_ = 0;
    std::int64_t branches_ = 0;
    bool gave_up_ = false;
    Cost found_cost_ = 0;
    // Where a search given a place takes up, and is told where it stopped.
    SearchPlace* place_;
    PlaceKeeper keeper_;
    ExhaustedFragments* exhausted_;
    DepthChecks* checks_;
    FragmentsKey key_{};
    Wanted wanted_;
    // Searching for the cheapest, whether it met a cycle below the limit.
    bool met_ = false;
};

}  // namespace

CompletionResult cheaper_completion(const StepMatrix& step, std::int32_t node_count, const NodeOrder& order,
                                    std::int32_t placed, Cost limit, std::int64_t budget, SearchPlace* place,
                                    ExhaustedFragments* exhausted, Wanted wanted, DepthChecks* checks,
                                    const Multipliers* multipliers) {
    bool narrow = limit <= MOST_NARROW_STEP;
    for (std::int32_t from = 0; from < node_count && narrow; ++from) {
        for (std::int32_t to = 0; to < node_count; ++to) {
            narrow = narrow && (step[from][to] <= MOST_NARROW_STEP || step[from][to] >= NO_STEP);
        }
    }
    if (narrow) {
        return FragmentSearch<NarrowValue>(step, node_count, limit, budget, place, exhausted, wanted, checks)
            .run(order, placed, multipliers, false);
    }
    return FragmentSearch<Cost>(step, node_count, limit, budget, place, exhausted, wanted, checks)
        .run(order, placed, multipliers, false);
}

CompletionResult cheaper_completion_by_arborescences(const SearchInstance& instance, const NodeOrder& order,
                                                     std::int32_t placed, Cost limit, const Multipliers& multipliers,
                                                     std::int64_t budget) {
    return FragmentSearch<Cost>(instance.step, instance.node_count, limit, budget)
        .run(order, placed, &multipliers, true);
}
