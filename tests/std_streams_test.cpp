// The standard-stream layer over POSIX descriptors: when output leaves the
// buffer, what a failed write does, and input that is not ready yet. The
// number reader itself is tested from memory in number_reader_test.cpp.

#include "std_streams.h"

#include "platform/posix/descriptor_streams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <thread>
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

// A pipe or terminal left non-blocking has nothing yet rather than nothing
// more: the read waits for the writer as a blocking read would.
TEST(DescriptorSource, WaitsForANonBlockingInputInsteadOfEndingIt) {
    Pipe source;
    ::fcntl(source.read_end, F_SETFL, ::fcntl(source.read_end, F_GETFL) | O_NONBLOCK);
    std::thread late_writer([&source] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(source.write_end, "12", 2), 2);
        source.close_write();
    });
    DescriptorSource input(source.read_end);
    char bytes[8];
    EXPECT_EQ(input.read_some(bytes, sizeof bytes), 2u);
    EXPECT_EQ(std::string(bytes, 2), "12");
    late_writer.join();
    EXPECT_EQ(input.read_some(bytes, sizeof bytes), 0u) << "the end of the input is still the end";
}

}  // namespace
