// Exact tour search by branch and bound in the search order, bounded by the
// cheapest assignment and Held-Karp bounds, and pruned by dominance: the
// method and its costs are described in branch_and_bound_search.h.

#include "branch_and_bound_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <optional>
#include <vector>

#include "comb_cuts.h"
#include "fragment_search.h"
#include "least_assignment.h"
#include "path_bound.h"
#include "tree_fragment_search.h"

namespace {

// Below this many nodes between the next one and node 0, the assignment
// bound alone is cheaper than the subgradient steps of a path bound.
constexpr std::int32_t FEWEST_NODES_FOR_PATH_BOUND = 4;

// Below this many nodes, looking for combs costs more than the branches
// they could save.
constexpr std::int32_t FEWEST_NODES_FOR_COMBS = 12;

// Branches this near the root drop the steps their own relaxation rules
// out, for every branch below them.
constexpr std::int32_t DROPPING_DEPTH = 3;

// Branches bounded by the assignment alone, before the path bound joins:
// at most a quarter of the budget.
constexpr std::int64_t QUICK_BRANCHES = 2000;

// Branches led by the bounds, before the search in its own order: at most
// a quarter of what is left of the budget.
constexpr std::int64_t GUIDED_BRANCHES = 500;

// The root's multipliers start from nothing and need many steps, and
// patience where the costs differ in scale (cities in clusters, steps near
// the 32-bit limits, where the bound must be exact to a few units in 2^35);
// a child's start from its parent's, which are already close, and take few:
// where no multipliers could cut (a wide gap between the linear programme
// and the cheapest tour) more steps only slow every branch. A child's
// arborescence costs several times a tree, and on asymmetric steps its
// bound climbs little past the first few steps from the parent's
// multipliers: two steps leave more branches than twenty, but each costs
// far less, so the paths between two hubs finish sooner and give up sooner.
// Trees too, less so: twelve steps left a tenth fewer branches than six,
// each dearer, and the climbed wide gaps over trees finished a fifth later;
// since the searches by fragments from the root's children take the
// longest proofs off the order, eight take a twentieth less than six. Most
// children's steps gain nothing, though, where no multipliers could cut:
// two steps without a better bound give up, which took the climbed wide
// gaps over trees a quarter to a third fewer instructions; the paths
// between two hubs, whose children the steps do cut, a seventh more at most.
// The root's decay slowly, and are first settled by cost scaling
// (path_bound.h), which steps near 2^31 beside steps of a few units need;
// they give up after some hundreds without a better bound, where the slow
// decay would take a thousand more to reach steps too short to move. The
// arborescences' after one hundred: after two, the directed paths between
// hubs took a tenth longer, and at fifty or fewer climbed nearly
// symmetric gaps took up to twice as long. At each level of the cost
// scaling they give up after two hundred: the same paths with weights
// some 2^31 apart, a little noise added, spent two thirds of their time
// in each level's two thousand (60 to 77 ms, now 30 to 44), and after a
// hundred cities in groups at mixed scales took 1.3 s where they took
// 24 ms. The trees' levels take all their steps: after fifty, the
// symmetric halves at the 32-bit limits ran for minutes.
constexpr std::int32_t ROOT_TREE_PATIENCE = 200;
constexpr std::int32_t ROOT_ARBORESCENCE_PATIENCE = 100;
constexpr std::int32_t COARSE_ROOT_ARBORESCENCE_PATIENCE = 200;
constexpr StepSchedule ROOT_TREE_STEPS{1000, 2.0, 20, 0.85, ROOT_TREE_PATIENCE};
constexpr StepSchedule ROOT_ARBORESCENCE_STEPS{3000, 2.0, 20, 0.85, ROOT_ARBORESCENCE_PATIENCE};
constexpr StepSchedule COARSE_ROOT_TREE_STEPS{200, 2.0, 20, 0.85};
constexpr StepSchedule COARSE_ROOT_ARBORESCENCE_STEPS{2000, 2.0, 20, 0.93, COARSE_ROOT_ARBORESCENCE_PATIENCE};
constexpr StepSchedule CHILD_TREE_STEPS{8, 2.5, 5, 0.5, 2};
constexpr StepSchedule CHILD_ARBORESCENCE_STEPS{2, 2.5, 5};

// A branch's few steps from its parent's multipliers may leave it open
// where settled ones would cut it, and every branch below it inherits the
// weakness: where cities leave at one weight to anywhere, a search in the
// order meets every way to place them. A branch whose children have opened
// this many is bounded again with many steps, once; if still open, it
// passes its better multipliers to the children after. Where the linear
// programme itself leaves a wide gap this never cuts, so it stops once the
// branches it left open far outnumber those it cut. How many is
// BranchAndBoundTuning's.
constexpr StepSchedule BOUNDING_AGAIN_STEPS{200, 2.0, 10, 0.7, 30};

// A node that leaves at one weight to every node still to enter (a free
// node) costs the same whichever it goes to. Cut a completion after each
// free node: the pieces between the first (from the branch's last node)
// and the last (into node 0) go in any order at the same cost, and so do
// free nodes entered from free nodes, after any free node. So if some
// completion costs less than the limit, one in this arrangement does: the
// first piece, the others, every free node left in one run in the order of
// their numbers, the last piece. Outside that run, a free node goes only
// to a node that is not. Where no bound sees it, a search in the order
// meets every way to place the free nodes; a search in the arrangement, of
// at most this many branches, tells whether any completion is cheaper.
// It tells nothing of which comes first in the order, so it only ever
// cuts; a branch still open after bounding again tries it once. Turned
// round, nodes entered at one weight have an arrangement of their own
// (arranged_children).
constexpr std::int64_t ARRANGED_SEARCH_BRANCHES = 20000;

// Where tours tie at the bound and few steps of each node can lie on one
// below the limit, a search in the order meets a node with no way on only
// when its path reaches it, and exhausts every path before. A search over
// fragments joins the narrowest node first and settles such a branch in
// some tens of states (fragment_search.h). A branch still open after the
// tries above is searched so; if it may hold a cheaper cycle, every child
// after, and every branch below them, is too before it is explored.
// Its bound is the assignment's, O(n^2) a state; where the branch's own
// bound leaves no room and the assignment gives up within 400 states, the
// arborescences' over the fragments; with symmetric steps, where the
// assignment pairs nodes into two-node cycles and bounds nothing, a
// tree's (tree_fragment_search.h). A climb against the arborescences
// alone found ties that the assignment settles in a few states each,
// where a search under arborescences, giving up at 16, took 17 times as
// long.
// Over assignments the first searches may take 400 states; each that cuts
// in more than half of what it was allowed doubles the allowance, up to
// 51200. Most cuts take a few tens, and a search that gives up costs its
// whole allowance; inputs climbed against caps of 3200 and 12800 needed
// more, and took 1.0 and 1.3 s with them, 0.6 s now. A state costs a
// tenth to a twentieth of a branch: the budget counts sixteen as one.
// The allowance grows with cuts at any depth, but a branch near the root
// may hold many times the states of those below it: at a depth whose
// searches have spent more states giving up than cutting, each that gives
// up at 1600 states or more halves what searches there are allowed, and
// each that cuts in more than half doubles it again. A climbed input of
// directed ties gave up at 51200 states, 36 times a depth, below which
// the searches cut in a few thousand: 2.0 s, 1.3 s so.
constexpr std::int64_t FEWEST_FRAGMENT_STATES_TO_CUT_BACK = 1600;
constexpr std::int64_t FIRST_FRAGMENT_SEARCH_BRANCHES = 400;
constexpr std::int64_t FRAGMENT_SEARCH_BRANCHES = 51200;
constexpr std::int64_t FRAGMENT_STATES_PER_BRANCH = 16;
// Under a Held-Karp bound a state costs about a branch. The branch whose
// children opened many may take a fifth as many states as they did, over
// trees; each child tried before it is explored, a few: the ties these
// settle take a few each, and on paths between hubs, where cuts take a
// hundred, trying more made the search three times slower. Over
// arborescences, a branch whose children opened many is searched again at
// once in proportion (FRAGMENT_SEARCH_GROWTH), and where it leaves no room
// the assignment cuts it there in fewer states than arborescences would:
// seven climbed directed ties spent a third of their time in searches
// under arborescences before it that gave up at 100 states, and took
// 10.5 s in all with those, 7.1 s without.
constexpr std::int64_t TREE_FRAGMENT_STATES_AFTER_MANY = 100;
constexpr std::int64_t HELD_KARP_FRAGMENT_STATES = 16;

// On directed weights, what a turn of the assignments in a proof from the
// root's children by trees is given, as a share of the trees' turn
// before it, both as the budget counts them: an assignment's state costs
// some 0.6 µs and counts a sixteenth of a branch, a tree's some 1 µs and
// counts one, so this gives the assignments about half the trees' time.
// Measured when the whole search went over to trees on such weights: a
// third of it left the proofs of a nearly symmetric gap to the trees,
// 1.3 s against 0.29 s. The trees' first turn (the tuning's) at 65536
// branches left that gap at 1.2 s; at 1024 drawn nearly symmetric inputs
// took 4% longer in all, the slowest 0.6 s instead of 0.45 s.
constexpr std::int64_t TREES_PER_ASSIGNMENTS_SHARE = 16;
// Where a branch leaves room and the assignment gives up, the arborescences
// over the fragments may still cut it in a few states: the linear
// programme, rounded up, passes the bound at which the assignment stays.
// Climbed directed ties gave up at thousands of states a branch near the
// root, where sixteen states under arborescences cut each (1.4 s became
// 0.02 s). Elsewhere such tries mostly give up, at some tens of
// arborescences a state: after an assignment that gave up within fewer
// than 3200 states they go on only while they have given up at most twice
// more than they cut. After one that gave up at 3200 or more, about what
// sixteen states under arborescences cost, they are always tried: a climb
// against the rule alone made its first tries give up and took 2.2 s.
// At a depth whose cuts by the assignment have taken 800 states or more on
// average, the arborescences are tried first: a climb against the rules
// above had such cuts at 3900 states each, and took 4.0 s, 2.1 s so.
constexpr std::int64_t MORE_GIVING_UP_THAN_CUTTING = 2;

// Over arborescences, a branch whose children have opened many is searched
// by fragments again once they have opened as many as for the searches
// above, and each time they have opened twice as many as at the last one,
// allowed in proportion to them: over assignments sixteen states a branch
// at first, as many as the budget counts for one (see below), and one
// under arborescences for every eight. Where tours tie, a branch near the root took tens of
// thousands of branches in the order, and a search free of the order cut
// it in some ten thousand states over assignments where it left no room,
// or in some tens under arborescences where it left room: far more than
// the searches above may take. The one that cuts such a branch soonest
// goes first, and where it leaves no room, alone. Such searches cost about
// what the branch had cost, and are made only where its bound lies within
// two units of the limit: on the paths between hubs, far below it, they
// gave up and took a seventh longer. They stop where they give up far
// more often than they cut. Climbed directed ties took 10.1 s in all with
// the allowances at a quarter and the searches at each fourfold, 3.8 s
// so, and 22 s before any was searched again; a later climb took 8.9 s
// with the first of them at twice as many, 5.9 s so.
// Where they cut, the sixteen states over assignments a branch were far
// too few: a state costs a fifth of a branch's own work, and the branches
// opened before a search is allowed enough cost many times what it does.
// Each search again over assignments that cuts doubles the states a
// branch the next may take, up to 512, and each that gives up halves
// them, down to sixteen: where they never cut, they cost what they did.
// Ten climbed directed ties took 10.5 s in all at sixteen, 3.7 s at 512
// always, and 4.2 s so.
constexpr std::int64_t FRAGMENT_SEARCH_GROWTH = 2;
constexpr std::int64_t ASSIGNMENT_STATES_PER_BRANCH_BELOW = 16;
constexpr std::int64_t MOST_ASSIGNMENT_STATES_PER_BRANCH_BELOW = 512;
constexpr std::int64_t BRANCHES_BELOW_PER_ARBORESCENCE_STATE = 8;
constexpr Cost MOST_ROOM_TO_SEARCH_AGAIN = 2;
constexpr std::int64_t ASSIGNMENT_STATES_WORTH_ARBORESCENCES = 3200;
constexpr std::int64_t ASSIGNMENT_CUT_STATES_WORTH_ARBORESCENCES_FIRST = 800;

// A search in the order that runs long spends most of its time ruling out
// the root's children one by one, at the cheapest cost or below it, where
// searches by fragments free of the order, each child alone, take far
// fewer states (none_cheaper_among_children_of_root). Once the search has
// spent 16384 branches as the budget counts them over trees, 4096 over
// arborescences (BranchAndBoundTuning), half that where the root's gap is
// wide (below), and each time it has spent twice as many, they are tried,
// allowed as much as it has spent; a child's search that gives up is taken
// up where it stopped at the next try. Over arborescences a child is
// searched over assignments (search_fragments_by_bound): single children of
// climbed directed ties took 250 to 500 thousand states over assignments,
// a third of the time the order took for them. Climbed symmetric wide gaps
// took 1.5, 0.67 and 0.45 s, now 0.39, 0.23 and 0.24 s; the slowest
// climbed directed ties 1.6 s, now 0.9 s. Climbs against this found
// directed ties whose children take the searches by fragments two to three
// times what they take the order: 0.57 s became 1.75 s. Allowed four times
// what the order itself had spent, tried as that doubled, the searches
// took those to 1.5 s, but a climb against that rule within minutes
// found ties where the order and the searches spent the budget and the
// table answered: 3.9 s and 403 MB, 1.5 s so. Allowed twice or three
// times that, 2.5 to 3.1 s on other climbed ties. Each child allowed only
// as much as the order took for each before it, a try that cleared no
// child waiting twice as long, or the child being explored raced against
// the order gave slowest inputs of 1.8 to 2.7 s. Over arborescences,
// tried from 4096 branches instead of 16384, the climbed directed ties took
// a fifth less in all once the searches by fragments needed fewer states;
// from 2048, a tenth of the blocks took five times as long, 0.1 s. Over
// trees as soon, two climbed wide gaps took three times as long.
//
// Since the states below no room are searched by matchings, a try over
// arborescences counts what the order has spent, not the tries before it
// as well: counting those, a try that gave up made the next one due at
// once, and the tries fed on themselves. A nearly symmetric wide gap
// climbed against that, which the order alone settles in 0.5 s, took
// 1.7 s. Allowed twice what the order has spent (ROOT_CHILDREN_PROOF_SHARE),
// that one takes 0.55 s, and of 40 inputs climbed against this search and
// the ones before, the slowest takes 1.1 s where it took 2.0 s, run six at
// a time; allowed once what the order has spent, 1.6 s, and four times,
// 1.2 s. Over trees the tries still count their own work: the symmetric
// wide gaps climbed against the proofs took half as long again without.
// The searches by fragments price no combs: where the root's combs close
// more than three quarters of its gap below the limit they are not tried.
// On the paths between hubs the combs close 94 to 96% of it, and the
// searches gave up there (the symmetric nine paths of seed 56 took 1.0 s,
// not 0.38 s); on the climbed wide gaps 23 to 58%.
constexpr double MOST_OF_GAP = 0.75;
// Proofs by trees (trees_bound_root_as_well) allowed 16 times as much took
// 160 drawn nearly symmetric gaps from 13.7 s to 10.7 s in all, but a climb
// against that within minutes made one whose proofs never finish: 4.8 s,
// 2.4 s with twice.
constexpr std::int64_t ROOT_CHILDREN_PROOF_SHARE = 2;
// Trees take those proofs where their bound at the root is a unit short
// of the arborescences' or better, or, where most pairs have one weight
// both ways and the assignments close cycles of two on them, where their
// gap below the limit is at most this many quarters of the arborescences'.
// A climb against the unit's rule left the arborescences' gap at 86
// against the trees' 98 (28 pairs of 276 directed), and took 2.2 to 3.0 s;
// with trees, 1.1 s. The nearly symmetric gaps leave the two gaps alike,
// within a fiftieth, and directed ties the trees' four to six times as
// wide. The directed paths between hubs, directed in every pair, leave it
// 1.2 to 1.5 times as wide, and gain nothing by trees.
constexpr Cost MOST_TREE_GAP_QUARTERS = 5;
// Over arborescences, where the root's bound, combs and all, stays more
// than two units and more than a sixteenth of the assignment's gap below
// the limit, the order seldom finishes soon after its first few thousand
// branches, and the children's proofs are first tried at half the
// branches: as soon as the order starts. On the nearly symmetric gaps
// (gaps of 41 to 97 below limits of 506 to 729) the slowest two took 0.37
// and 0.41 s instead of 0.72 and 0.67 s, and the directed paths between
// hubs (some 600 below limits of some 700) a sixth less. The directed ties
// leave two units, and cities in blocks a hundredth of their limit, where
// the order finishes soon: tried as early, their proofs gave up, and the
// blocks took twice to four times as long.
constexpr Cost WIDE_GAP_PARTS = 16;

using Crossings = std::array<std::int32_t, MOST_COMBS>;

// What the searches over assignments spent at one depth, and what they may
// take there at most.
struct FragmentsAtDepth {
    std::int64_t cap = FRAGMENT_SEARCH_BRANCHES;
    std::int64_t states_cutting = 0;
    std::int64_t states_giving_up = 0;
    std::int64_t cuts = 0;
};

// Paths from node 0 that end at the same node and cover the same set: the
// one met first, if it costs no more, has every completion of a later one
// at no greater cost and earlier in the search order, so the later one can
// go. Steps forbidden into node 0 do not change that: they only grow as
// the second node does, so every completion allowed to the later path is
// allowed to the earlier one. Nor do steps dropped below a branch: none is
// taken by a cycle below the limit, which only falls. Entries are only ever
// paths met before, so losing one to a collision loses a cut and never an
// answer.
class DominanceTable {
public:
    explicit DominanceTable(std::int32_t node_count)
        : entries_(std::size_t{1} << table_bits(node_count)), shift_(32 - table_bits(node_count)) {}

    // A new era: every entry of an earlier one counts as empty.
    void clear() {
        if (++era_ < ERAS) return;
        std::fill(entries_.begin(), entries_.end(), Entry{});
        era_ = 1;
    }

    // The entries a later `dominated` reads are fetched meanwhile: each is a
    // miss in a table of megabytes, met at every branch.
    void prefetch(NodeSet covered, std::int32_t last) const {
        __builtin_prefetch(&entries_[bucket_of(hash_of(covered, last))]);
    }

    // Whether a path met before dominates this one; records this one if not.
    bool dominated(NodeSet covered, std::int32_t last, Cost cost) {
        const std::uint32_t hash = hash_of(covered, last);
        const std::size_t bucket = bucket_of(hash);
        const NodeSet key = covered | era_ << ERA_SHIFT;
        for (std::size_t way = 0; way < WAYS; ++way) {
            Entry& entry = entries_[bucket + way];
            if (entry.covered != key || entry.last != last) continue;
            if (entry.cost <= cost) return true;
            entry.cost = cost;
            return false;
        }
        entries_[bucket + (hash & (WAYS - 1))] = {key, last, cost};
        return false;
    }

private:
    static constexpr std::size_t WAYS = 4;

    static std::uint32_t hash_of(NodeSet covered, std::int32_t last) {
        return (covered * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(last) * 0x85EBCA77u);
    }
    std::size_t bucket_of(std::uint32_t hash) const { return (hash >> shift_) & ~std::size_t{WAYS - 1}; }
    // A set of the 24 nodes after node 0 leaves the top 8 bits of its key
    // for the era, from 1: an entry never written has era 0.
    static constexpr std::int32_t ERA_SHIFT = MAX_CITIES - 1;
    static constexpr NodeSet ERAS = NodeSet{1} << (32 - ERA_SHIFT);

    // Some 16 bytes an entry: at most 4 MB, far less for few nodes.
    static std::int32_t table_bits(std::int32_t node_count) { return node_count < 14 ? node_count + 4 : 18; }

    struct Entry {
        NodeSet covered = 0;  // with the era in its top bits
        std::int32_t last = 0;
        Cost cost = 0;
    };
    std::vector<Entry> entries_;
    std::int32_t shift_ = 0;
    NodeSet era_ = 1;
};

NodeSet bit_of(std::int32_t node) { return NodeSet{1} << (node - 1); }

// The pairs of nodes from `first` on whose weights differ by direction.
// Reduced steps are not symmetric where the weights are: the weights
// themselves are compared.
std::int32_t directed_pairs_from(const SearchInstance& instance, std::int32_t first) {
    std::int32_t directed = 0;
    for (std::int32_t a = first; a < instance.node_count; ++a) {
        for (std::int32_t b = a + 1; b < instance.node_count; ++b) {
            directed += step_weight(instance, a, b) != step_weight(instance, b, a) ? 1 : 0;
        }
    }
    return directed;
}

bool symmetric_from(const SearchInstance& instance, std::int32_t first) {
    return directed_pairs_from(instance, first) == 0;
}

// Whether at most half the pairs of nodes other than 0 differ by direction.
bool mostly_symmetric(const SearchInstance& instance) {
    const std::int32_t others = instance.node_count - 1;
    return 4 * directed_pairs_from(instance, 1) <= others * (others - 1);
}

using ProofsByTrees = BranchAndBoundTuning::ProofsByTrees;

// The tree is as strong where steps between the nodes are symmetric, and
// much cheaper. Node 0's steps need not be: the tree takes each of them in
// its own direction.
Relaxation relaxation_for(const SearchInstance& instance, const BranchAndBoundTuning& tuning) {
    return tuning.over_trees || symmetric_from(instance, 1) ? Relaxation::spanning_tree : Relaxation::arborescence;
}

class BranchAndBound {
public:
    BranchAndBound(const SearchTask& task, std::int64_t budget, const PastBudget& past_budget,
                   const BranchAndBoundTuning& tuning)
        : tuning_(tuning),
          instance_(task.instance),
          relaxation_(relaxation_for(task.instance, tuning)),
          one_direction_(symmetric_from(task.instance, 0)),
          directed_steps_(!symmetric_from(task.instance, 1)),
          root_steps_(relaxation_ == Relaxation::arborescence ? ROOT_ARBORESCENCE_STEPS : ROOT_TREE_STEPS),
          coarse_root_steps_(relaxation_ == Relaxation::arborescence ? COARSE_ROOT_ARBORESCENCE_STEPS
                                                                      : COARSE_ROOT_TREE_STEPS),
          child_steps_(relaxation_ == Relaxation::arborescence ? CHILD_ARBORESCENCE_STEPS : CHILD_TREE_STEPS),
          step_(instance_.step),
          node_count_(task.instance.node_count),
          best_(task.limit),
          budget_(budget),
          past_budget_(past_budget),
          task_steps_(task.instance.step) {}

    SearchResult run() {
        settle_root();
        return search();
    }

    // The root's bounds, combs and dropped steps: the start of the search.
    void settle_root() {
        const NodeOrder order = natural_order(node_count_);
        const Assignment root = least_assignment(step_, rows_at(order, 0), columns_at(order, 0));
        least_cost_ = root.cost;
        finished_ = root.cost >= best_;
        // With asymmetric steps the assignment bound is often close enough,
        // and settles the problem before the arborescences would pay off. A
        // search that starts again with more combs has been past that.
        start_.order = order;
        start_.assignment = root;
        if (!finished_ && relaxation_ == Relaxation::arborescence && !tuning_.more_combs) {
            finished_ = first_pass(start_, std::min(budget_ / 4, QUICK_BRANCHES));
        }
        if (finished_) return;
        use_path_bound_ = true;
        Multipliers multipliers{};
        // The limit lies, as a rule, one above a cycle already known (the
        // heuristic's): no bound passes that cycle's cost, and steps that
        // aim past it are wasted. Where no cycle costs limit - 1, the root
        // stops a unit short and its branches are cut instead.
        if (node_count_ - 1 >= FEWEST_NODES_FOR_PATH_BOUND) {
            least_cost_ = std::max(least_cost_, settle_path_bound(relaxation_, instance_, path_after(order, 0, {}),
                                                                  multipliers, best_, coarse_root_steps_, root_steps_,
                                                                  best_ - 1));
            finished_ = least_cost_ >= best_;
        }
        if (!finished_ && node_count_ >= FEWEST_NODES_FOR_COMBS) finished_ = price_combs_at_root(order, multipliers);
        if (!finished_ && node_count_ >= FEWEST_NODES_FOR_COMBS && tuning_.more_combs) {
            finished_ = price_more_combs_at_root(order, multipliers);
        }
        start_.multipliers = multipliers;
        root_bound_with_combs_ = least_cost_;
        if (relaxation_ == Relaxation::arborescence && gap_is_wide(root.cost)) next_root_proof_at_ /= 2;
        if (finished_) return;
        const NodePairs dropped =
            steps_no_path_below(relaxation_, instance_, path_after(order, 0, {}), multipliers, best_);
        if (dropped != NodePairs{}) {
            drop(dropped);
            start_.assignment = least_assignment(step_, rows_at(order, 0), columns_at(order, 0));
            least_cost_ = std::max(least_cost_, start_.assignment.cost);
            finished_ = start_.assignment.cost >= best_;
        }
    }

    // The search from the settled root.
    SearchResult search() {
        if (!finished_) {
            // Where the best cycle known lies well above the bound, one led
            // by the bounds is often much cheaper, and it cuts far more.
            guided_ = true;
            first_pass(start_, std::min(budget_ / 4, GUIDED_BRANCHES));
            guided_ = false;
            may_go_past_budget_ = static_cast<bool>(past_budget_);
            finished_ = explore(start_) || proven_;
        }
        SearchResult result;
        result.branches = opened_;
        if (!finished_) {
            result.outcome = SearchOutcome::gave_up;
            result.cost = found_ ? best_ + 1 : best_;
        } else if (found_) {
            result.outcome = SearchOutcome::found;
            result.cost = best_;
            result.order = best_order_;
        } else {
            result.outcome = SearchOutcome::none_below_limit;
        }
        return result;
    }

    // Whether more combs raised the root's bound.
    bool more_combs_raised_bound() const { return more_combs_raised_bound_; }

    // Whether looking for more combs at the root could raise its bound: it
    // leaves room below the best cycle known. Over trees, only where the
    // first combs paid: where none did, more seldom pay for what they cost.
    // Not where the proofs from the root's children go by trees: starting
    // again throws away what they have done, and the searches by fragments
    // price no combs. Two nearly symmetric wide gaps climbed against
    // earlier searches took 0.81 and 1.3 s with more combs, 0.34 and 0.51 s
    // without; a drawn one 1.05 s, 0.79 s without.
    bool more_combs_may_help() const {
        return least_cost_ + 1 < best_ && !proofs_by_trees_ &&
               (relaxation_ == Relaxation::arborescence || combs_.count > 0);
    }

private:
    DominanceTable& dominance() {
        if (!dominance_) dominance_.emplace(node_count_);
        return *dominance_;
    }

    // More combs, where those priced leave a gap that took the search long:
    // each only raises the bound. Returns whether the root is cut.
    bool price_more_combs_at_root(const NodeOrder& order, Multipliers& multipliers) {
        const Cost before = path_bound(relaxation_, instance_, path_after(order, 0, {}), multipliers);
        const Cost bound = price_more_combs(relaxation_, instance_, path_after(order, 0, {}), multipliers, before, best_,
                                            best_ - 1, combs_);
        least_cost_ = std::max(least_cost_, bound);
        more_combs_raised_bound_ = bound > before;
        keep_priced_combs(multipliers);
        return bound >= best_;
    }

    // Combs priced at nothing leave the bound where it is and cost every
    // branch its time: they go, the others' multipliers moved to their
    // new slots.
    void keep_priced_combs(Multipliers& multipliers) {
        CombSet priced;
        Multipliers kept = multipliers;
        for (std::int32_t j = FIRST_COMB_SLOT; j < SLOT_COUNT; ++j) kept[j] = 0;
        for (std::int32_t j = 0; j < combs_.count; ++j) {
            const Cost price = multipliers[FIRST_COMB_SLOT + j];
            if (price > 0 && priced.add(combs_.comb[j], node_count_)) kept[FIRST_COMB_SLOT + priced.count - 1] = price;
        }
        combs_ = priced;
        multipliers = kept;
    }

    // Combs the root's trees leave short raise every bound after it: each
    // partial tour prices them on, from its parent's multipliers. Kept only
    // where they raise the root's bound, over arborescences by half its gap
    // at least. Returns whether the root is cut.
    bool price_combs_at_root(const NodeOrder& order, Multipliers& multipliers) {
        const Cost plain = path_bound(relaxation_, instance_, path_after(order, 0, {}), multipliers);
        // Over arborescences a comb makes every branch dearer, and combs that
        // leave half the gap open do not pay for it.
        const Cost gain_needed = relaxation_ == Relaxation::arborescence ? (best_ - plain + 1) / 2 : 1;
        Multipliers priced = multipliers;
        CombSet found;
        const Cost with_combs = price_combs(relaxation_, instance_, path_after(order, 0, {}), priced, best_, best_ - 1,
                                            plain + gain_needed, found);
        if (found.count == 0 || with_combs - plain < gain_needed) return false;
        combs_ = found;
        multipliers = priced;
        least_cost_ = std::max(least_cost_, with_combs);
        combs_close_most_of_gap_ = with_combs - plain > MOST_OF_GAP * (best_ - plain);
        return with_combs >= best_;
    }

    // Steps no cycle below the limit can take (steps_no_path_below) count
    // as NO_STEP from here on: every bound after sees them gone, and the
    // assignment must be taken afresh.
    void drop(const NodePairs& dropped) {
        for (std::int32_t a = 0; a < node_count_; ++a) {
            for (std::int32_t b = 0; b < node_count_; ++b) {
                if ((dropped[a] >> b & 1) != 0) instance_.step[a][b] = NO_STEP;
            }
        }
    }

    // At depth `placed`, positions 0 .. placed are fixed: order[placed] is to
    // leave next, as is every node after it.
    Nodes rows_at(const NodeOrder& order, std::int32_t placed) const {
        Nodes rows;
        for (std::int32_t position = placed; position < node_count_; ++position) rows.node[rows.count++] = order[position];
        return rows;
    }

    Nodes columns_at(const NodeOrder& order, std::int32_t placed) const {
        Nodes columns;
        for (std::int32_t position = placed + 1; position < node_count_; ++position) {
            columns.node[columns.count++] = order[position];
        }
        columns.node[columns.count++] = 0;
        return columns;
    }

    // `crossed`: how often the steps fixed so far cross each comb.
    OpenPath path_after(const NodeOrder& order, std::int32_t placed, const Crossings& crossed) const {
        OpenPath path;
        if (combs_.count > 0) {
            path.combs = &combs_;
            path.fixed_crossings = crossed;
        }
        path.start = order[placed];
        for (std::int32_t position = placed + 1; position < node_count_; ++position) {
            path.through[path.through_count++] = order[position];
        }
        return path;
    }

    // A branch opened: the path from node 0 to order[placed], its cost,
    // its crossings of the combs, its assignment and multipliers, and the
    // bound that let it stay.
    struct Branch {
        NodeOrder order{};
        std::int32_t placed = 0;
        NodeSet covered = 0;
        Cost path_cost = 0;
        Crossings crossed{};
        Assignment assignment{};
        Multipliers multipliers{};
        Cost bound = 0;
        // Where known, a bound on the rest from order[placed] on for each
        // node it may go to next.
        bool first_steps_known = false;
        FirstStepBounds first_steps{};
        // In the arrangement of nodes entered at one weight: the one that
        // ends their run, once it has begun, and the highest that heads a
        // piece before it, 0 for none.
        std::int32_t run_end = NO_NODE;
        std::int32_t last_head = 0;
        // Whether each child is searched by fragments before it is explored.
        bool joining = false;
    };

    enum class Opening { cut, opened, budget_spent };

    // Which nodes an arrangement frees (see ARRANGED_SEARCH_BRANCHES).
    // Twins: nodes of the same weights to and from every other node, and
    // to and from each other, go in the order of their numbers.
    enum class Arrangement { none, leaving, entering, twins };

    // The child of `parent` that places order[pick] next, unless a test
    // cuts it or the budget is spent.
    Opening open_child(const Branch& parent, std::int32_t pick, Branch& child) {
        const NodeOrder& order = parent.order;
        const std::int32_t placed = parent.placed;
        const Assignment& assignment = parent.assignment;
        const std::int32_t cur = order[placed];
        const std::int32_t next = order[pick];
        const bool forbidding = placed == 0 && one_direction_ && !guided_;
        if (forbidding) forbid_returns_below(next);
        if (placed == 0 && !guided_) root_child_ = next;
        if (placed == 0 && child_of_root_clear(next)) return Opening::cut;
        const Cost step = step_[cur][next];
        const Cost reduced = step - assignment.row_potential[cur] - assignment.column_potential[next];
        if (parent.path_cost + assignment.cost + reduced >= best_) return Opening::cut;
        child.covered = parent.covered | bit_of(next);
        child.path_cost = parent.path_cost + step;
        child.run_end = parent.run_end;
        child.last_head = parent.last_head;
        if (arrangement_ == Arrangement::entering && placed > arranged_from_ && (free_ & bit_of(cur)) != 0 &&
            (free_ & bit_of(next)) == 0) {
            child.last_head = std::max(child.last_head, cur);
        }
        if (arrangement_ != Arrangement::none) {
            // A free node goes to a free node only in their run, where what
            // follows is fixed; elsewhere a path's completions in the
            // arrangement are fixed by its set and end.
            const bool in_run = (free_ & bit_of(cur)) != 0 && (free_ & bit_of(next)) != 0;
            // Entering, the completions also depend on the last piece's head.
            const std::int32_t end = arrangement_ == Arrangement::entering ? next | child.last_head << 8 : next;
            if (!in_run && arranged_dominance_->dominated(child.covered, end, child.path_cost)) return Opening::cut;
        } else if (placed > 0 && dominance().dominated(child.covered, next, child.path_cost)) {
            return Opening::cut;
        }

        if (--budget_ < 0) {
            const std::int64_t more = may_go_past_budget_ ? past_budget_(found_ ? best_ + 1 : best_) : 0;
            if (more <= 0) return Opening::budget_spent;
            budget_ = more - 1;
            // A proof that waited for the budget.
            if (none_cheaper_from_root()) {
                proven_ = true;
                return Opening::budget_spent;
            }
        }
        ++opened_;
        const std::int64_t spent = root_children_proof_spent();
        // Where trees bound the root as well, the proofs from the root's
        // children go by them too (trees_bound_root_as_well).
        if (spent >= next_root_proof_at_ && may_weigh_trees()) {
            const bool as_strong = trees_bound_root_as_well();
            proofs_by_trees_ = as_strong || tuning_.proofs_by_trees == ProofsByTrees::wherever_weighed;
        }
        // Each try is allowed a share of what the search has spent
        // (root_children_proof_spent), and at most half of what is left of
        // the budget, so that the order goes on before the table takes
        // over; the next waits until that has doubled, and one the budget
        // cannot hold yet waits for it to grow.
        if (spent >= next_root_proof_at_ && budget_ >= work() && worth_proving_from_root_children()) {
            next_root_proof_at_ = 2 * spent;
            const std::int64_t before = work();
            const std::int64_t share = relaxation_ == Relaxation::arborescence ? ROOT_CHILDREN_PROOF_SHARE : 1;
            const bool none_cheaper = none_cheaper_among_children_of_root(std::min(share * spent, budget_ / 2));
            root_children_proof_work_ += work() - before;
            if (none_cheaper) {
                proven_ = true;
                return Opening::budget_spent;
            }
            // The search in the order leaves the child it explores, or opens.
            if (child_of_root_clear(root_child_)) {
                if (placed == 0) return Opening::cut;
                leaving_child_of_root_ = true;
                return Opening::budget_spent;
            }
        }
        child.order = order;
        child.placed = placed + 1;
        place_next(child.order, placed + 1, pick);
        child.assignment = assignment;
        if (forbidding) {
            // The root's assignment may use a step forbidden since, so
            // it need not be the cheapest that the repair starts from
            // (its potentials still bound the steps, which only rose).
            child.assignment = least_assignment(step_, rows_at(child.order, 1), columns_at(child.order, 1));
        } else if (assignment.column_of_row[cur] == next) {
            child.assignment.cost = assignment.cost - step;
        } else {
            // Row cur and column next leave; their partners are matched anew.
            // Every assigned step's reduced cost is 0, so the assignment
            // costs its potentials' sum: less cur's and next's, and more by
            // the length of the way that matches them, which is given up
            // once it would cut the child.
            const std::int32_t orphan_row = assignment.row_of_column[next];
            child.assignment.row_of_column[assignment.column_of_row[cur]] = NO_NODE;
            const Cost without = assignment.cost - assignment.row_potential[cur] - assignment.column_potential[next];
            const Cost room = best_ - child.path_cost - without;
            const Cost rise =
                assign_row_within(step_, child.assignment, orphan_row, columns_at(child.order, placed + 1), room);
            if (rise >= room) return Opening::cut;
            child.assignment.cost = without + rise;
        }
        child.bound = child.path_cost + child.assignment.cost;
        child.first_steps_known = false;
        if (child.bound >= best_) return Opening::cut;
        // The parent's relaxation, its first step forced here, may cut it
        // before its own is prepared. Here, where its own first tree would
        // cut it, and counted as opened as that child was: tested before
        // the budget and the count, it moved when the search bounds again
        // and by fragments, and the climbed gaps took up to half as long again.
        if (parent.first_steps_known && parent.path_cost + parent.first_steps[next] >= best_) return Opening::cut;
        child.multipliers = parent.multipliers;
        child.crossed = parent.crossed;
        for (std::int32_t j = 0; j < combs_.count; ++j) child.crossed[j] += combs_.crossing[j][cur][next];
        // Inside a run of nodes entered at one weight every step is forced
        // and costs the same: the bound waits for the run's end.
        const bool inside_run = parent.run_end != NO_NODE && cur != parent.run_end && (free_ & bit_of(cur)) != 0 &&
                                next != parent.run_end;
        if (use_path_bound_ && node_count_ - placed - 2 >= FEWEST_NODES_FOR_PATH_BOUND && !inside_run) {
            const Cost rest_bound = raise_path_bound_by_first_steps(
                relaxation_, instance_, path_after(child.order, placed + 1, child.crossed), child.multipliers,
                best_ - child.path_cost, child_steps_, child.first_steps);
            child.bound = std::max(child.bound, child.path_cost + rest_bound);
            if (child.bound >= best_) return Opening::cut;
            child.first_steps_known = true;
        }
        return Opening::opened;
    }

    // Returns false once the budget is spent. In the search order, or, when
    // guided, each branch's children by their bounds, lowest first.
    bool explore(const Branch& branch) {
        const std::int32_t cur = branch.order[branch.placed];
        if (branch.placed == node_count_ - 2) {
            const std::int32_t last = branch.order[node_count_ - 1];
            const Cost cost = branch.path_cost + step_[cur][last] + step_[last][0];
            if (cost < best_ && arrangement_ != Arrangement::none) {
                cheaper_found_ = true;
                return false;
            }
            if (cost < best_) {
                adopt(branch.order, cost);
                // Nothing costs less. In the search order this is the first
                // of the cheapest; led by the bounds, it is the cost that the
                // search in its own order has only to meet.
                if (cost <= least_cost_) {
                    proven_ = !guided_;
                    return false;
                }
                if (none_cheaper_from_root()) {
                    proven_ = true;
                    return false;
                }
            }
            return true;
        }
        if (guided_) return explore_guided(branch);
        // The root dropped its own before the search.
        if (use_path_bound_ && branch.placed >= 1 && branch.placed <= DROPPING_DEPTH &&
            node_count_ - branch.placed - 2 >= FEWEST_NODES_FOR_PATH_BOUND) {
            return explore_dropping(branch);
        }
        return explore_children(branch);
    }

    bool explore_children(const Branch& branch) {
        const std::int64_t opened_before = opened_;
        std::int64_t next_search_again_at = tuning_.branches_before_bounding_again;
        bool may_bound_again = worth_bounding_again(branch);
        bool may_arrange = worth_arranging(branch);
        // Over trees, a branch searched with a few states before it was
        // explored is not searched again: the climbed wide gaps took three
        // times as long so.
        bool may_join = (relaxation_ == Relaxation::arborescence || !branch.joining) && worth_joining(branch);
        bool joining = branch.joining;
        const NodeSet allowed = arranged_children(branch);
        Branch bounded_again;
        const Branch* parent = &branch;
        Branch child;
        if (arrangement_ == Arrangement::none && branch.placed > 0) {
            for (std::int32_t pick = branch.placed + 1; pick < node_count_; ++pick) {
                dominance().prefetch(branch.covered | bit_of(branch.order[pick]), branch.order[pick]);
            }
        }
        for (std::int32_t pick = branch.placed + 1; pick < node_count_; ++pick) {
            if ((allowed & bit_of(branch.order[pick])) == 0) continue;
            const Opening opening = open_child(*parent, pick, child);
            if (opening == Opening::budget_spent) return false;
            if (opening == Opening::opened && joining) {
                child.joining = worth_joining(child);
                if (child.joining && worth_joining_now(child)) {
                    if (!cheaper_by_fragments(child, false)) continue;
                    // Where its bound leaves no room, searches that gave up
                    // on it mostly give up on its children too.
                    if (fragments_gave_up_ && leaves_no_room(child)) child.joining = false;
                }
            }
            if (opening == Opening::opened) {
                // A run of nodes entered at one weight begins: each node
                // that may end it is tried.
                const NodeSet run_ends = run_ends_after(branch, branch.order[pick]);
                if (run_ends == 0 && !explore(child) && !left_child_of_root(branch)) return false;
                for (std::int32_t end = 1; end < node_count_; ++end) {
                    if ((run_ends & bit_of(end)) == 0) continue;
                    child.run_end = end;
                    if (!explore(child)) {
                        if (left_child_of_root(branch)) break;
                        return false;
                    }
                }
            }
            if (opened_ - opened_before <= tuning_.branches_before_bounding_again) continue;
            if (may_bound_again) {
                may_bound_again = false;
                bounded_again = branch;
                parent = &bounded_again;
                if (bound_again(bounded_again)) return true;
            }
            if (may_arrange) {
                may_arrange = false;
                if (!cheaper_in_arrangement(*parent)) return true;
            }
            if (may_join) {
                may_join = false;
                if (!cheaper_by_fragments(*parent, true)) return true;
                joining = true;
            }
            if (opened_ - opened_before > next_search_again_at) {
                const std::int64_t opened_below = opened_ - opened_before;
                next_search_again_at = FRAGMENT_SEARCH_GROWTH * opened_below;
                if (worth_searching_again(branch) && !cheaper_by_fragments_in_proportion(*parent, opened_below)) {
                    return true;
                }
            }
        }
        return true;
    }

    // Whether the search has left the child of the root it explored, which
    // holds no cycle below the limit, and goes on from the root.
    bool left_child_of_root(const Branch& branch) {
        if (branch.placed > 0 || !leaving_child_of_root_) return false;
        leaving_child_of_root_ = false;
        return true;
    }

    // Once, in the order, where the first proof from the root's children
    // is due over arborescences.
    bool may_weigh_trees() {
        if (tuning_.proofs_by_trees == ProofsByTrees::never || relaxation_ != Relaxation::arborescence ||
            trees_weighed_ || guided_ || arrangement_ != Arrangement::none || !use_path_bound_ || budget_ < work()) {
            return false;
        }
        trees_weighed_ = true;
        return true;
    }

    // Weights symmetric in all but a few pairs are searched as directed,
    // yet a tree over each pair's cheaper step may bound the root as well
    // as the arborescences. Its searches by fragments then settle children
    // of the root that those over assignments, which close cycles of two on
    // such steps, cannot: symmetric wide gaps with a few pairs made directed
    // took 0.6 to 2.8 s so, 0.2 to 0.5 s with trees. The search in the order
    // stays over arborescences, which fix the direction the tree leaves
    // open: searched over trees from the root, those gaps opened some
    // 200,000 branches where the arborescences open a few thousand, and one
    // climbed against that took 2.4 s, 0.3 s so. The trees are weighed only
    // once the search has run as long as its first proof from the root's
    // children waits, and take part only about as strong as the
    // arborescences at the root, over the same combs: a unit short (climbs
    // left two gaps' trees just that short), or their gap below the limit
    // a little wider (MOST_TREE_GAP_QUARTERS). Leaves the trees' own
    // multipliers at the root, where the proofs' subgradient steps start.
    bool trees_bound_root_as_well() {
        SearchInstance root = instance_;
        root.step = task_steps_;
        root_tree_multipliers_ = {};
        const Cost tree_bound = settle_path_bound(Relaxation::spanning_tree, root, path_after(start_.order, 0, {}),
                                                  root_tree_multipliers_, best_, COARSE_ROOT_TREE_STEPS,
                                                  ROOT_TREE_STEPS, best_ - 1);
        const Cost tree_gap = best_ - tree_bound;
        const Cost arborescence_gap = best_ - root_bound_with_combs_;
        return tree_bound + 1 >= root_bound_with_combs_ ||
               (mostly_symmetric(root) && 4 * tree_gap <= MOST_TREE_GAP_QUARTERS * arborescence_gap);
    }

    // Whether the root's bound leaves a wide gap below the limit, by more
    // than the assignment's bound `assigned` left (WIDE_GAP_PARTS).
    bool gap_is_wide(Cost assigned) const {
        const Cost gap = best_ - root_bound_with_combs_;
        return gap > MOST_ROOM_TO_SEARCH_AGAIN && gap * WIDE_GAP_PARTS > best_ - assigned;
    }

    // Outside the first pass and an arrangement, once the path bound is
    // taken and the order has reached a child of the root. The searches by
    // fragments price no combs: where the root's combs close most of its
    // gap, they bound far below the order.
    bool worth_proving_from_root_children() const {
        return !guided_ && arrangement_ == Arrangement::none && use_path_bound_ && root_child_ != 0 &&
               !combs_close_most_of_gap_;
    }

    // Where the path bound is taken: a first pass without it, which most
    // often stops short, would throw its cuts away. Outside an arrangement,
    // whose cuts the fragment search does not know, and while it cuts often
    // enough.
    bool worth_joining(const Branch& branch) const {
        return arrangement_ == Arrangement::none && worth_searching(branch, cut_when_joined_, left_open_when_joined_);
    }

    // Over trees a child is tried only where its bound leaves no room: a
    // cheaper cycle there costs just its bound, and takes only steps that
    // the tree prices at nothing. Elsewhere the states a search needs cost
    // more than the branches it cuts.
    bool worth_joining_now(const Branch& child) const {
        return relaxation_ != Relaxation::spanning_tree || leaves_no_room(child);
    }

    bool leaves_no_room(const Branch& branch) const { return branch.bound + 1 >= best_; }

    enum class FragmentBound { assignments, arborescences, trees };

    // A cycle met in the search order one above the root's bound is the
    // answer unless one after it costs less, and where tours tie at the
    // bound the search in the order may take most of its time to show that
    // none does, branch by branch. Searches over fragments from the root,
    // free of the order, under the assignment's bound and then the
    // arborescences', each allowed more, show it in some thousands of
    // states: ten climbed inputs of directed ties took 3.0 s in all, 1.8 s
    // so, and the slowest of a climb against the rest 5.4 s, 1.4 s so.
    // Where they give up, the first two cost some 0.01 s, all three 0.15 s.
    // Over 21 climbed inputs the first under arborescences cut in 7 and 26
    // states, or gave up at 410; a second, of 1638, cut none and cost
    // 0.12 s where every try gave up.
    struct RootProofTry {
        FragmentBound bound;
        // States in all, as a multiple of the first's, or its fraction.
        std::int64_t times;
        std::int64_t per;
    };
    static constexpr std::array<RootProofTry, 3> ROOT_PROOF_TRIES{{{FragmentBound::assignments, 1, 1},
                                                                   {FragmentBound::arborescences, 1, 512},
                                                                   {FragmentBound::assignments, 16, 1}}};

    // The search over fragments under `bound`, below the best cost found or
    // `limit`, in at most `states` states and what is left of the budget,
    // which it is charged; over assignments or trees, taken up from `place`
    // and looking for what is `sought`; over assignments, sharing
    // `exhausted`.
    CompletionResult search_fragments(const Branch& branch, FragmentBound bound, std::int64_t states) {
        return search_fragments(branch, bound, states, best_);
    }

    CompletionResult search_fragments(const Branch& branch, FragmentBound bound, std::int64_t states, Cost limit,
                                      SearchPlace* place = nullptr, ExhaustedFragments* exhausted = nullptr,
                                      Wanted sought = Wanted::any) {
        const std::int64_t per_branch = bound == FragmentBound::assignments ? FRAGMENT_STATES_PER_BRANCH : 1;
        // The budget may be all of INT64_MAX: it is not multiplied.
        const std::int64_t allowance =
            budget_ >= states / per_branch ? states : std::max<std::int64_t>(budget_, 0) * per_branch;
        CompletionResult result;
        switch (bound) {
            case FragmentBound::assignments:
                // Checked by arborescences only in the proofs from the root's
                // children, the searches taken up where they stopped, which
                // alone run long enough to pay for it.
                result = cheaper_completion(
                    step_, node_count_, branch.order, branch.placed, limit, allowance, place, exhausted, sought,
                    place != nullptr && relaxation_ == Relaxation::arborescence ? &depth_checks_ : nullptr,
                    &branch.multipliers);
                break;
            case FragmentBound::arborescences:
                result = cheaper_completion_by_arborescences(instance_, branch.order, branch.placed, limit,
                                                             branch.multipliers, allowance);
                break;
            case FragmentBound::trees:
                result = cheaper_completion_by_trees(instance_, branch.order, branch.placed, limit,
                                                     branch.multipliers, allowance, place, sought);
                break;
        }
        // Counted in whole branches, the remainders carried over.
        const std::int64_t branches_before = fragment_states_ / FRAGMENT_STATES_PER_BRANCH;
        fragment_states_ += result.branches * (FRAGMENT_STATES_PER_BRANCH / per_branch);
        budget_ -= fragment_states_ / FRAGMENT_STATES_PER_BRANCH - branches_before;
        return result;
    }

    // Whether the fragment search leaves the branch open (left_open_by).
    // `after_many`: the branch whose children opened many, not a child tried
    // before it is explored.
    bool cheaper_by_fragments(const Branch& branch, bool after_many) {
        CompletionResult result;
        if (relaxation_ == Relaxation::spanning_tree && branch.placed > 0) {
            result = search_fragments(branch, FragmentBound::trees,
                                      after_many ? TREE_FRAGMENT_STATES_AFTER_MANY : HELD_KARP_FRAGMENT_STATES);
        } else if (relaxation_ == Relaxation::arborescence && leaves_no_room(branch)) {
            // The assignment's states cost a hundredth of the arborescences'
            // and settle many such branches in a few: tried first. After
            // many, the search again that follows takes over.
            result = search_fragments(branch, FragmentBound::assignments, FIRST_FRAGMENT_SEARCH_BRANCHES);
            if (result.outcome == CompletionOutcome::gave_up && !after_many) {
                result = search_fragments(branch, FragmentBound::arborescences, HELD_KARP_FRAGMENT_STATES);
            }
        } else {
            FragmentsAtDepth& at_depth = fragments_at_depth_[branch.placed];
            const bool arborescences_first =
                relaxation_ == Relaxation::arborescence && at_depth.cuts > 0 &&
                at_depth.states_cutting >= ASSIGNMENT_CUT_STATES_WORTH_ARBORESCENCES_FIRST * at_depth.cuts;
            if (arborescences_first) {
                result = search_fragments(branch, FragmentBound::arborescences, HELD_KARP_FRAGMENT_STATES);
            }
            std::int64_t allowed = 0;
            if (!arborescences_first || result.outcome == CompletionOutcome::gave_up) {
                allowed = std::min(fragment_allowance_, at_depth.cap);
                result = search_fragments(branch, FragmentBound::assignments, allowed);
                if (relaxation_ == Relaxation::arborescence) note_assignments(at_depth, allowed, result);
            }
            if (!arborescences_first && relaxation_ == Relaxation::arborescence &&
                result.outcome == CompletionOutcome::gave_up &&
                (allowed >= ASSIGNMENT_STATES_WORTH_ARBORESCENCES ||
                 left_open_with_room_ <= cut_with_room_ + MORE_GIVING_UP_THAN_CUTTING)) {
                result = search_fragments(branch, FragmentBound::arborescences, HELD_KARP_FRAGMENT_STATES);
                if (result.outcome == CompletionOutcome::none_below_limit) ++cut_with_room_;
                if (result.outcome == CompletionOutcome::gave_up) ++left_open_with_room_;
            }
        }
        fragments_gave_up_ = result.outcome == CompletionOutcome::gave_up;
        return left_open_by(result, cut_when_joined_, left_open_when_joined_);
    }

    // Whether a search over fragments left the branch open, counted into
    // `cut` or `left_open`. A cycle it finds lies below the branch, where
    // the search in the order meets it: the limit can fall to one above it.
    bool left_open_by(const CompletionResult& result, std::int64_t& cut, std::int64_t& left_open) {
        switch (result.outcome) {
            case CompletionOutcome::none_below_limit:
                ++cut;
                return false;
            case CompletionOutcome::found:
                if (result.cost + 1 < best_) lower_limit_to(result.cost);
                return true;
            case CompletionOutcome::gave_up:
                ++left_open;
                return true;
        }
        return true;
    }

    // Over arborescences, outside an arrangement, near the limit, while such
    // searches cut often enough.
    bool worth_searching_again(const Branch& branch) const {
        return relaxation_ == Relaxation::arborescence && arrangement_ == Arrangement::none &&
               branch.bound + MOST_ROOM_TO_SEARCH_AGAIN >= best_ &&
               worth_searching(branch, cut_when_searched_again_, left_open_when_searched_again_);
    }

    // Whether the searches over fragments allowed in proportion to the
    // branches `opened_below` the branch leave it open (see
    // FRAGMENT_SEARCH_GROWTH).
    bool cheaper_by_fragments_in_proportion(const Branch& branch, std::int64_t opened_below) {
        const auto search_under = [&](FragmentBound bound) {
            return search_fragments(branch, bound,
                                    bound == FragmentBound::assignments
                                        ? assignment_states_per_branch_below_ * opened_below
                                        : opened_below / BRANCHES_BELOW_PER_ARBORESCENCE_STATE);
        };
        // Where it leaves no room, the arborescences mostly gave up after the
        // assignment, and the assignment allowed twice as much cut it.
        const bool no_room = leaves_no_room(branch);
        CompletionResult result;
        if (!no_room) result = search_under(FragmentBound::arborescences);
        if (no_room || result.outcome == CompletionOutcome::gave_up) {
            result = search_under(FragmentBound::assignments);
            note_assignments_again(result);
        }
        return left_open_by(result, cut_when_searched_again_, left_open_when_searched_again_);
    }

    // A search again over assignments that cuts doubles what the next may
    // take a branch below, one that gives up halves it, within
    // ASSIGNMENT_STATES_PER_BRANCH_BELOW and the most.
    void note_assignments_again(const CompletionResult& result) {
        std::int64_t& per_branch = assignment_states_per_branch_below_;
        if (result.outcome == CompletionOutcome::none_below_limit) {
            per_branch = std::min(2 * per_branch, MOST_ASSIGNMENT_STATES_PER_BRANCH_BELOW);
        } else if (result.outcome == CompletionOutcome::gave_up) {
            per_branch = std::max(per_branch / 2, ASSIGNMENT_STATES_PER_BRANCH_BELOW);
        }
    }

    // Whether no cycle costs less than the one adopted, where that lies one
    // above the root's bound: searches over fragments from the root, free of
    // the order, in ROOT_PROOF_TRIES. Each is tried once, when the budget
    // holds it; one that cannot be had yet waits for the budget to grow.
    // Steps dropped below a branch hold only there: the searches take the
    // steps as given. Those still hold the steps into node 0 that a search
    // with symmetric weights forbids as it goes, and a cycle taking one
    // does not count there: such a search makes none.
    bool none_cheaper_from_root() {
        if (tuning_.root_proof_states == 0 || root_proof_tries_ == ROOT_PROOF_TRIES.size() || !found_ ||
            best_ != least_cost_ + 1 || guided_ || arrangement_ != Arrangement::none || !use_path_bound_ ||
            one_direction_ || relaxation_ != Relaxation::arborescence) {
            return false;
        }
        bool none_cheaper = false;
        const StepMatrix here = instance_.step;
        instance_.step = task_steps_;
        while (root_proof_tries_ < ROOT_PROOF_TRIES.size()) {
            const RootProofTry& attempt = ROOT_PROOF_TRIES[root_proof_tries_];
            const std::int64_t states = tuning_.root_proof_states * attempt.times / attempt.per;
            const std::int64_t per_branch = attempt.bound == FragmentBound::assignments ? FRAGMENT_STATES_PER_BRANCH : 1;
            if (budget_ < states / per_branch) break;
            ++root_proof_tries_;
            const CompletionResult result =
                search_fragments(start_, attempt.bound, states, best_, nullptr, exhausted_over_task_steps());
            if (result.outcome == CompletionOutcome::gave_up) continue;
            // Or a cheaper cycle lies ahead, at the root's bound, where the
            // search in the order meets it.
            none_cheaper = result.outcome == CompletionOutcome::none_below_limit;
            root_proof_tries_ = ROOT_PROOF_TRIES.size();
        }
        instance_.step = here;
        return none_cheaper;
    }

    // Whether searches by fragments from the root's children still to
    // explore, each alone, show that no cycle costs less than the best
    // found: then it is the answer. With none found, the limit less one,
    // the cheapest cost if a cycle costs it, is shown the least: the first
    // cycle at it, found by fragments (first_at_least_by_fragments, and
    // then true) or met in the order, ends the search. The children before
    // the one being explored hold none: the order has searched them. Each
    // child from it on is shown, where it can be, to hold none at that
    // cost either: the order then passes it by, or leaves it if it is the
    // one being explored. The first that holds one, where the answer then
    // lies, and those after it need only hold none cheaper. What a child is
    // shown to hold none below stays true as the limit falls. A search that
    // finds a cheaper cycle lowers the limit to it, and the proof goes on.
    // `allowance` is in branches as the budget counts them.
    bool none_cheaper_among_children_of_root(std::int64_t allowance) {
        Cost least = found_ ? best_ : best_ - 1;
        if (!found_ && least <= least_cost_) return false;
        const std::int64_t spent_before = work();
        const StepMatrix here = instance_.step;
        // Where a cycle at `least` lies, among the children from the one
        // being explored on.
        bool met_least = false;
        bool none_cheaper = true;
        for (std::int32_t child = root_child_; child < node_count_; ++child) {
            met_least = met_least || least_met_in_ == child;
            const Cost limit = met_least ? least : best_;
            if (clear_below_[child] >= limit) continue;
            const CompletionResult result = clear_child_of_root(child, limit, allowance - (work() - spent_before));
            if (result.outcome == CompletionOutcome::gave_up) {
                none_cheaper = false;
                break;
            }
            if (result.outcome == CompletionOutcome::none_below_limit) {
                clear_below_[child] = limit;
                continue;
            }
            // A cheaper cycle: the limit falls, and what the children before
            // were shown to hold nothing below stays true. Waiting for the
            // next try instead left the search in the order to spend as much
            // again first: climbed wide gaps took a tenth longer.
            if (result.cost < least) {
                lower_limit_to(result.cost);
                least = result.cost;
            }
            // At `least`, with no child before it shown to hold one: shown
            // next to hold none cheaper, unless its search, for the cheapest,
            // showed that too. Starting again below each cycle met, climbed
            // wide gaps met four in a row in one child.
            least_met_in_ = child;
            if (result.cheapest) {
                clear_below_[child] = least;
                met_least = true;
                continue;
            }
            --child;
        }
        if (!none_cheaper || found_) {
            instance_.step = here;
            return none_cheaper;
        }
        least_cost_ = least;
        // Allowed afresh, as a try is.
        const bool first_found =
            least_met_in_ != 0 && first_at_least_by_fragments(least, std::min(work(), budget_ / 2));
        instance_.step = here;
        return first_found;
    }

    // With `least` shown the cheapest cost, and the child of the root where
    // the first cycle at it lies, that cycle by searches over fragments, a
    // node at a time: of each branch's children in the order, the first
    // that holds a cycle at `least` holds the first, and those before it
    // hold none. The search in the order, bounded far below `least` where
    // the gap is wide, took most of the time of climbed wide gaps to meet
    // it, after the proof: 0.55 of 0.8 s. Adopts it, unless the searches
    // give up within `allowance` first, as the budget counts them.
    bool first_at_least_by_fragments(Cost least, std::int64_t allowance) {
        const std::int64_t spent_before = work();
        Branch branch = start_;
        place_next(branch.order, 1, least_met_in_);
        branch.placed = 1;
        set_steps_of_child_of_root(least_met_in_);
        while (branch.placed < node_count_ - 2) {
            bool holds = false;
            for (std::int32_t pick = branch.placed + 1; pick < node_count_ && !holds; ++pick) {
                Branch child = branch;
                place_next(child.order, branch.placed + 1, pick);
                child.placed = branch.placed + 1;
                const CompletionResult result =
                    search_fragments_by_bound(child, least + 1, allowance - (work() - spent_before), nullptr);
                if (result.outcome == CompletionOutcome::gave_up) return false;
                holds = result.outcome == CompletionOutcome::found;
                if (holds) branch = child;
            }
            // None would contradict the proof; the order then finds it.
            if (!holds) return false;
        }
        const Cost cost = cycle_cost(instance_, branch.order);
        if (cost != least) return false;
        adopt(branch.order, cost);
        return true;
    }

    // A cycle below the limit is known at `cost`: the limit falls to one
    // above it, where the search in the order meets it, and no child of the
    // root is known any more to hold one at the limit less one.
    void lower_limit_to(Cost cost) {
        best_ = cost + 1;
        found_ = false;
        least_met_in_ = 0;
    }

    // A child's last search by fragments that gave up: at what limit, and
    // where it stopped.
    struct ChildProof {
        Cost limit = -1;
        SearchPlace place;
        // By trees on directed weights, the trees' own.
        SearchPlace tree_place;
    };

    // The search by fragments of one child of the root, in `allowance`
    // branches as the budget counts them: over trees, by trees, and on
    // directed weights by trees and assignments in turn
    // (trees_then_assignments), as over arborescences where trees bound the
    // root as well (trees_bound_root_as_well); otherwise over assignments.
    // A search that gave up is taken up where it stopped, at the same limit.
    // Each takes the steps as given, and the returns the order forbids
    // (forbid_returns_below).
    CompletionResult clear_child_of_root(std::int32_t child, Cost limit, std::int64_t allowance) {
        set_steps_of_child_of_root(child);
        // The root's order is the natural one: a node's place is its number.
        Branch branch = start_;
        place_next(branch.order, 1, child);
        branch.placed = 1;
        ChildProof& proof = child_proofs_[child];
        if (proof.limit != limit) {
            proof = ChildProof{};
            proof.limit = limit;
        }
        return search_fragments_by_bound(branch, limit, allowance, &proof);
    }

    // The task's steps, with the returns the order forbids below `child`.
    void set_steps_of_child_of_root(std::int32_t child) {
        instance_.step = task_steps_;
        if (one_direction_) {
            for (std::int32_t node = 1; node < child; ++node) instance_.step[node][0] = NO_STEP;
        }
    }

    // A search by fragments below the root over the task's steps, as
    // clear_child_of_root makes it; with `proof`, taken up where it stopped,
    // and over trees or assignments for the cheapest cycle below the limit.
    CompletionResult search_fragments_by_bound(const Branch& branch, Cost limit, std::int64_t allowance,
                                               ChildProof* proof) {
        SearchPlace* place = proof != nullptr ? &proof->place : nullptr;
        const Wanted sought = proof != nullptr ? Wanted::cheapest : Wanted::any;
        if (relaxation_ == Relaxation::spanning_tree && directed_steps_ && proof != nullptr) {
            return trees_then_assignments(branch, limit, allowance, *proof, sought);
        }
        // The arborescences' few states first took a nearly symmetric gap
        // from 0.57 s to 0.83 s: those the trees leave open they seldom cut.
        if (proofs_by_trees_ && proof != nullptr) {
            Branch by_trees = branch;
            by_trees.multipliers = root_tree_multipliers_;
            return trees_then_assignments(by_trees, limit, allowance, *proof, sought);
        }
        if (relaxation_ == Relaxation::spanning_tree) {
            return search_fragments(branch, FragmentBound::trees, allowance, limit, place, nullptr, sought);
        }
        // Straight to the assignments. The arborescences' few states first
        // (and for a child, twice as many at each try after one gave up)
        // settled no input measured sooner than the assignments do: without
        // them the climbed directed ties take up to a tenth less, and the
        // directed paths between hubs a third.
        return search_fragments(branch, FragmentBound::assignments, allowance * FRAGMENT_STATES_PER_BRANCH, limit,
                                place, exhausted_over_task_steps(), sought);
    }

    // On directed weights, a child of the root may be settled far sooner
    // by trees or by assignments, and neither shows which: a
    // nearly symmetric gap took 1.6 s over trees, its proofs 1.9 million
    // states by trees, where assignments settle its children in 6000. So
    // the two take turns, each taken up where it stopped, trees first,
    // each turn twice the last, within `allowance`; assignments are given
    // a share of the trees' (TREES_PER_ASSIGNMENTS_SHARE).
    CompletionResult trees_then_assignments(const Branch& branch, Cost limit, std::int64_t allowance,
                                            ChildProof& proof, Wanted sought) {
        const std::int64_t before = work();
        const auto left = [&] { return allowance - (work() - before); };
        CompletionResult result;
        for (std::int64_t turn = tuning_.first_turn_of_trees; left() > 0; turn *= 2) {
            result = search_fragments(branch, FragmentBound::trees, std::min(turn, left()), limit, &proof.tree_place,
                                      nullptr, sought);
            if (result.outcome != CompletionOutcome::gave_up || left() <= 0) return result;
            const std::int64_t assignments_turn = std::max<std::int64_t>(turn / TREES_PER_ASSIGNMENTS_SHARE, 1);
            result = search_fragments(branch, FragmentBound::assignments,
                                      std::min(assignments_turn, left()) * FRAGMENT_STATES_PER_BRANCH, limit,
                                      &proof.place, exhausted_over_task_steps(), sought);
            if (result.outcome != CompletionOutcome::gave_up) return result;
        }
        return result;
    }

    // What the searches by fragments over the task's own steps have shown,
    // for the next: made at the first.
    ExhaustedFragments* exhausted_over_task_steps() {
        if (!exhausted_over_task_steps_) exhausted_over_task_steps_ = std::make_unique<ExhaustedFragments>();
        return exhausted_over_task_steps_.get();
    }

    // Branches opened and fragment states searched, as the budget counts them.
    std::int64_t work() const { return opened_ + fragment_states_ / FRAGMENT_STATES_PER_BRANCH; }

    // What the proofs from the root's children are measured against: over
    // arborescences, the work of the search in the order and of its own
    // searches by fragments, the proofs' own left out; over trees, all of
    // it, the proofs' own included (ROOT_CHILDREN_PROOF_SHARE).
    std::int64_t root_children_proof_spent() const {
        return relaxation_ == Relaxation::arborescence ? work() - root_children_proof_work_ : work();
    }

    // Whether a child of the root needs no search in the order: searches
    // by fragments showed it holds no cycle below the limit.
    bool child_of_root_clear(std::int32_t child) const { return !guided_ && clear_below_[child] >= best_; }

    // What a search over assignments at this depth, allowed `allowed`
    // states, does to the allowances: a cut in more than half doubles them,
    // a depth giving up more than it cuts halves its own.
    void note_assignments(FragmentsAtDepth& at_depth, std::int64_t allowed, const CompletionResult& result) {
        if (result.outcome == CompletionOutcome::none_below_limit) {
            at_depth.states_cutting += result.branches;
            ++at_depth.cuts;
            if (2 * result.branches > allowed) {
                fragment_allowance_ = std::min(2 * fragment_allowance_, FRAGMENT_SEARCH_BRANCHES);
                at_depth.cap = std::min(2 * at_depth.cap, FRAGMENT_SEARCH_BRANCHES);
            }
        } else if (result.outcome == CompletionOutcome::gave_up) {
            at_depth.states_giving_up += result.branches;
            if (at_depth.states_giving_up > at_depth.states_cutting &&
                allowed >= FEWEST_FRAGMENT_STATES_TO_CUT_BACK) {
                at_depth.cap = allowed / 2;
            }
        }
    }

    // Where the path bound is taken, and while what was tried cut often
    // enough.
    bool worth_searching(const Branch& branch, std::int64_t cut, std::int64_t left_open) const {
        return use_path_bound_ && node_count_ - branch.placed - 1 >= FEWEST_NODES_FOR_PATH_BOUND &&
               left_open <= 2 * cut + 8;
    }

    // Below the root as well, whose bound is settled already.
    bool worth_trying_again(const Branch& branch, std::int64_t cut, std::int64_t left_open) const {
        return branch.placed > 0 && worth_searching(branch, cut, left_open);
    }

    bool worth_bounding_again(const Branch& branch) const {
        return worth_trying_again(branch, cut_when_bounded_again_, left_open_when_bounded_again_);
    }

    // Whether the branch, its multipliers taken further, is cut.
    bool bound_again(Branch& branch) {
        const Cost rest_limit = best_ - branch.path_cost;
        const Cost rest_bound = raise_path_bound_by_first_steps(
            relaxation_, instance_, path_after(branch.order, branch.placed, branch.crossed), branch.multipliers,
            rest_limit, BOUNDING_AGAIN_STEPS, branch.first_steps);
        branch.first_steps_known = true;
        branch.bound = std::max(branch.bound, branch.path_cost + rest_bound);
        const bool cut = rest_bound >= rest_limit;
        ++(cut ? cut_when_bounded_again_ : left_open_when_bounded_again_);
        return cut;
    }

    // Returns into node 0 forbidden by the second node would keep some
    // completions from their arrangement.
    bool worth_arranging(const Branch& branch) const {
        return arrangement_ == Arrangement::none && !one_direction_ &&
               worth_trying_again(branch, cut_when_arranged_, left_open_when_arranged_);
    }

    // A step's weight by the task's own steps, with both reductions put
    // back, which the arrangements judge nodes by: a step dropped since
    // still has its weight, and no cheaper completion takes it. Every cycle
    // costs the same amount more by these than by the steps.
    Cost task_weight(std::int32_t from, std::int32_t to) const {
        return task_steps_[from][to] + instance_.leave_reduction[from] + instance_.enter_reduction[to];
    }

    // Leaving: the nodes from the branch's last on that leave at one weight
    // to every node still to enter. Entering: the nodes still to enter that
    // are entered at one weight from every node that may still come before
    // them.
    NodeSet free_nodes(const Branch& branch, Arrangement arrangement) const {
        const bool leaving = arrangement == Arrangement::leaving;
        const std::int32_t cur = branch.order[branch.placed];
        NodeSet free = 0;
        for (std::int32_t at = branch.placed + (leaving ? 0 : 1); at < node_count_; ++at) {
            const std::int32_t node = branch.order[at];
            const auto weight = [&](std::int32_t other) {
                return leaving ? task_weight(node, other) : task_weight(other, node);
            };
            // Node 0 is entered by every completion and leaves none.
            const Cost one = weight(leaving ? 0 : cur);
            bool one_weight = true;
            for (std::int32_t other = branch.placed + (leaving ? 1 : 0); other < node_count_ && one_weight; ++other) {
                if (other != at) one_weight = weight(branch.order[other]) == one;
            }
            if (one_weight) free |= bit_of(node);
        }
        return free;
    }

    // Among the nodes still to place, each one's twins of lower numbers;
    // whether any has one.
    bool find_twins(const Branch& branch) {
        bool any = false;
        for (std::int32_t a = branch.placed + 1; a < node_count_; ++a) {
            const std::int32_t node = branch.order[a];
            lower_twins_[node] = 0;
            for (std::int32_t b = branch.placed + 1; b < node_count_; ++b) {
                const std::int32_t other = branch.order[b];
                if (other >= node || task_weight(node, other) != task_weight(other, node)) continue;
                bool twins = true;
                for (std::int32_t third = 0; third < node_count_ && twins; ++third) {
                    if (third == node || third == other) continue;
                    twins = task_weight(node, third) == task_weight(other, third) &&
                            task_weight(third, node) == task_weight(third, other);
                }
                if (twins) lower_twins_[node] |= bit_of(other);
            }
            any = any || lower_twins_[node] != 0;
        }
        return any;
    }

    // The free nodes still to place after the branch's last.
    NodeSet free_nodes_left(const Branch& branch) const {
        NodeSet left = 0;
        for (std::int32_t position = branch.placed + 1; position < node_count_; ++position) {
            left |= free_ & bit_of(branch.order[position]);
        }
        return left;
    }

    // The children that keep the arrangement, every one outside it.
    // Leaving: from a free node in the run, the lowest free node left; from
    // any other free node, a node that is not free, or that lowest one to
    // begin the run. Entering: the pieces before the run go by their heads,
    // lowest first; a free node is entered from a node that is not free only
    // to head the next such piece or the last, or to begin the run
    // (run_ends_after); a free node that heads a piece goes on to a node
    // that is not free, or to the second of the run; in the run, to the
    // lowest free node left but its end, then to its end.
    NodeSet arranged_children(const Branch& branch) const {
        // Node 0, at the start of the order, is never in an arrangement.
        if (arrangement_ == Arrangement::none) return ~NodeSet{0};
        if (arrangement_ == Arrangement::twins) {
            NodeSet left = 0;
            for (std::int32_t position = branch.placed + 1; position < node_count_; ++position) {
                left |= bit_of(branch.order[position]);
            }
            NodeSet allowed = 0;
            for (std::int32_t node = 1; node < node_count_; ++node) {
                if ((lower_twins_[node] & left) == 0) allowed |= bit_of(node);
            }
            return allowed;
        }
        const std::int32_t cur = branch.order[branch.placed];
        const bool cur_free = (free_ & bit_of(cur)) != 0;
        const bool first = branch.placed == arranged_from_;
        if (arrangement_ == Arrangement::leaving ? !cur_free : first) return ~NodeSet{0};
        const NodeSet free_left = free_nodes_left(branch);
        if (free_left == 0) return ~NodeSet{0};
        const NodeSet not_free = ~free_left;
        const NodeSet lowest = free_left & -free_left;
        if (arrangement_ == Arrangement::leaving) {
            const bool in_run = !first && (free_ & bit_of(branch.order[branch.placed - 1])) != 0;
            return in_run ? lowest : not_free | lowest;
        }
        const NodeSet second = free_left & ~lowest & -(free_left & ~lowest);
        if (!cur_free) {
            const NodeSet up_to_last_head = branch.last_head == 0 ? 0 : (bit_of(branch.last_head) << 1) - 1;
            const NodeSet later_heads = free_left & ~up_to_last_head;
            return not_free | later_heads | lowest | second;
        }
        if (branch.run_end == NO_NODE) return (cur > branch.last_head ? not_free : 0) | lowest | second;
        const NodeSet before_end = free_left & ~bit_of(branch.run_end);
        return before_end != 0 ? before_end & -before_end : bit_of(branch.run_end);
    }

    // Entering: if `next`, from the branch's last, begins a run, the nodes
    // that may end it: the run is every free node left but its end, lowest
    // first, then its end, so its first is the lowest free node for every
    // other end and the next lowest for the lowest.
    NodeSet run_ends_after(const Branch& branch, std::int32_t next) const {
        const std::int32_t cur = branch.order[branch.placed];
        if (arrangement_ != Arrangement::entering || branch.placed == arranged_from_ || branch.run_end != NO_NODE ||
            (free_ & bit_of(cur)) == 0 || (free_ & bit_of(next)) == 0) {
            return 0;
        }
        const NodeSet free_left = free_nodes_left(branch);
        const NodeSet lowest = free_left & -free_left;
        if (free_left == lowest) return lowest;
        return bit_of(next) == lowest ? free_left & ~lowest : lowest;
    }

    // Whether some completion of the branch costs less than the best cycle,
    // by a search in the arrangement, if one within its branches tells.
    bool cheaper_in_arrangement(const Branch& branch) {
        Arrangement arrangement = Arrangement::leaving;
        free_ = free_nodes(branch, arrangement);
        if (std::popcount(free_) < 2) {
            arrangement = Arrangement::entering;
            free_ = free_nodes(branch, arrangement);
        }
        if (std::popcount(free_) < 2) {
            arrangement = Arrangement::twins;
            free_ = 0;
            if (!find_twins(branch)) return true;
        }
        arrangement_ = arrangement;
        arranged_from_ = branch.placed;
        cheaper_found_ = false;
        if (arranged_dominance_) {
            arranged_dominance_->clear();
        } else {
            arranged_dominance_.emplace(node_count_);
        }
        const std::int64_t budget_left = budget_;
        const bool may_go_past = may_go_past_budget_;
        // A quarter at most of what is left: the searches after it need the rest.
        budget_ = std::min(ARRANGED_SEARCH_BRANCHES, std::max<std::int64_t>(budget_left, 0) / 4);
        const std::int64_t given = budget_;
        may_go_past_budget_ = false;
        const bool settled = explore_children(branch) || cheaper_found_;
        budget_ = budget_left - (given - std::max<std::int64_t>(budget_, 0));
        may_go_past_budget_ = may_go_past;
        arrangement_ = Arrangement::none;
        const bool cheaper = !settled || cheaper_found_;
        ++(cheaper ? left_open_when_arranged_ : cut_when_arranged_);
        return cheaper;
    }

    // Near the root a branch heads many others: the steps its relaxation
    // rules out go for all of them, and come back after.
    bool explore_dropping(const Branch& branch) {
        const Cost rest_limit = best_ - branch.path_cost;
        const NodePairs dropped = steps_no_path_below(
            relaxation_, instance_, path_after(branch.order, branch.placed, branch.crossed), branch.multipliers, rest_limit);
        if (dropped == NodePairs{}) return explore_children(branch);
        const StepMatrix kept = instance_.step;
        drop(dropped);
        Branch pruned = branch;
        pruned.assignment =
            least_assignment(step_, rows_at(branch.order, branch.placed), columns_at(branch.order, branch.placed));
        const bool finished = pruned.assignment.cost >= rest_limit || explore_children(pruned);
        instance_.step = kept;
        return finished;
    }

    bool explore_guided(const Branch& branch) {
        std::vector<Branch> children;
        children.reserve(static_cast<std::size_t>(node_count_ - branch.placed - 1));
        for (std::int32_t pick = branch.placed + 1; pick < node_count_; ++pick) {
            children.emplace_back();
            const Opening opening = open_child(branch, pick, children.back());
            if (opening == Opening::budget_spent) return false;
            if (opening == Opening::cut) children.pop_back();
        }
        std::stable_sort(children.begin(), children.end(),
                         [](const Branch& a, const Branch& b) { return a.bound < b.bound; });
        for (const Branch& child : children) {
            // A cycle found since may cut it now.
            if (child.bound >= best_) continue;
            if (!explore(child)) return false;
        }
        return true;
    }

    // A pass of at most `branches` before the search proper. Its best cycle
    // must be met again: an earlier one may cost the same. Paths it met may
    // come later in the order than those met next. Returns whether it
    // settled the problem, which only a pass in the search order can.
    bool first_pass(const Branch& start, std::int64_t branches) {
        const std::int64_t rest = budget_ - branches;
        budget_ = branches;
        const bool finished = (explore(start) || proven_) && !guided_;
        budget_ = rest;
        if (!finished) {
            if (found_) ++best_;
            found_ = false;
            if (dominance_) dominance_->clear();
        }
        return finished;
    }

    // Below second node `second`, a step into node 0 from a lower node
    // counts as NO_STEP in every bound and every cycle's cost (see
    // branch_and_bound_search.h). Nothing is given back: the second node
    // only grows, and weights this symmetric take the tree, which has no
    // first pass after which the root would start again.
    void forbid_returns_below(std::int32_t second) {
        for (std::int32_t node = 1; node < second; ++node) instance_.step[node][0] = NO_STEP;
    }

    void adopt(const NodeOrder& order, Cost cost) {
        best_ = cost;
        best_order_ = order;
        found_ = true;
    }

    BranchAndBoundTuning tuning_;
    // A copy: steps into node 0 are forbidden in it as the search goes.
    SearchInstance instance_;
    // Combs the path bound prices, if any.
    CombSet combs_;
    Relaxation relaxation_;
    // Whether each cycle is searched in one direction only: the weights are
    // symmetric between every two nodes, node 0 included.
    bool one_direction_;
    // Whether the steps between nodes other than 0 differ by direction.
    bool directed_steps_;
    StepSchedule root_steps_;
    StepSchedule coarse_root_steps_;
    StepSchedule child_steps_;
    const StepMatrix& step_;
    std::int32_t node_count_;
    Cost best_;
    NodeOrder best_order_{};
    bool found_ = false;
    // No cycle costs less than this, by the root's bounds: one found at
    // this cost ends a pass.
    Cost least_cost_ = 0;
    // The child of the root the search in the order explores, and the
    // proof from the root's children (none_cheaper_among_children_of_root):
    // when it is next tried, whether the search leaves that child, below
    // what cost each child is shown to hold no cycle, and the child where a
    // cycle at the limit less one was met, 0 for none.
    std::int32_t root_child_ = 0;
    std::int64_t root_children_proof_work_ = 0;
    std::int64_t next_root_proof_at_ = relaxation_ == Relaxation::arborescence
                                           ? tuning_.first_root_children_proof_over_arborescences_at
                                           : tuning_.first_root_children_proof_at;
    bool leaving_child_of_root_ = false;
    std::array<Cost, MAX_CITIES> clear_below_{};
    // Each child's last search by fragments that gave up (ChildProof).
    std::array<ChildProof, MAX_CITIES> child_proofs_{};
    std::unique_ptr<ExhaustedFragments> exhausted_over_task_steps_;
    // What the bound over arborescences has paid at each depth of the
    // proofs from the root's children.
    DepthChecks depth_checks_;
    std::int32_t least_met_in_ = 0;
    // How many of ROOT_PROOF_TRIES have been made.
    std::size_t root_proof_tries_ = 0;
    // Whether a cycle at least_cost_ was found in the search order: it is
    // the answer.
    bool proven_ = false;
    std::int64_t budget_;
    PastBudget past_budget_;
    // Only the search in its own order may go on: a first pass giving up is
    // no reason to ask.
    bool may_go_past_budget_ = false;
    // Whether children go in the order of their bounds, not the search's.
    bool guided_ = false;
    std::int64_t opened_ = 0;
    std::int64_t cut_when_bounded_again_ = 0;
    std::int64_t left_open_when_bounded_again_ = 0;
    // Whether the search is in an arrangement of free nodes, from which
    // depth, the free nodes, and whether it met a cheaper cycle.
    Arrangement arrangement_ = Arrangement::none;
    std::int32_t arranged_from_ = 0;
    NodeSet free_ = 0;
    std::array<NodeSet, MAX_CITIES> lower_twins_{};
    bool cheaper_found_ = false;
    std::int64_t cut_when_arranged_ = 0;
    std::int64_t left_open_when_arranged_ = 0;
    std::int64_t fragment_states_ = 0;
    std::int64_t fragment_allowance_ = FIRST_FRAGMENT_SEARCH_BRANCHES;
    std::array<FragmentsAtDepth, MAX_CITIES> fragments_at_depth_{};
    // The arborescences' tries after the assignment, where a branch leaves room.
    std::int64_t cut_with_room_ = 0;
    std::int64_t left_open_with_room_ = 0;
    std::int64_t cut_when_joined_ = 0;
    std::int64_t assignment_states_per_branch_below_ = ASSIGNMENT_STATES_PER_BRANCH_BELOW;
    std::int64_t cut_when_searched_again_ = 0;
    std::int64_t left_open_when_searched_again_ = 0;
    // Whether the last search by fragments gave up.
    bool fragments_gave_up_ = false;
    std::int64_t left_open_when_joined_ = 0;
    bool use_path_bound_ = false;
    // The settled root, and whether it settled the problem.
    Branch start_;
    bool finished_ = false;
    bool more_combs_raised_bound_ = false;
    // The root's bound with its combs, before steps were dropped.
    Cost root_bound_with_combs_ = 0;
    bool trees_weighed_ = false;
    // Whether the proofs from the root's children go by trees, from their
    // multipliers at the root (trees_bound_root_as_well).
    bool proofs_by_trees_ = false;
    Multipliers root_tree_multipliers_{};
    // Whether the first combs closed more than MOST_OF_GAP of the root's
    // gap below the limit.
    bool combs_close_most_of_gap_ = false;
    // The steps before any was dropped or forbidden.
    const StepMatrix& task_steps_;
    // Made when first needed: a search that starts again makes its own
    // only once the one before has let go of its.
    std::optional<DominanceTable> dominance_;
    // Made when first needed: most problems have no free nodes.
    std::optional<DominanceTable> arranged_dominance_;
};

}  // namespace

// Starting again with more combs where they pay.
SearchResult branch_and_bound_search(const SearchTask& task, std::int64_t budget, const PastBudget& past_budget,
                                     const BranchAndBoundTuning& tuning) {
    const std::int64_t first_budget = tuning.branches_before_more_combs;
    if (tuning.more_combs || task.instance.node_count < FEWEST_NODES_FOR_COMBS || budget <= first_budget) {
        BranchAndBound search(task, budget, past_budget, tuning);
        return search.run();
    }
    // Most searches end long before more combs would pay. One that has not
    // by then starts again from a root priced with more, the limit it
    // reached kept, where they raise the root's bound; otherwise it goes on.
    BranchAndBoundTuning with_more_combs = tuning;
    with_more_combs.more_combs = true;
    // The search keeps a reference to its task's steps. Both on the heap:
    // the search itself takes the stack deep.
    const auto limited = std::make_unique<SearchTask>(task);
    std::unique_ptr<BranchAndBound> again;
    const BranchAndBound* first_search = nullptr;
    bool asked = false;
    const PastBudget first_past_budget = [&](Cost limit) -> std::int64_t {
        if (asked) return past_budget ? past_budget(limit) : 0;
        asked = true;
        if (first_search->more_combs_may_help()) {
            limited->limit = limit;
            again = std::make_unique<BranchAndBound>(*limited, budget - first_budget, past_budget, with_more_combs);
            again->settle_root();
            if (again->more_combs_raised_bound()) return 0;
            again.reset();
        }
        return budget - first_budget;
    };
    SearchResult first_result;
    {
        BranchAndBound first(task, first_budget, first_past_budget, tuning);
        first_search = &first;
        first_result = first.run();
    }
    if (!again) return first_result;
    SearchResult result = again->search();
    result.branches += first_result.branches;
    return result;
}

