// The standard-stream layer: how numbers are read, and when output leaves
// the buffer.

#include "std_streams.h"

#include "platform/posix/descriptor_streams.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A pipe whose read end is the test's and whose write end goes to the code
// under test, or the other way round.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read_end = ends[0];
        write_end = ends[1];
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
    // Everything in the pipe right now, without waiting.
    std::string drain() {
        std::string taken;
        ::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) | O_NONBLOCK);
        char chunk[4096];
        for (ssize_t got; (got = ::read(read_end, chunk, sizeof chunk)) > 0;) taken.append(chunk, static_cast<std::size_t>(got));
        return taken;
    }
};

// A pipe already holding `text`, then closed: standard input from a file.
struct InputPipe : Pipe {
    explicit InputPipe(const std::string& text) {
        EXPECT_EQ(::write(write_end, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close_write();
    }
};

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

TEST_P(NumberReader, ReadsEachNumberInTurn) {
    const ReadCase& c = GetParam();
    InputPipe source(c.input);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    DescriptorSink output_sink(null_fd);
    TextOutput output(output_sink, false);
    DescriptorSource input_source(source.read_end);
    TextInput input(input_source, output);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
        std::int32_t target = UNTOUCHED;
        const bool stored = input.read_integer(target);
        EXPECT_EQ(stored, c.reads[i].has_value()) << "read " << i;
        EXPECT_EQ(target, c.reads[i].value_or(UNTOUCHED)) << "read " << i;
    }
    ::close(null_fd);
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

TEST(TextOutput, WritesIntegersInPlainDecimal) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"}, {7, "7"}, {-7, "-7"}, {4294967294, "4294967294"},
        {INT64_MIN, "-9223372036854775808"}, {INT64_MAX, "9223372036854775807"}};
    for (const auto& [value, text] : cases) {
        Pipe sink;
        DescriptorSink output_sink(sink.write_end);
        TextOutput output(output_sink, true);
        output.write_integer(value);
        EXPECT_EQ(sink.drain(), text);
    }
}

TEST(TextOutput, WriteThroughPassesEveryWriteAtOnce) {
    Pipe sink;
    DescriptorSink output_sink(sink.write_end);
    TextOutput output(output_sink, true);
    output.write_text("w[");
    EXPECT_EQ(sink.drain(), "w[");
    output.write_integer(12);
    EXPECT_EQ(sink.drain(), "12");
}

TEST(TextOutput, BufferedOutputLeavesOnlyWhenFullOrFlushed) {
    Pipe sink;
    DescriptorSink output_sink(sink.write_end);
    TextOutput output(output_sink, false);
    output.write_text(std::string(511, 'a'));
    EXPECT_EQ(sink.drain(), "");
    output.write_text("bc");
    EXPECT_EQ(sink.drain(), std::string(511, 'a') + "b");
    output.flush();
    EXPECT_EQ(sink.drain(), "c");
}

TEST(TextOutput, ReadWritesOutHeldTextUntilAReadFails) {
    Pipe sink;
    DescriptorSink output_sink(sink.write_end);
    TextOutput output(output_sink, false);
    InputPipe source("5 x 6");
    DescriptorSource input_source(source.read_end);
    TextInput input(input_source, output);
    std::int32_t target = 0;

    output.write_text("first:");
    EXPECT_TRUE(input.read_integer(target));
    EXPECT_EQ(sink.drain(), "first:");

    output.write_text("second:");
    EXPECT_FALSE(input.read_integer(target));
    EXPECT_EQ(sink.drain(), "second:");

    output.write_text("third:");
    EXPECT_FALSE(input.read_integer(target));
    EXPECT_EQ(sink.drain(), "") << "a read after a failure must not write anything out";
    output.flush();
    EXPECT_EQ(sink.drain(), "third:");
}

TEST(TextOutput, FailedWriteStopsLaterWritesWithoutEndingTheProcess) {
    std::signal(SIGPIPE, SIG_IGN);
    {
        Pipe sink;
        sink.close_read();
        DescriptorSink output_sink(sink.write_end);
        TextOutput output(output_sink, true);
        EXPECT_FALSE(output.failed());
        output.write_text("nobody reads this");
        EXPECT_TRUE(output.failed());
        output.write_integer(5);
        EXPECT_TRUE(output.failed());
    }
    {
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        DescriptorSink output_sink(full);
        TextOutput output(output_sink, false);
        output.write_text(std::string(600, 'x'));
        EXPECT_TRUE(output.failed());
        ::close(full);
    }
}

}  // namespace
