// The number reader of the standard-stream layer, fed from memory: the forms
// of a number, where one ends, and how the input ends. Portable: it runs
// wherever the program does.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "memory_streams.h"
#include "std_streams.h"

namespace {

constexpr std::int32_t UNTOUCHED = 777;

struct ReadCase {
    const char* name;
    std::string input;
    // One entry per read in turn: the value stored, or nullopt for a read
    // that fails and leaves its target alone.
    std::vector<std::optional<std::int32_t>> reads;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class NumberReader : public testing::TestWithParam<ReadCase> {};

// Whole, and as a slow pipe or a typist hands it over: the chunks the input
// arrives in must not change what is read.
TEST_P(NumberReader, ReadsEachNumberInTurnHoweverTheInputArrives) {
    const ReadCase& c = GetParam();
    for (const std::size_t most_per_read : {SIZE_MAX, std::size_t{1}, std::size_t{3}}) {
        MemorySink output_sink;
        TextOutput output(output_sink, false);
        MemorySource input_source(c.input, most_per_read);
        TextInput input(input_source, output);
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            std::int32_t target = UNTOUCHED;
            const bool stored = input.read_integer(target);
            EXPECT_EQ(stored, c.reads[i].has_value()) << "read " << i << ", chunks of " << most_per_read;
            EXPECT_EQ(target, c.reads[i].value_or(UNTOUCHED)) << "read " << i << ", chunks of " << most_per_read;
        }
    }
}

const std::optional<std::int32_t> FAILS = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Forms, NumberReader,
    testing::Values(
        ReadCase{"decimal_then_end", "42", {42, FAILS}},
        ReadCase{"blanks_skipped", " \t\n\v\f\r42\n", {42, FAILS}},
        ReadCase{"several_on_one_line", "1 2  3\n4", {1, 2, 3, 4, FAILS}},
        ReadCase{"signs", "+7 -7 -0", {7, -7, 0}},
        ReadCase{"octal", "010 -010 007 00", {8, -8, 7, 0}},
        ReadCase{"hexadecimal", "0x1A 0X1a 0xffffffff -0x10", {26, 26, -1, -16}},
        ReadCase{"zero_leaves_next_digit", "08", {0, 8, FAILS}},
        ReadCase{"zero_leaves_nine", "09", {0, 9}},
        ReadCase{"zero_then_end", "0", {0, FAILS}},
        ReadCase{"digits_end_at_non_digit", "12ab", {12, FAILS}},
        ReadCase{"octal_ends_at_eight", "0178", {15, 8}},
        ReadCase{"wraps_modulo_2_to_32",
                 "4294967296 4294967295 2147483648 -2147483648 2147483647 4294967297",
                 {0, -1, INT_MIN, INT_MIN, INT_MAX, 1}},
        ReadCase{"wraps_in_other_bases", "0x100000001 040000000000 -0x80000000", {1, 0, INT_MIN}},
        ReadCase{"edge_of_32_bits", "0x80000000 0x80000001 -2147483647 2147483649", {INT_MIN, INT_MIN + 1, INT_MIN + 1, INT_MIN + 1}},
        ReadCase{"empty", "", {FAILS, FAILS}},
        ReadCase{"only_blanks", "  \n ", {FAILS}},
        ReadCase{"letter", "x5", {FAILS, FAILS}},
        ReadCase{"sign_alone", "-", {FAILS}},
        ReadCase{"sign_then_blank", "- 5", {FAILS, FAILS}},
        ReadCase{"two_signs", "+-5", {FAILS}},
        ReadCase{"hex_prefix_alone", "0x", {FAILS}},
        ReadCase{"hex_prefix_then_non_digit", "0xg 5", {FAILS, FAILS}},
        ReadCase{"failure_is_final", "3.5 7", {3, FAILS, FAILS}},
        ReadCase{"crlf_reads_as_lf", "1\r\n2\r\n", {1, 2, FAILS}},
        ReadCase{"carriage_return_dropped_inside_number", "1\r2", {12}},
        ReadCase{"ctrl_z_ends_input", "5\x1a" "6", {5, FAILS, FAILS}},
        ReadCase{"ctrl_z_first", "\x1a" "5", {FAILS}},
        ReadCase{"number_across_chunks", std::string(510, ' ') + "123456 7", {123456, 7}},
        ReadCase{"carriage_returns_across_chunks", std::string(600, '\r') + "9", {9}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

}  // namespace
