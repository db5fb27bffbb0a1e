// Exact tour search by dynamic programming over sets (Held and Karp): the
// recurrence, its costs and the table layout are described in
// held_karp_search.h.

#include "held_karp_search.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <vector>

namespace {

// One lane per node that can start a remaining path: nodes 1 .. 24.
constexpr std::int32_t LANES = MAX_CITIES - 1;

// Sets differ in their low bits within a block: a block's rows stay in the
// caches while the block is filled.
constexpr std::int32_t MOST_LOW_BITS = 14;

// Byte counts and indices stay within a 32-bit size_t: the largest table,
// 64-bit values at MAX_CITIES, is some 1.6 GB.
static_assert((std::uint64_t{1} << (MAX_CITIES - 2)) * (MAX_CITIES - 1) * sizeof(std::int64_t) <= SIZE_MAX);

// Rows keep only the lanes of nodes outside their set (the others mean
// nothing), packed in order of sets: a set S of m possible nodes starts at
// m*S less the number of bits set in all sets below S.
std::size_t bits_below(NodeSet set) {
    std::size_t bits = 0;
    for (std::int32_t bit = 0; bit < 32 && (NodeSet{1} << bit) <= set; ++bit) {
        const std::size_t period = std::size_t{1} << (bit + 1);
        const std::size_t half = std::size_t{1} << bit;
        bits += set / period * half + (set % period > half ? set % period - half : 0);
    }
    return bits;
}

template <class Value>
struct Table {
    Value* values = nullptr;
    // toward[d * LANES + c]: the step from node c+1 to node d+1.
    std::array<Value, LANES * LANES> toward{};
    std::array<Value, LANES> home{};
    Value cap = 0;
    std::int32_t lanes = 0;
    std::int32_t low_bits = 0;

    std::size_t row_start(NodeSet set) const {
        return std::size_t{set} * static_cast<std::size_t>(lanes) - bits_below(set);
    }

    // g(lane + 1, set) for a lane outside the set.
    Value at(NodeSet set, std::int32_t lane) const {
        const auto lanes_before = lane - std::popcount(set & ((NodeSet{1} << lane) - 1));
        return values[row_start(set) + static_cast<std::size_t>(lanes_before)];
    }

    // Where, for the k-th lowest node d of `set`, g(d, set \ {d}) lies, from
    // where the row of `set` starts: the 2^d rows between belong to sets
    // that share the nodes above d, have d, and run through all the low
    // parts from that of `set` on.
    std::size_t tail_index(NodeSet set, std::size_t start, std::int32_t d, std::int32_t k) const {
        const std::size_t sets_between = std::size_t{1} << d;
        const auto nodes_above = static_cast<std::size_t>(std::popcount(set) - k - 1);
        const std::size_t bits_between =
            sets_between * nodes_above + (static_cast<std::size_t>(d) << d) / 2 + (set & (sets_between - 1));
        return start - (sets_between * static_cast<std::size_t>(lanes) - bits_between) + static_cast<std::size_t>(d - k);
    }
};

template <class Value>
[[gnu::always_inline]] inline void fill_block_of(const Table<Value>& table, NodeSet high) {
    const NodeSet first = high << table.low_bits;
    const NodeSet end = first + (NodeSet{1} << table.low_bits);
    const NodeSet every_lane = (NodeSet{1} << table.lanes) - 1;
    const auto lanes = static_cast<std::size_t>(table.lanes);
    std::size_t start = table.row_start(first);
    for (NodeSet set = first; set != end; ++set) {
        Value row[LANES];
        if (set == 0) {
            std::copy(table.home.begin(), table.home.end(), row);
        } else {
            std::fill(row, row + LANES, table.cap);
            std::int32_t k = 0;
            for (NodeSet rest = set; rest != 0; rest &= rest - 1, ++k) {
                const std::int32_t d = std::countr_zero(rest);
                const Value tail = table.values[table.tail_index(set, start, d, k)];
                if (tail >= table.cap) continue;
                const Value* toward_d = table.toward.data() + d * LANES;
                for (std::int32_t c = 0; c < LANES; ++c) {
                    row[c] = std::min(row[c], static_cast<Value>(toward_d[c] + tail));
                }
            }
        }
        Value* out = table.values + start;
        for (NodeSet outside = every_lane & ~set; outside != 0; outside &= outside - 1) {
            *out++ = row[std::countr_zero(outside)];
        }
        start += lanes - static_cast<std::size_t>(std::popcount(set));
    }
}

// Compiled for AVX2 and for the baseline, and chosen at run time: a
// load-time choice (target_clones) needs ifunc, which only ELF loaders have.
template <class Value>
[[gnu::target("avx2")]] void fill_block_avx2(const Table<Value>& table, NodeSet high) {
    fill_block_of(table, high);
}

template <class Value>
void fill_block_baseline(const Table<Value>& table, NodeSet high) {
    fill_block_of(table, high);
}

template <class Value>
void fill_block(const Table<Value>& table, NodeSet high) {
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2) {
        fill_block_avx2(table, high);
    } else {
        fill_block_baseline(table, high);
    }
}

template <class Value>
struct Layer {
    const Table<Value>* table = nullptr;
    std::vector<NodeSet> blocks;
    std::atomic<std::size_t> next{0};
};

template <class Value>
void fill_blocks(Layer<Value>& layer) {
    for (;;) {
        const std::size_t index = layer.next.fetch_add(1, std::memory_order_relaxed);
        if (index >= layer.blocks.size()) break;
        fill_block(*layer.table, layer.blocks[index]);
    }
}

// Each layer's blocks are shared by the caller and as many helpers as it
// has blocks beyond the first; a layer that got fewer helpers than it asked
// for caps those of the next.
template <class Value>
void fill_table(const Table<Value>& table, std::int32_t set_bits, std::int32_t threads, ThreadStarter& starter) {
    const std::int32_t high_bits = set_bits - table.low_bits;
    const NodeSet block_count = NodeSet{1} << high_bits;
    std::int32_t most_helpers = std::max(threads, 1) - 1;
    for (std::int32_t layer_size = 0; layer_size <= high_bits; ++layer_size) {
        Layer<Value> layer;
        layer.table = &table;
        for (NodeSet high = 0; high < block_count; ++high) {
            if (std::popcount(high) == layer_size) layer.blocks.push_back(high);
        }
        const auto wanted = static_cast<std::int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(most_helpers), layer.blocks.size() - 1));
        const std::int32_t started = starter.run_alongside(wanted, [&layer] { fill_blocks(layer); });
        if (started < wanted) most_helpers = started;
    }
}

template <class Value>
SearchResult search_with(const SearchTask& task, std::int32_t threads, std::size_t most_bytes, ThreadStarter& starter,
                         TableMemory& memory_source) {
    const SearchInstance& instance = task.instance;
    const std::int32_t set_bits = instance.node_count - 1;
    const std::size_t table_bytes = held_karp_table_bytes(instance.node_count, sizeof(Value));

    SearchResult result;
    if (table_bytes > most_bytes) return result;
    const auto release = [&memory_source](void* memory) { memory_source.release(memory); };
    const std::unique_ptr<void, decltype(release)> memory(memory_source.allocate(table_bytes), release);
    if (!memory) return result;

    Table<Value> table;
    table.values = static_cast<Value*>(memory.get());
    table.cap = static_cast<Value>(task.limit);
    table.lanes = set_bits;
    table.low_bits = std::min(set_bits, MOST_LOW_BITS);
    const auto capped = [&](Cost step) { return static_cast<Value>(std::min(step, task.limit)); };
    table.toward.fill(table.cap);
    table.home.fill(table.cap);
    for (std::int32_t c = 0; c < set_bits; ++c) {
        table.home[c] = capped(instance.step[c + 1][0]);
        for (std::int32_t d = 0; d < set_bits; ++d) {
            if (c != d) table.toward[d * LANES + c] = capped(instance.step[c + 1][d + 1]);
        }
    }
    fill_table(table, set_bits, threads, starter);

    // The value of a cycle that goes on from `from` to `node` with `rest`
    // still to visit, or the limit if that is no less.
    const auto through = [&](std::int32_t from, std::int32_t node, NodeSet rest) {
        const Value tail = table.at(rest, node - 1);
        return tail >= table.cap ? task.limit : std::min(task.limit, instance.step[from][node] + static_cast<Cost>(tail));
    };
    const NodeSet all = (NodeSet{1} << set_bits) - 1;
    Cost cheapest = task.limit;
    for (std::int32_t node = 1; node <= set_bits; ++node) {
        cheapest = std::min(cheapest, through(0, node, all ^ (NodeSet{1} << (node - 1))));
    }
    if (cheapest >= task.limit) {
        result.outcome = SearchOutcome::none_below_limit;
        return result;
    }

    result.outcome = SearchOutcome::found;
    result.cost = cheapest;
    result.order = natural_order(instance.node_count);
    NodeSet rest = all;
    Cost to_go = cheapest;
    for (std::int32_t next = 1; next <= set_bits; ++next) {
        const std::int32_t from = result.order[next - 1];
        for (std::int32_t pick = next; pick <= set_bits; ++pick) {
            const std::int32_t node = result.order[pick];
            const NodeSet after = rest ^ (NodeSet{1} << (node - 1));
            if (through(from, node, after) == to_go) {
                place_next(result.order, next, pick);
                to_go -= instance.step[from][node];
                rest = after;
                break;
            }
        }
    }
    return result;
}

}  // namespace

TableWidth table_width_for(Cost limit) {
    // Two stored values must add up without wrapping.
    if (limit <= INT16_MAX) return TableWidth::bits16;
    if (limit <= INT32_MAX) return TableWidth::bits32;
    return TableWidth::bits64;
}

std::size_t table_value_bytes(TableWidth width) {
    switch (width) {
        case TableWidth::bits16: return sizeof(std::uint16_t);
        case TableWidth::bits32: return sizeof(std::uint32_t);
        case TableWidth::bits64: return sizeof(std::int64_t);
    }
    return sizeof(std::int64_t);
}

std::size_t held_karp_table_bytes(std::int32_t node_count, std::size_t value_bytes) {
    const auto lanes = static_cast<std::size_t>(node_count - 1);
    // Each lane is outside half of the sets.
    return (std::size_t{1} << lanes) / 2 * lanes * value_bytes;
}

SearchResult held_karp_search(const SearchTask& task, TableWidth width, std::int32_t threads, std::size_t most_bytes,
                              ThreadStarter& starter, TableMemory& memory) {
    if (task.limit <= 0) return {SearchOutcome::none_below_limit, 0, {}};
    switch (width) {
        case TableWidth::bits16: return search_with<std::uint16_t>(task, threads, most_bytes, starter, memory);
        case TableWidth::bits32: return search_with<std::uint32_t>(task, threads, most_bytes, starter, memory);
        // Signed: AVX2 compares 64-bit lanes only as signed numbers, and
        // every value is far below 2^63.
        case TableWidth::bits64: return search_with<std::int64_t>(task, threads, most_bytes, starter, memory);
    }
    return {};
}
