// Fuzz target: the number reader over a byte source, against a model of the
// reading rules that scans the whole input at once. The first byte chooses
// how many bytes each read of the source gives, so that numbers, carriage
// returns and the end byte fall across chunk boundaries.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "memory_streams.h"
#include "std_streams.h"

namespace {

// The rules, read off the input as a whole: carriage returns never count,
// a 0x1A byte ends the input; blanks, an optional sign, then 0x and hex
// digits, 0 and octal digits, a lone 0, or decimal digits; the value modulo
// 2^32; the first number that cannot be read ends the reading.
std::vector<std::int32_t> model_numbers(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        if (c == '\x1a') break;
        if (c != '\r') text += c;
    }
    const auto at = [&text](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const auto digit_in = [](char c, unsigned base) {
        const std::string_view digits = "0123456789abcdef";
        const char lower = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
        const std::size_t value = digits.find(lower);
        return value != std::string_view::npos && value < base && c != '\0' ? static_cast<int>(value) : -1;
    };

    std::vector<std::int32_t> numbers;
    std::size_t i = 0;
    for (;;) {
        while (std::string_view(" \t\n\v\f").find(at(i)) != std::string_view::npos && at(i) != '\0') ++i;
        bool negative = false;
        if (at(i) == '+' || at(i) == '-') negative = at(i++) == '-';
        unsigned base = 10;
        if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
            base = 16;
            i += 2;
        } else if (at(i) == '0' && digit_in(at(i + 1), 8) >= 0) {
            base = 8;
            i += 1;
        } else if (at(i) == '0') {
            numbers.push_back(0);
            i += 1;
            continue;
        }
        if (digit_in(at(i), base) < 0) return numbers;
        std::uint64_t value = 0;
        for (; digit_in(at(i), base) >= 0; ++i) value = (value * base + static_cast<unsigned>(digit_in(at(i), base))) % (1ull << 32);
        if (negative) value = ((1ull << 32) - value) % (1ull << 32);
        numbers.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t most_per_read = data[0] >= 0x80 ? SIZE_MAX : data[0] % 16 + 1;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    MemorySink sink;
    TextOutput output(sink, false);
    MemorySource source(input, most_per_read);
    TextInput reader(source, output);

    const std::vector<std::int32_t> expected = model_numbers(input);
    for (const std::int32_t number : expected) {
        std::int32_t target = ~number;
        require(reader.read_integer(target), "a number the model reads is read");
        require(target == number, "each number has the model's value");
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        constexpr std::int32_t UNTOUCHED = 0x5a5a5a5a;
        std::int32_t target = UNTOUCHED;
        require(!reader.read_integer(target), "the reading ends where the model's does");
        require(target == UNTOUCHED, "a failed read leaves its target alone");
    }
    require(sink.written().empty(), "reading writes nothing");
    return 0;
}
