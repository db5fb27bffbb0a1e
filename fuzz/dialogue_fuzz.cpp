// Fuzz target: the whole dialogue with its search, on small counts, from an
// input in memory to a fake console. The result lines must parse, and the
// cost and tour they show must be those of the exhaustive search over the
// problem the dialogue read.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogue.h"
#include "fuzz_check.h"
#include "memory_streams.h"
#include "platform/console.h"
#include "search/exhaustive_search.h"
#include "std_streams.h"
#include "tour_data.h"

namespace {

// The fast search takes over from 8 cities; past that the exhaustive one
// would take too long for each input.
constexpr std::int32_t MOST_CITIES_TRIED = 8;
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

// The count the dialogue will settle on: counts above MAX_CITIES are asked
// for again and stand as never read.
std::int32_t count_to_be_read(std::string_view input) {
    MemorySink nowhere;
    TextOutput output(nowhere, false);
    MemorySource source(input);
    TextInput reader(source, output);
    std::int32_t count = 0;
    while (reader.read_integer(count) && count > MAX_CITIES) count = 0;
    return count > MAX_CITIES ? 0 : count;
}

// Takes a decimal integer off the front of `text`.
bool take_integer(std::string_view& text, std::int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool take_literal(std::string_view& text, std::string_view literal) {
    if (text.substr(0, literal.size()) != literal) return false;
    text.remove_prefix(literal.size());
    return true;
}

std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (count_to_be_read(input) > MOST_CITIES_TRIED) return 0;

    city_count = 0;
    weights = {};
    MemorySink sink;
    TextOutput output(sink, false);
    MemorySource source(input);
    TextInput reader(source, output);
    FakeConsole console;
    const std::int32_t key = run_dialogue(console, reader, output);
    output.flush();
    require(key == FINAL_KEY && console.keys_read == 1 && console.clearings == 1, "one clearing, one key, its code returned");

    const std::int32_t cities = city_count;
    Tour expected_tour{};
    for (std::int32_t slot = 0; slot < cities; ++slot) expected_tour[static_cast<std::size_t>(slot)] = slot;
    const Cost expected_cost = find_best_tour_exhaustive(expected_tour, 0);

    const std::string_view transcript = sink.written();
    const std::size_t cells = cities > 0 ? static_cast<std::size_t>(cities) * static_cast<std::size_t>(cities) : 0;
    require(occurrences(transcript, "w[") == cells, "one prompt or diagonal line per cell");

    const std::size_t result_at = transcript.rfind("Kotahtarin masir:");
    require(result_at != std::string_view::npos, "the cost line is there");
    std::string_view result = transcript.substr(result_at);
    std::int64_t cost = 0;
    require(take_literal(result, "Kotahtarin masir:") && take_integer(result, cost), "the cost parses");
    require(take_literal(result, "\nMasir Harakat:{"), "the tour line follows");
    for (std::int32_t slot = 0; slot < cities; ++slot) {
        std::int64_t city = 0;
        require(take_literal(result, "V") && take_integer(result, city) && take_literal(result, ","), "a city parses");
        require(city == expected_tour[static_cast<std::size_t>(slot)] + 1, "the tour is the exhaustive search's");
    }
    std::int64_t repeated_cost = 0;
    require(take_literal(result, "V1}=") && take_integer(result, repeated_cost) && result.empty(), "the tour line ends with the cost");
    require(cost == expected_cost && repeated_cost == expected_cost, "the cost is the exhaustive search's");
    return 0;
}
