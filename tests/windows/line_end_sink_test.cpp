// The CR LF line ends of Windows output, over a device that records each
// write it is given, or refuses one.

#include "platform/windows/line_end_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingDevice : public ByteSink {
public:
    // refuse_from: the index of the first write that fails, -1 for none.
    explicit RecordingDevice(int refuse_from = -1) : refuse_from_(refuse_from) {}

    bool write_all(std::string_view bytes) override {
        if (refuse_from_ >= 0 && static_cast<int>(writes.size()) >= refuse_from_) return false;
        writes.emplace_back(bytes);
        return true;
    }

    std::string everything() const {
        std::string all;
        for (const std::string& piece : writes) all += piece;
        return all;
    }

    std::vector<std::string> writes;

private:
    int refuse_from_;
};

struct LineEndCase {
    const char* name;
    std::string written;
    std::string arrived;
};

void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class LineEnds : public testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, ArriveAsCarriageReturnAndLineFeedInOneWrite) {
    RecordingDevice device;
    LineEndSink sink(device);
    EXPECT_TRUE(sink.write_all(GetParam().written));
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0], GetParam().arrived);
}

INSTANTIATE_TEST_SUITE_P(
    Text, LineEnds,
    testing::Values(LineEndCase{"no_line_feed", "w[1][2]:", "w[1][2]:"}, LineEndCase{"lone_line_feed", "\n", "\r\n"},
                    LineEndCase{"prompt_after_line_feed", "\nEnter City Number:", "\r\nEnter City Number:"},
                    LineEndCase{"line_feeds_in_a_row", "=0\n\n\n", "=0\r\n\r\n\r\n"},
                    // A carriage return already there is left alone.
                    LineEndCase{"carriage_return_kept", "a\r\nb\r", "a\r\r\nb\r"},
                    LineEndCase{"zero_byte_kept", std::string("a\0\nb", 4), std::string("a\0\r\nb", 5)},
                    // A full buffer of output made of line feeds still goes out whole.
                    LineEndCase{"buffer_of_line_feeds", std::string(512, '\n'), [] {
                                    std::string crlf;
                                    for (int i = 0; i < 512; ++i) crlf += "\r\n";
                                    return crlf;
                                }()}),
    [](const testing::TestParamInfo<LineEndCase>& info) { return std::string(info.param.name); });

TEST(LineEndSink, EmptyWriteSucceedsWithoutTouchingTheDevice) {
    RecordingDevice device(0);
    LineEndSink sink(device);
    EXPECT_TRUE(sink.write_all(""));
    EXPECT_TRUE(device.writes.empty());
}

// A long write reaches the device complete and in order, in pieces none of
// which splits a CR LF pair.
TEST(LineEndSink, LongWriteArrivesCompleteInPieces) {
    std::string written;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        const char byte = i % 7 == 0 ? '\n' : static_cast<char>('a' + i % 26);
        written += byte;
        if (byte == '\n') expected += '\r';
        expected += byte;
    }
    RecordingDevice device;
    LineEndSink sink(device);
    EXPECT_TRUE(sink.write_all(written));
    EXPECT_GT(device.writes.size(), 1u);
    EXPECT_EQ(device.everything(), expected);
    for (const std::string& piece : device.writes) {
        EXPECT_NE(piece.back(), '\r') << "a piece ends between CR and LF";
    }
}

TEST(LineEndSink, RefusedPieceFailsTheWriteAndStopsIt) {
    RecordingDevice device(1);
    LineEndSink sink(device);
    EXPECT_FALSE(sink.write_all(std::string(3000, '\n')));
    EXPECT_EQ(device.writes.size(), 1u);
}

TEST(LineEndSink, RefusedSmallWriteFails) {
    RecordingDevice device(0);
    LineEndSink sink(device);
    EXPECT_FALSE(sink.write_all("x\n"));
}

}  // namespace
