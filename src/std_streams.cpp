/*
 * Buffers outgoing text and parses incoming integers over byte streams. Written text goes through
 * put, which either sends it at once or gathers it until flush hands it to send, the one place
 * that touches the sink. On the input side read_integer flushes the tied output, then
 * parse_integer walks the bytes with peek and advance, and peek calls refill when the chunk is
 * used up. A failure on either side sets a flag that is not cleared here.
 */
#include "std_streams.h"

#include <charconv>
#include <string>

#include "platform/standard_streams.h"

namespace {

constexpr char END_OF_INPUT_BYTE = 0x1A;

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of `c` as a digit of `base`, or -1.
int digit_value(int c, std::uint32_t base) {
    // Stays -1 for the end marker too, so the digit loop stops at the end of input. The base check
    // turns '8' in base 8 into -1.
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value >= 0 && static_cast<std::uint32_t>(value) < base ? value : -1;
}

}  // namespace

// ---- output -------------------------------------------------------------------

TextOutput::TextOutput(ByteSink& sink, bool write_through) : sink_(sink), write_through_(write_through) {}

void TextOutput::write_text(std::string_view text) { put(text); }

void TextOutput::write_integer(std::int64_t value) {
    std::array<char, 24> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)error;  // 24 places hold any 64-bit value
    put(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void TextOutput::put(std::string_view bytes) {
    if (failed_) return;
    if (write_through_) {
        send(bytes);
        return;
    }
    // Text longer than the room left is split across flushes. There is room at each pass, since a
    // full buffer is flushed at once.
    while (!bytes.empty()) {
        const std::size_t room = BUFFER_SIZE - held_;
        const std::size_t taken = bytes.size() < room ? bytes.size() : room;
        bytes.copy(buffer_.data() + held_, taken);
        held_ += taken;
        bytes.remove_prefix(taken);
        if (held_ == BUFFER_SIZE) flush();
    }
}

void TextOutput::flush() {
    if (held_ == 0) return;
    const std::string_view held(buffer_.data(), held_);
    // Emptied before sending, so bytes whose write fails are dropped and not sent again.
    held_ = 0;
    send(held);
}

void TextOutput::send(std::string_view bytes) {
    if (!failed_ && !sink_.write_all(bytes)) failed_ = true;
}

// ---- input --------------------------------------------------------------------

TextInput::TextInput(ByteSource& source, TextOutput& tied) : source_(source), tied_(tied) {}

bool TextInput::refill() {
    while (!ended_) {
        const std::size_t got = source_.read_some(chunk_.data(), chunk_.size());
        if (got == 0) {
            ended_ = true;
            break;
        }
        // Carriage returns never reach the reader.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < got; ++i) {
            if (chunk_[i] != '\r') chunk_[kept++] = chunk_[i];
        }
        next_ = 0;
        filled_ = kept;
        // A chunk of nothing but carriage returns keeps no bytes; the loop then reads on, as
        // returning false would look like the end.
        if (kept > 0) return true;
    }
    return false;
}

int TextInput::peek() {
    if (next_ == filled_ && !refill()) return END;
    const char c = chunk_[next_];
    if (c == END_OF_INPUT_BYTE) {
        ended_ = true;
        // Drops the rest of the chunk, so later peeks reach refill, which finds ended_ set and
        // reads no more.
        next_ = filled_ = 0;
        return END;
    }
    // Without the cast a 0xFF byte could come out as -1 and pass for END.
    return static_cast<unsigned char>(c);
}

bool TextInput::read_integer(std::int32_t& target) {
    if (failed_) return false;
    tied_.flush();
    if (!parse_integer(target)) failed_ = true;
    return !failed_;
}

bool TextInput::parse_integer(std::int32_t& target) {
    while (is_blank(peek())) advance();

    bool negative = false;
    if (peek() == '+' || peek() == '-') {
        negative = peek() == '-';
        advance();
    }

    std::uint32_t base = 10;
    if (peek() == '0') {
        advance();
        if (peek() == 'x' || peek() == 'X') {
            advance();
            base = 16;
            // The 0 and the x are already consumed when this fails.
            if (digit_value(peek(), base) < 0) return false;
        } else if (digit_value(peek(), 8) >= 0) {
            base = 8;
        } else {
            target = 0;  // a lone 0; what follows is left for the next read
            return true;
        }
    } else if (digit_value(peek(), base) < 0) {
        return false;
    }

    // Unsigned arithmetic wraps modulo 2^32 by definition, which is the
    // reading of an over-long number that the user gets.
    std::uint32_t value = 0;
    for (int digit = digit_value(peek(), base); digit >= 0; digit = digit_value(peek(), base)) {
        value = value * base + static_cast<std::uint32_t>(digit);
        advance();
    }
    // Negating while unsigned avoids signed overflow: for -2147483648 the value 2147483648 negates
    // to itself and converts to the lowest 32-bit integer.
    if (negative) value = 0u - value;
    target = static_cast<std::int32_t>(value);
    return true;
}

// ---- standard error -------------------------------------------------------------

void write_error_line(std::string_view line) {
    std::string whole(line);
    whole += '\n';
    standard_error().write_all(whole);
}
