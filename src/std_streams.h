// The standard-stream layer: the dialogue's text goes out on standard output
// and its numbers come in on standard input, both as text streams over the
// byte streams the platform provides (platform/standard_streams.h).
//
// Output is passed to the device at every write when standard output is a
// terminal, and otherwise held in 512 bytes and written out when full, when
// a read of standard input begins, and when the program ends. Input is taken
// in chunks of up to 512 bytes with carriage returns dropped, so a file with
// CRLF line ends reads the same; a 0x1A byte ends the input for good.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_streams.h"

class TextOutput {
public:
    // write_through: pass every write to the device at once, as a terminal
    // user expects to see each prompt before being asked.
    TextOutput(ByteSink& sink, bool write_through);
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    void write_text(std::string_view text);
    // Plain decimal: "-" before a negative value, no "+", no padding.
    void write_integer(std::int64_t value);
    void flush();

    // After the first failed write (a closed pipe, a full disk) every later
    // write is dropped: there is nobody left to tell.
    bool failed() const { return failed_; }

private:
    void put(std::string_view bytes);
    void send(std::string_view bytes);

    static constexpr std::size_t BUFFER_SIZE = 512;
    ByteSink& sink_;
    bool write_through_;
    bool failed_ = false;
    std::size_t held_ = 0;
    std::array<char, BUFFER_SIZE> buffer_{};
};

class TextInput {
public:
    // `tied` is written out before every read, so a prompt is never left
    // in the buffer while the program waits for its answer.
    TextInput(ByteSource& source, TextOutput& tied);
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    // Reads the next integer into `target`: blanks skipped, an optional sign,
    // then decimal, octal after a leading 0, or hexadecimal after 0x; the
    // value wraps modulo 2^32. A read that finds no number leaves `target`
    // and the offending byte alone, and from then on every read returns at
    // once without touching anything. Returns whether a value was stored.
    bool read_integer(std::int32_t& target);

private:
    static constexpr int END = -1;
    int peek();
    void advance() { ++next_; }
    bool refill();
    bool parse_integer(std::int32_t& target);

    static constexpr std::size_t CHUNK_SIZE = 512;
    ByteSource& source_;
    TextOutput& tied_;
    bool failed_ = false;
    bool ended_ = false;
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    std::array<char, CHUNK_SIZE> chunk_{};
};

// One line on standard error, written at once; failures are ignored.
void write_error_line(std::string_view line);
