// Byte streams over Windows handles: files, pipes whose other end has gone,
// and handles that are no handles, as a redirected standard stream can be.

#include "platform/windows/handle_streams.h"
#include "platform/windows/line_end_sink.h"

#include <gtest/gtest.h>

#include <string>

#include "temporary_file.h"

namespace {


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
    EXPECT_TRUE(sink.write_all(numbered_bytes(70000)));
    CloseHandle(handle);
    EXPECT_EQ(file.contents(), "w[1][2]:" + numbered_bytes(70000));
}

TEST(HandleSink, TextOnAFileEndsItsLinesWithCarriageReturns) {
    TemporaryFile file;
    const HANDLE handle = file.open(GENERIC_WRITE);
    HandleStream device(handle);
    LineEndSink sink(device);
    EXPECT_TRUE(sink.write_all("\nEnter City Number:w[1][1]:=0\n"));
    CloseHandle(handle);
    EXPECT_EQ(file.contents(), "\r\nEnter City Number:w[1][1]:=0\r\n");
}

TEST(HandleSink, FailsOnAPipeWithoutReader) {
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    CloseHandle(reader);
    HandleStream sink(writer);
    EXPECT_FALSE(sink.write_all("Kotahtarin masir:3"));
    CloseHandle(writer);
}

TEST(HandleSink, FailsOnAMissingHandle) {
    HandleStream sink(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(sink.write_all("x"));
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
    WriteFile(writer, "12 ", 3, &written, nullptr);
    CloseHandle(writer);
    HandleStream source(reader);
    char chunk[512];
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

}  // namespace
