// Whether some cycle that begins with a given path costs less than a limit,
// by a search free of the search order: it joins the nodes into fragments,
// one step at a time, where the choice is narrowest (Carpaneto and Toth's
// bound, 1980, with the first-fail rule of constraint programming).
//
// A state is a set of fragments: the path from node 0 and single nodes at
// first, every step chosen since joining two of them. Its bound is the
// cheapest assignment of each fragment's tail to a distinct head, a tail to
// its own head forbidden while other fragments remain: every completion is
// such an assignment. A step that lifts the bound to the limit wherever an
// assignment takes it, by its reduced cost and the cheapest way for the
// rest to make room (columns_within, least_assignment.h), is taken by no
// cycle below it; the steps left open must join every fragment to every
// other, or no cycle does. Of every tail and every head, the one with the
// fewest steps left is joined next (where no slack is left, of those with
// as few, the one whose steps reach the busiest node on the other side),
// each of its steps in turn, the cheapest first; one with a single step is
// forced. Where the bound leaves room and the assignment closes several
// cycles over the fragments, every completion enters each of them from
// another and leaves it, by steps of its own: the cheapest open step into
// each, summed over them (or out of each, whichever is more), adds to the
// bound, and a step stays open only where it leaves room for the others'
// (additive bounding on the assignment's reduced costs, in the manner of
// Fischetti and Toth, 1989).
//
// Where few steps of each node can lie on a cycle below the limit (a graph
// of a few steps of one weight among dearer ones, where tours tie at the
// bound) this settles in some tens of states what a search in the order,
// bounded by the same or stronger relaxations, takes hundreds of thousands
// of paths to exhaust: a path meets a narrow node only when it reaches it.
// Each state repairs its parent's assignment in O(n^2); memory is O(n^2)
// per level, on the stack. Below a state whose bound leaves no room under
// the limit, a cycle below it is a cheapest assignment of that state, and
// the states below need no prices: a perfect matching of the steps that
// lie on one, repaired by augmenting paths over sets of nodes, tells which
// keep the bound, and the steps on some such matching are those open.
//
// Given multipliers, the search over assignments takes the bound over
// arborescences too, at the states near its start where that has paid
// (DepthChecks): a state it lifts to the limit is cut, and the steps it
// closes stay closed below the state. There the bound over arborescences
// cuts what the assignment's leaves to hundreds of thousands of states
// below, and costs some two hundred states' time; further down, each cut
// saves less.
//
// Where the branch's own bound leaves no room below the limit, the
// assignment over fragments can still leave thousands of states to a cut:
// it closes cheap cycles among the fragments. The same search can take
// the Held-Karp bound over arborescences (path_bound.h) instead: each
// fragment contracted to one node, entered at its head and left at its
// tail, which is exact for directed steps, and a step closed where the
// relaxation, forced to take it, would reach the limit. A state costs
// some twenty arborescences and takes a few tens where the assignment
// took thousands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "relaxations.h"
#include "search_instance.h"

enum class CompletionOutcome {
    none_below_limit,  // no cycle through the path costs less than the limit
    found,             // one does: `cost` is its cost
    gave_up,           // the budget ran out first
};

struct CompletionResult {
    CompletionOutcome outcome = CompletionOutcome::gave_up;
    Cost cost = 0;
    // The states the search opened, at most one past the budget.
    std::int64_t branches = 0;
    // Found, and none cheaper: the search that wanted the cheapest ended.
    bool cheapest = false;
};

// What a search looks for: the first cycle below its limit that it meets,
// or the cheapest. The latter lowers the limit to each cycle it meets and
// goes on, where starting again below it would search the same states
// again; one that gives up still reports the cheapest it met.
enum class Wanted { any, cheapest };

// Where a search that gave up stopped: at each level down to the state it
// was to open, which of that level's choices it had taken. The same search
// given it again, at the same limit, passes by the choices before those,
// which held no cycle, and opens again only the states on the way down;
// depth 0 starts afresh. Each choice is a step (or edge) of the narrowest
// node, so a level has fewer than MAX_CITIES of them.
// Bit d of `checked`: the state at depth d took the bound over
// arborescences (DepthChecks), and its choices are those that left open.
struct SearchPlace {
    std::array<std::int8_t, MAX_CITIES> choice{};
    std::int32_t depth = 0;
    std::uint32_t checked = 0;
};

// A search's place as it goes, for both searches by fragments: the choices
// down to the state being searched, where it stopped, and, taken up again,
// the way down to where it had stopped.
class PlaceKeeper {
public:
    explicit PlaceKeeper(const SearchPlace* taken_up)
        : taken_up_(taken_up != nullptr ? *taken_up : SearchPlace{}), resuming_(taken_up_.depth > 0) {}

    // Whether the state being entered lies on the way down to where the
    // search stopped: it was counted then.
    bool on_the_way_down() const { return resuming_ && path_.depth < taken_up_.depth; }

    // The choice a level starts from: the one taken on the way down, or,
    // at the state where the search stopped and after it, the first.
    std::int32_t first_choice() {
        if (on_the_way_down()) return taken_up_.choice[path_.depth];
        resuming_ = false;
        return 0;
    }

    std::int32_t depth() const { return path_.depth; }

    // Whether the state on the way down took the bound over arborescences:
    // its choices are those it left open.
    bool checked_on_the_way_down() const { return (taken_up_.checked >> path_.depth & 1U) != 0; }

    // Whether the state being entered takes it.
    void note_checked(bool checked) {
        const std::uint32_t bit = std::uint32_t{1} << path_.depth;
        path_.checked = checked ? path_.checked | bit : path_.checked & ~bit;
    }

    void take(std::int32_t choice) { path_.choice[path_.depth++] = static_cast<std::int8_t>(choice); }

    // Back from a choice: those after it are searched afresh.
    void back() {
        --path_.depth;
        resuming_ = false;
    }

    void stop() { stopped_ = path_; }

    const SearchPlace& stopped() const { return stopped_; }

private:
    SearchPlace taken_up_;
    bool resuming_;
    SearchPlace stopped_;
    SearchPlace path_;
};

// The fragments of a search's state, named exactly: for each node, the
// head of the fragment it is the tail of, or that it is no tail, one of 26
// codes, thirteen nodes to a word in base 26. Every completion of the same
// fragments takes the same steps, whatever steps joined each.
// Left unset by default: a search's key is built as it joins.
struct FragmentsKey {
    std::uint64_t low;
    std::uint64_t high;
    bool operator==(const FragmentsKey&) const = default;
};

// What searches by fragments over one matrix of steps have shown: sets of
// fragments whose every completion costs at least some amount. A search
// given it passes by a state whose completions must cost less than that,
// and notes each state it exhausts. Searches by fragments from the root's
// children met the same fragments, joined in other orders or below other
// children, in one state of twenty.
class ExhaustedFragments {
public:
    ExhaustedFragments() : entries_(ENTRIES) {}

    // Whether every completion of `key` is known to cost at least `room`.
    bool shown(const FragmentsKey& key, Cost room) const {
        const Entry& entry = entries_[slot(key)];
        return entry.room >= room && entry.key == key;
    }

    // The latest shown takes the place of whatever shared its slot.
    void show(const FragmentsKey& key, Cost room) {
        Entry& entry = entries_[slot(key)];
        if (entry.key == key && entry.room >= room) return;
        entry = Entry{key, room};
    }

private:
    static constexpr std::size_t ENTRIES = std::size_t{1} << 16;

    struct Entry {
        FragmentsKey key{};
        // Nothing is known of an empty slot.
        Cost room = -1;
    };

    static std::size_t slot(const FragmentsKey& key) {
        const std::uint64_t mixed = (key.low ^ (key.high * 0x9E3779B97F4A7C15ULL)) * 0xBF58476D1CE4E5B9ULL;
        return static_cast<std::size_t>(mixed >> 48);
    }

    std::vector<Entry> entries_;
};

// When a search over assignments checks a state by the bound over
// arborescences (DepthChecks). Measured on climbed directed ties, where a
// check at 20 nodes takes some 150 microseconds and a state over
// assignments 0.7.
struct DepthCheckTuning {
    // How many states the searches open before the first check: a few
    // short proofs, as on the paths between two hubs, took a tenth longer
    // with checks, and the longest are ten times as long.
    std::int64_t states_before_checking = 65536;
    // How many states a cut must save for each check, as the states below
    // the states a check left open measure it; with 0, past the states
    // before checking, every state near the start takes one. A check costs
    // some two hundred states' time, but the states a check cuts hold fewer
    // below them than those it leaves open: at 300, an input climbed
    // against the checks took a seventh longer than with none, and at 1000
    // as long.
    std::int64_t states_a_check_costs = 1000;
    // Checks at a depth before they are judged.
    std::int64_t checks_before_judging = 16;
    // Of the states at a depth judged not worth it, one in so many is
    // checked all the same, to judge again.
    std::int64_t check_again_every = 64;
};

// What the bound over arborescences has done at each depth of the searches
// over assignments that take it, for the searches after: a check is worth
// its time at a depth where the states its cuts would have opened, as
// many as below each state it left open, outweigh its cost.
class DepthChecks {
public:
    explicit DepthChecks(const DepthCheckTuning& tuning = {}) : tuning_(tuning) {}

    // The deepest state that may take one; the start is at depth 0.
    static constexpr std::int32_t DEEPEST = 5;

    // At `depth` of a search that has opened `opened` states so far.
    bool worth_checking(std::int32_t depth, std::int64_t opened) {
        if (searched_ + opened < tuning_.states_before_checking) return false;
        Record& record = records_[depth];
        const std::int64_t checks = record.cuts + record.left_open;
        if (tuning_.states_a_check_costs == 0 || checks < tuning_.checks_before_judging) return true;
        const double states_below = record.left_open == 0 ? 0.0
                                                          : static_cast<double>(record.states_below) /
                                                                static_cast<double>(record.left_open);
        if (static_cast<double>(record.cuts) * states_below >=
            static_cast<double>(tuning_.states_a_check_costs) * static_cast<double>(checks)) {
            return true;
        }
        return ++record.passed_by % tuning_.check_again_every == 0;
    }

    // A search that took checks ended, having opened `opened` states.
    void note_searched(std::int64_t opened) { searched_ += opened; }

    void note_cut(std::int32_t depth) { ++records_[depth].cuts; }

    // A state the check left open, and the states the search then opened below it.
    void note_left_open(std::int32_t depth, std::int64_t states_below) {
        ++records_[depth].left_open;
        records_[depth].states_below += states_below;
    }

private:
    struct Record {
        std::int64_t cuts = 0;
        std::int64_t left_open = 0;
        std::int64_t states_below = 0;
        std::int64_t passed_by = 0;
    };

    DepthCheckTuning tuning_;
    std::int64_t searched_ = 0;
    std::array<Record, DEEPEST + 1> records_{};
};

// What a search that found a cycle costing `cost`, or gave up, or neither,
// after `states` states, reports; a search that met a cycle and gave up
// reports it found.
inline CompletionResult completion_result(bool found, bool gave_up, Cost cost, std::int64_t states,
                                          Wanted wanted = Wanted::any) {
    CompletionResult result;
    result.branches = states;
    result.cost = cost;
    result.outcome = found     ? CompletionOutcome::found
                     : gave_up ? CompletionOutcome::gave_up
                               : CompletionOutcome::none_below_limit;
    result.cheapest = wanted == Wanted::cheapest && found && !gave_up;
    return result;
}

// Among the cycles through order[0], ..., order[placed] in that order and
// then every other node, by `step` (at least 0; NO_STEP where none may go),
// whether one costs less than `limit`, within `budget` states. With
// `place`, the search takes up where it stopped, and where it gives up
// again `place` says where; otherwise it is cleared. With `exhausted`, kept
// for searches over the same `step`, it passes by what they have shown. A
// search for the cheapest ends at a limit below the one it was given: the
// place it gives up at holds only there. With `checks`, the states near the
// start take the bound over arborescences where it has paid, the first
// from `multipliers` (as for cheaper_completion_by_arborescences).
CompletionResult cheaper_completion(const StepMatrix& step, std::int32_t node_count, const NodeOrder& order,
                                    std::int32_t placed, Cost limit, std::int64_t budget,
                                    SearchPlace* place = nullptr, ExhaustedFragments* exhausted = nullptr,
                                    Wanted wanted = Wanted::any, DepthChecks* checks = nullptr,
                                    const Multipliers* multipliers = nullptr);

// The same, under the arborescences' bound, its subgradient steps starting
// from `multipliers` (path_bound.h's, by node; node 0's in HOME_SLOT).
CompletionResult cheaper_completion_by_arborescences(const SearchInstance& instance, const NodeOrder& order,
                                                     std::int32_t placed, Cost limit, const Multipliers& multipliers,
                                                     std::int64_t budget);
