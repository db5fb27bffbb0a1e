// Fuzz target: the key decoder over a byte source with time, key after key,
// against a model of the key grammar written as patterns. Each byte arrives
// some milliseconds after the one before; a key's bytes are those that come
// each within a tenth of a second of the one before, as far as they fit the
// grammar. Each key must take exactly the bytes the model gives it, no byte
// of the next key, and give the model's code.
//
// In the input, FF p (p not FF) makes the next byte arrive p ms later than
// it would (pauses add up), FF FF stands for the byte FF, and every byte
// arrives 1 ms after the one before unless paused.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/posix/key_decoder.h"

namespace {

// The silence after which a key's next byte is the next key's: a tenth of a
// second, as the terminal's documentation promises.
constexpr std::int64_t KEY_PAUSE_MS = 100;
constexpr int ESCAPE = 0x1B;

struct TimedByte {
    int value;
    std::int64_t arrives_at_ms;
};

std::vector<TimedByte> bytes_of(const std::uint8_t* data, std::size_t size) {
    std::vector<TimedByte> bytes;
    std::int64_t now = 0;
    std::int64_t pause = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size && data[i + 1] != 0xFF) {
            pause += data[++i];
            continue;
        }
        if (data[i] == 0xFF && ++i == size) break;
        now += 1 + pause;
        pause = 0;
        bytes.push_back({data[i], now});
    }
    return bytes;
}

// Plays the bytes back in time: a peek sees the next byte if it arrives
// within the time asked for after the byte taken last.
class TimedKeySource : public KeyByteSource {
public:
    explicit TimedKeySource(const std::vector<TimedByte>& bytes) : bytes_(bytes) {}

    void expect_new_key() { at_key_start_ = true; }

    int peek(int timeout_ms) override {
        const bool first_of_key = at_key_start_;
        at_key_start_ = false;
        peeked_ = false;
        if (next_ == bytes_.size()) return NO_BYTE;
        if (timeout_ms == WAIT_FOR_EVER) {
            require(first_of_key, "only a key's first byte is waited for without a limit");
        } else if (timeout_ms < 0 || bytes_[next_].arrives_at_ms - last_taken_at_ > timeout_ms) {
            return NO_BYTE;
        }
        peeked_ = true;
        return bytes_[next_].value;
    }

    void take() override {
        require(peeked_, "only a byte seen is taken");
        last_taken_at_ = bytes_[next_].arrives_at_ms;
        ++next_;
        peeked_ = false;
    }

    std::size_t position() const { return next_; }

private:
    const std::vector<TimedByte>& bytes_;
    std::size_t next_ = 0;
    std::int64_t last_taken_at_ = 0;
    bool at_key_start_ = true;
    bool peeked_ = false;
};

struct ModelKey {
    std::size_t length;
    std::int32_t code;
};

// A character in UTF-8 at `at`: the lead's leading one bits give its length
// (two to six bytes), of which as many continuations as follow are taken.
ModelKey model_character(const std::vector<int>& burst, std::size_t at) {
    const int leading_ones = std::countl_one(static_cast<std::uint8_t>(burst[at]));
    const std::size_t continuations = leading_ones >= 2 && leading_ones <= 6 ? static_cast<std::size_t>(leading_ones - 1) : 0;
    std::size_t length = 1;
    while (length <= continuations && at + length < burst.size() && (burst[at + length] >> 6) == 0b10) ++length;
    std::int32_t code = 0;
    if ((burst[at] == 0xC2 || burst[at] == 0xC3) && length == 2) {
        const std::int32_t code_point = ((burst[at] & 0x1F) << 6) | (burst[at + 1] & 0x3F);
        if (code_point >= 0xA0) code = code_point;
    }
    return {length, code};
}

// What may follow a run of Esc, first match first: the Linux console's
// function keys, an X10 mouse report, a bracketed paste up to its end, CSI,
// SS3, or Alt with an ASCII key.
const std::regex& escape_sequence() {
    static const std::regex pattern(
        R"(\[\[[@-~]?|\[M[\s\S]{0,3}|\[200~(?:[\s\S]*?\x1b\[201~|[\s\S]*)|\[[ -?]*[@-~]?|O[0-;]*[@-~]?|[\x00-\x7f])");
    return pattern;
}

// A terminal's string: OSC up to BEL or ST, DCS, SOS, PM and APC up to ST.
// Its terminator is the second group.
const std::regex& terminal_string() {
    static const std::regex pattern(R"((\][^\x07\x1b]*|[PX^_][^\x1b]*)(\x07|\x1b\\)?)");
    return pattern;
}

std::string text_of(const std::vector<int>& burst, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < burst.size(); ++i) text += static_cast<char>(burst[i]);
    return text;
}

// The key at the start of a burst of bytes that each came in time.
ModelKey model_key(const std::vector<int>& burst) {
    const int first = burst[0];
    if (first == 0x7F) return {1, 8};
    if (first != ESCAPE && first < 0x80) return {1, first};
    if (first != ESCAPE) return model_character(burst, 0);
    if (burst.size() == 1) return {1, 27};

    std::size_t at = 0;
    for (;;) {
        while (at < burst.size() && burst[at] == ESCAPE) ++at;
        if (at == burst.size()) return {at, 0};
        if (burst[at] >= 0x80) return {at + model_character(burst, at).length, 0};
        const std::string rest = text_of(burst, at);
        std::smatch found;
        if (std::regex_search(rest, found, terminal_string(), std::regex_constants::match_continuous)) {
            const std::size_t end = at + static_cast<std::size_t>(found.length(0));
            // An Esc that is no terminator cuts the string short and goes on as an Esc of the same key.
            if (found[2].matched || end == burst.size()) return {end, 0};
            at = end;
            continue;
        }
        std::regex_search(rest, found, escape_sequence(), std::regex_constants::match_continuous);
        return {at + static_cast<std::size_t>(found.length(0)), 0};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<TimedByte> bytes = bytes_of(data, size);
    TimedKeySource source(bytes);
    std::size_t at = 0;
    for (;;) {
        source.expect_new_key();
        const std::int32_t code = decode_key(source);
        if (at == bytes.size()) {
            require(code == NO_KEY_CODE && source.position() == at, "no key where nothing is left");
            break;
        }
        std::vector<int> burst{bytes[at].value};
        for (std::size_t i = at + 1; i < bytes.size() && bytes[i].arrives_at_ms - bytes[i - 1].arrives_at_ms <= KEY_PAUSE_MS; ++i) {
            burst.push_back(bytes[i].value);
        }
        const ModelKey expected = model_key(burst);
        require(source.position() - at == expected.length, "a key takes exactly the model's bytes");
        require(code == expected.code, "a key has the model's code");
        at += expected.length;
    }
    return 0;
}
