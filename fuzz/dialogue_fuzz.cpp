// Fuzz target: the whole dialogue with its search, from an input in memory
// to a fake console, against a model of its own. The model reads the input
// bytes into the count and the weights by the documented rules of a number,
// writes the transcript the dialogue must write, and finds the answer by a
// search of its own: every tour in the search's documented order up to
// EXHAUSTIVE_MOST cities, the Held-Karp table up to TABLE_MOST. Up to
// EXHAUSTIVE_MOST cities the transcript must match the model's byte for
// byte; beyond that, up to the result lines, and the tour shown must be a
// tour of the cost shown, which must be the table's, or at least no dearer
// than the cities in their order.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue.h"
#include "fuzz_check.h"
#include "memory_streams.h"
#include "platform/console.h"
#include "std_streams.h"
#include "tour_data.h"

namespace {

constexpr std::int32_t MOST_CITIES = 25;
constexpr std::int64_t CEILING = 10000;
constexpr int EXHAUSTIVE_MOST = 9;
constexpr int TABLE_MOST = 16;
constexpr std::int32_t FINAL_KEY = 'k';

class FakeConsole : public Console {
public:
    void clear_screen() override { ++clearings; }
    std::int32_t read_key() override {
        ++keys_read;
        return FINAL_KEY;
    }
    int clearings = 0;
    int keys_read = 0;
};

// ---- the model's reading of numbers -----------------------------------------------

// The input as a reader sees it: carriage returns gone, and nothing from the
// first 0x1A byte on.
std::string as_read(std::string_view input) {
    std::string text;
    for (const char c : input) {
        if (c == '\x1a') break;
        if (c != '\r') text += c;
    }
    return text;
}

int digit_in(char c, int base) {
    int value = base;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

class ModelReader {
public:
    explicit ModelReader(std::string text) : text_(std::move(text)) {}

    // Stores the next number into `target`; after one read fails, none
    // reads anything any more.
    void read(std::int32_t& target) {
        if (failed_) return;
        std::uint32_t value = 0;
        if (number(value)) {
            target = static_cast<std::int32_t>(value);
        } else {
            failed_ = true;
        }
    }

private:
    char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
    bool at_end(std::size_t i) const { return i >= text_.size(); }

    bool number(std::uint32_t& value) {
        while (!at_end(next_) && std::string_view(" \t\n\v\f").find(at(next_)) != std::string_view::npos) ++next_;
        const bool minus = at(next_) == '-';
        if (!at_end(next_) && (minus || at(next_) == '+')) ++next_;
        int base = 10;
        if (!at_end(next_) && at(next_) == '0') {
            const char after = at(next_ + 1);
            const bool more = !at_end(next_ + 1);
            if (more && (after == 'x' || after == 'X')) {
                base = 16;
                next_ += 2;
            } else if (more && digit_in(after, 8) >= 0) {
                base = 8;
                next_ += 1;
            } else {
                ++next_;
                value = 0;
                return true;
            }
        }
        if (at_end(next_) || digit_in(at(next_), base) < 0) return false;
        std::uint32_t sum = 0;
        for (; !at_end(next_) && digit_in(at(next_), base) >= 0; ++next_) {
            sum = sum * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit_in(at(next_), base));
        }
        value = minus ? 0u - sum : sum;
        return true;
    }

    std::string text_;
    std::size_t next_ = 0;
    bool failed_ = false;
};

// ---- the model's problem and answers ------------------------------------------------

struct Problem {
    int cities = 0;
    std::array<std::array<std::int64_t, MOST_CITIES>, MOST_CITIES> weight{};
    std::string prompts;  // everything before the result lines
};

Problem model_dialogue(std::string_view input) {
    ModelReader reader(as_read(input));
    Problem problem;
    std::int32_t count = 0;
    do {
        // A count above MOST_CITIES is refused (on standard error) and asked again.
        if (count > MOST_CITIES) count = 0;
        problem.prompts += "\nEnter City Number:";
        reader.read(count);
    } while (count > MOST_CITIES);
    problem.cities = std::max(count, 0);
    for (int from = 0; from < problem.cities; ++from) {
        for (int to = 0; to < problem.cities; ++to) {
            problem.prompts += "w[" + std::to_string(from + 1) + "][" + std::to_string(to + 1) + "]:";
            if (from == to) {
                problem.prompts += "=0\n";
                continue;
            }
            std::int32_t typed = 0;
            reader.read(typed);
            problem.weight[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)] = typed;
        }
    }
    return problem;
}

using Order = std::array<int, MOST_CITIES>;

std::int64_t cost_of(const Problem& problem, const Order& order) {
    std::int64_t cost = 0;
    for (int slot = 0; slot < problem.cities; ++slot) {
        const int next = slot + 1 < problem.cities ? order[static_cast<std::size_t>(slot + 1)] : 0;
        cost += problem.weight[static_cast<std::size_t>(order[static_cast<std::size_t>(slot)])][static_cast<std::size_t>(next)];
    }
    return cost;
}

Order natural_order() {
    Order order{};
    for (int city = 0; city < MOST_CITIES; ++city) order[static_cast<std::size_t>(city)] = city;
    return order;
}

struct Answer {
    std::int64_t cost;
    Order order;
};

// Every order of the cities behind city 0, in the search's documented order:
// position k takes in turn the city at each position from k on of the order
// as it came to position k, the first by staying, the others by exchange.
void visit_orders(const Problem& problem, Order order, int position, Answer& best) {
    if (position >= problem.cities - 1) {
        const std::int64_t cost = cost_of(problem, order);
        if (cost < best.cost) best = {cost, order};
        return;
    }
    for (int other = position; other < problem.cities; ++other) {
        Order candidate = order;
        std::swap(candidate[static_cast<std::size_t>(position)], candidate[static_cast<std::size_t>(other)]);
        visit_orders(problem, candidate, position + 1, best);
    }
}

// The answer as documented: no tour for fewer than two cities, the one tour
// for two whatever it costs, and for more the first cheapest one met if it
// costs less than the ceiling, else the ceiling and the cities in order.
Answer exhaustive_answer(const Problem& problem) {
    if (problem.cities < 2) return {CEILING, natural_order()};
    if (problem.cities == 2) return {cost_of(problem, natural_order()), natural_order()};
    Answer best{std::numeric_limits<std::int64_t>::max(), natural_order()};
    visit_orders(problem, natural_order(), 1, best);
    return best.cost < CEILING ? best : Answer{CEILING, natural_order()};
}

// The cheapest tour's cost by dynamic programming over the sets of cities
// visited after city 0. It is the model, not the code under test, so the
// sanitizers and the fuzzer's coverage leave it alone: that keeps it fast
// enough at TABLE_MOST.
__attribute__((no_sanitize("address", "undefined", "coverage"))) std::int64_t table_cost(const Problem& problem) {
    const int others = problem.cities - 1;
    const std::size_t sets = std::size_t{1} << others;
    const std::size_t width = static_cast<std::size_t>(others);
    constexpr std::int64_t NONE = std::numeric_limits<std::int64_t>::max();
    std::int64_t step[MOST_CITIES][MOST_CITIES] = {};
    for (int from = 0; from < problem.cities; ++from) {
        for (int to = 0; to < problem.cities; ++to) step[from][to] = problem.weight[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)];
    }
    // path[set * width + last]: the cheapest path from city 0 through every
    // city of `set` (city c as bit c - 1), ending at city last + 1. Plain
    // pointers and no calls: the fuzz build keeps every call.
    static std::vector<std::int64_t> table;
    table.assign(sets * width, NONE);
    std::int64_t* const path = table.data();
    for (int last = 0; last < others; ++last) path[(std::size_t{1} << last) * width + static_cast<std::size_t>(last)] = step[0][last + 1];
    for (std::size_t set = 1; set < sets; ++set) {
        for (int last = 0; last < others; ++last) {
            const std::int64_t so_far = path[set * width + static_cast<std::size_t>(last)];
            if (so_far == NONE) continue;
            for (int next = 0; next < others; ++next) {
                if ((set >> next) & 1U) continue;
                std::int64_t& longer = path[(set | (std::size_t{1} << next)) * width + static_cast<std::size_t>(next)];
                const std::int64_t through = so_far + step[last + 1][next + 1];
                if (through < longer) longer = through;
            }
        }
    }
    std::int64_t best = NONE;
    for (int last = 0; last < others; ++last) {
        const std::int64_t closed = path[(sets - 1) * width + static_cast<std::size_t>(last)] + step[last + 1][0];
        if (closed < best) best = closed;
    }
    return best;
}

std::string result_lines(const Problem& problem, const Answer& answer) {
    std::string lines = "Kotahtarin masir:" + std::to_string(answer.cost) + "\nMasir Harakat:{";
    for (int slot = 0; slot < problem.cities; ++slot) lines += "V" + std::to_string(answer.order[static_cast<std::size_t>(slot)] + 1) + ",";
    return lines + "V1}=" + std::to_string(answer.cost);
}

// Reads the tour line's cities back: a tour of every city once, from city 1.
bool tour_shown(const Problem& problem, std::string_view lines, std::int64_t cost, Order& order) {
    const std::string head = "Kotahtarin masir:" + std::to_string(cost) + "\nMasir Harakat:{";
    if (lines.substr(0, head.size()) != head) return false;
    lines.remove_prefix(head.size());
    std::array<bool, MOST_CITIES> seen{};
    for (int slot = 0; slot < problem.cities; ++slot) {
        std::size_t taken = 0;
        int city = -1;
        for (int candidate = 1; candidate <= problem.cities; ++candidate) {
            const std::string shown = "V" + std::to_string(candidate) + ",";
            if (lines.substr(0, shown.size()) == shown && shown.size() > taken) {
                taken = shown.size();
                city = candidate - 1;
            }
        }
        if (city < 0 || seen[static_cast<std::size_t>(city)] || (slot == 0 && city != 0)) return false;
        seen[static_cast<std::size_t>(city)] = true;
        order[static_cast<std::size_t>(slot)] = city;
        lines.remove_prefix(taken);
    }
    return lines == "V1}=" + std::to_string(cost);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Problem problem = model_dialogue(input);

    city_count = 0;
    weights = {};
    MemorySink sink;
    TextOutput output(sink, false);
    MemorySource source(input, 7);
    TextInput reader(source, output);
    FakeConsole console;
    const std::int32_t key = run_dialogue(console, reader, output);
    output.flush();
    require(key == FINAL_KEY && console.keys_read == 1 && console.clearings == 1, "one clearing, one key, its code returned");

    const std::string& transcript = sink.written();
    if (problem.cities <= EXHAUSTIVE_MOST) {
        require(transcript == problem.prompts + result_lines(problem, exhaustive_answer(problem)), "the transcript is the model's");
        return 0;
    }
    require(transcript.substr(0, problem.prompts.size()) == problem.prompts, "every prompt and diagonal line is the model's");
    const std::string_view lines = std::string_view(transcript).substr(std::min(problem.prompts.size(), transcript.size()));

    const std::int64_t cheapest = problem.cities <= TABLE_MOST ? table_cost(problem) : std::numeric_limits<std::int64_t>::min();
    const bool cheapest_known = problem.cities <= TABLE_MOST;
    const std::int64_t in_order = cost_of(problem, natural_order());
    if ((cheapest_known && cheapest >= CEILING) || (!cheapest_known && lines.substr(0, 22) == "Kotahtarin masir:10000")) {
        require(lines == result_lines(problem, {CEILING, natural_order()}), "nothing below the ceiling: the ceiling and the cities in order");
        require(in_order >= CEILING, "the cities in order cost no less than the ceiling");
        return 0;
    }
    const std::size_t cost_end = lines.find('\n');
    require(lines.substr(0, 17) == "Kotahtarin masir:" && cost_end != std::string_view::npos, "the cost line");
    const std::string cost_text(lines.substr(17, cost_end - 17));
    const std::int64_t cost = std::stoll(cost_text);
    require(std::to_string(cost) == cost_text, "the cost in plain decimal");
    Order order{};
    require(tour_shown(problem, lines, cost, order), "the tour line shows each city once, from city 1, and the cost again");
    require(cost_of(problem, order) == cost, "the tour shown costs what is shown");
    require(cost < CEILING, "a tour shown costs less than the ceiling");
    require(cheapest_known ? cost == cheapest : cost <= in_order, "the tour shown is the cheapest");
    return 0;
}
