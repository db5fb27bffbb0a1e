// Byte streams over Windows handles: files, pipes whose other end has gone,
// and handles that are no handles, as a redirected standard stream can be.

#include "platform/windows/handle_streams.h"
#include "platform/windows/line_end_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "temporary_file.h"

namespace {


// The values run from 0 to 250 and begin again, so line feeds, carriage returns and nuls are all
// among them. 251 shares no factor with chunk sizes such as 512, so a lost or repeated chunk
// shows: byte 512 is 10, not 0.
std::string numbered_bytes(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(i % 251);
    return bytes;
}

TEST(HandleSink, WritesEveryByteToAFileUnchanged) {
    TemporaryFile file;
    const HANDLE handle = file.open(GENERIC_WRITE);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    HandleStream sink(handle);
    EXPECT_TRUE(sink.write_all("w[1][2]:"));
    // The second write has to continue where the first ended, and 70000 bytes are more than a
    // 16-bit count can hold.
    EXPECT_TRUE(sink.write_all(numbered_bytes(70000)));
    CloseHandle(handle);
    EXPECT_EQ(file.contents(), "w[1][2]:" + numbered_bytes(70000));
}

TEST(HandleSink, TextOnAFileEndsItsLinesWithCarriageReturns) {
    TemporaryFile file;
    const HANDLE handle = file.open(GENERIC_WRITE);
    HandleStream device(handle);
    LineEndSink sink(device);
    // Each of the two line feeds, the first and the last character here, gains a carriage return
    // on its way through the sink to the device.
    EXPECT_TRUE(sink.write_all("\nEnter City Number:w[1][1]:=0\n"));
    CloseHandle(handle);
    EXPECT_EQ(file.contents(), "\r\nEnter City Number:w[1][1]:=0\r\n");
}

TEST(HandleSink, FailsOnAPipeWithoutReader) {
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    // With the only read handle closed, a write fails at once instead of waiting for room, and
    // write_all has to report that as false.
    CloseHandle(reader);
    HandleStream sink(writer);
    EXPECT_FALSE(sink.write_all("Kotahtarin masir:3"));
    CloseHandle(writer);
}

TEST(HandleSink, FailsOnAMissingHandle) {
    HandleStream sink(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(sink.write_all("x"));
    // Null is tested as well because GetStdHandle returns it, not INVALID_HANDLE_VALUE, when a
    // process has no such standard handle.
    HandleStream none(nullptr);
    EXPECT_FALSE(none.write_all("x"));
}

TEST(HandleSource, ReadsAFileInChunksOfAtMostTheRoomGivenThenEnds) {
    const std::string contents = numbered_bytes(1300);
    TemporaryFile file(contents);
    const HANDLE handle = file.open(GENERIC_READ);
    HandleStream source(handle);
    std::string read;
    char chunk[512];
    // 1300 bytes need at least three reads, 512 + 512 + 276 when each is filled; the 0 after them
    // ends the loop.
    for (std::size_t got; (got = source.read_some(chunk, sizeof chunk)) > 0;) {
        EXPECT_LE(got, sizeof chunk);
        read.append(chunk, got);
    }
    EXPECT_EQ(read, contents);
    EXPECT_EQ(source.read_some(chunk, sizeof chunk), 0u) << "the end holds";
    CloseHandle(handle);
}

TEST(HandleSource, EndsWhenThePipesWriterHasGone) {
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    DWORD written = 0;
    // Three bytes fit in the pipe's buffer, so this returns with no reader running, and they stay
    // readable after the writer is closed.
    WriteFile(writer, "12 ", 3, &written, nullptr);
    CloseHandle(writer);
    HandleStream source(reader);
    char chunk[512];
    // The read must hand over the 3 bytes there are rather than wait to fill all 512.
    ASSERT_EQ(source.read_some(chunk, sizeof chunk), 3u);
    EXPECT_EQ(std::string(chunk, 3), "12 ");
    EXPECT_EQ(source.read_some(chunk, sizeof chunk), 0u);
    CloseHandle(reader);
}

TEST(HandleSource, EndsAtOnceOnAMissingHandle) {
    HandleStream source(INVALID_HANDLE_VALUE);
    char chunk[16];
    EXPECT_EQ(source.read_some(chunk, sizeof chunk), 0u);
}

// A pipe whose given end is in no-wait mode, as a program at the other end
// may leave it: reads of an empty pipe and writes to a full one return at
// once.
class NoWaitPipe {
public:
    enum class End { Reader, Writer };

    // If either call fails, set_ stays false. Only the chosen end gets the no-wait mode; the other
    // end still blocks, which the tests' helper threads rely on.
    explicit NoWaitPipe(End end) {
        if (!CreatePipe(&reader_, &writer_, nullptr, PIPE_BUFFER)) return;
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        set_ = SetNamedPipeHandleState(end == End::Reader ? reader_ : writer_, &mode, nullptr, nullptr) != 0;
    }
    ~NoWaitPipe() {
        close_writer();
        if (reader_ != nullptr) CloseHandle(reader_);
    }
    // The object owns both handles, so a copy would close them a second time.
    NoWaitPipe(const NoWaitPipe&) = delete;
    NoWaitPipe& operator=(const NoWaitPipe&) = delete;

    bool set() const { return set_; }
    HANDLE reader() const { return reader_; }
    HANDLE writer() const { return writer_; }
    // Clearing the handle lets a test close the writer early, to mark the end of input, without
    // the destructor closing it again.
    void close_writer() {
        if (writer_ != nullptr) CloseHandle(writer_);
        writer_ = nullptr;
    }

    static constexpr DWORD PIPE_BUFFER = 4096;

private:
    HANDLE reader_ = nullptr;
    HANDLE writer_ = nullptr;
    bool set_ = false;
};

// The delay gives the stream under test time to meet the empty or full pipe before the helper
// thread acts.
constexpr auto A_WHILE = std::chrono::milliseconds(200);

// As on POSIX, an input that has nothing yet is waited for, not taken for
// its end.
TEST(HandleSource, WaitsForAPipeInNoWaitModeThatHasNothingYet) {
    NoWaitPipe pipe(NoWaitPipe::End::Reader);
    if (!pipe.set()) GTEST_SKIP() << "this system cannot put a pipe in no-wait mode, error " << GetLastError();
    std::thread writer([&] {
        std::this_thread::sleep_for(A_WHILE);
        DWORD written = 0;
        WriteFile(pipe.writer(), "3 ", 2, &written, nullptr);
        pipe.close_writer();
    });
    HandleStream source(pipe.reader());
    char chunk[16];
    const std::size_t got = source.read_some(chunk, sizeof chunk);
    // The join comes before the assertion: a failed ASSERT leaves the function, and destroying a
    // thread that is still joinable ends the program.
    writer.join();
    ASSERT_EQ(got, 2u);
    EXPECT_EQ(std::string(chunk, got), "3 ");
    EXPECT_EQ(source.read_some(chunk, sizeof chunk), 0u) << "the writer has gone: the end";
}

// A write that takes nothing for now is tried again until the reader makes
// room: every byte arrives, in order.
TEST(HandleSink, WaitsForRoomInAFullPipeInNoWaitMode) {
    NoWaitPipe pipe(NoWaitPipe::End::Writer);
    if (!pipe.set()) GTEST_SKIP() << "this system cannot put a pipe in no-wait mode, error " << GetLastError();
    // 4096 * 16 is 65536 bytes, sixteen times the buffer size asked for, so the pipe fills while
    // the reader sleeps.
    const std::string bytes = numbered_bytes(static_cast<int>(NoWaitPipe::PIPE_BUFFER) * 16);
    std::string read;
    std::thread reader([&] {
        std::this_thread::sleep_for(A_WHILE);
        char chunk[512];
        DWORD got = 0;
        while (ReadFile(pipe.reader(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
            read.append(chunk, got);
        }
    });
    HandleStream sink(pipe.writer());
    const bool written = sink.write_all(bytes);
    // The reader's loop ends only when the writer is closed and the pipe drained, so joining first
    // would wait forever.
    pipe.close_writer();
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(read, bytes);
}

}  // namespace
