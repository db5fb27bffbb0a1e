// Fuzz target: the key decoder over a scripted byte source, key after key,
// against a model of the key grammar written as patterns. Each key must
// take exactly the bytes the model gives it, no byte of the next key, and
// give the model's code. In the input, FF FF stands for the byte FF and FF
// followed by anything else (or nothing) for a pause longer than the
// decoder waits for the rest of a key.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "scripted_key_source.h"

namespace {

struct ModelKey {
    std::size_t length;
    std::int32_t code;
};

constexpr int ESCAPE = 0x1B;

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

// What may follow a run of Esc: the Linux console's function keys, CSI,
// SS3, or Alt with an ASCII key.
const std::regex& escape_sequence() {
    static const std::regex pattern(R"(\[\[[@-~]?|\[[ -?]*[@-~]?|O[0-;]*[@-~]?|[\x00-\x7f])");
    return pattern;
}

// The key at the start of a burst of bytes that arrived with no pause.
ModelKey model_key(const std::vector<int>& burst) {
    const int first = burst[0];
    if (first == 0x7F) return {1, 8};
    if (first != ESCAPE && first < 0x80) return {1, first};
    if (first != ESCAPE) return model_character(burst, 0);
    if (burst.size() == 1) return {1, 27};

    std::size_t run = 1;
    while (run < burst.size() && burst[run] == ESCAPE) ++run;
    if (run == burst.size()) return {run, 0};
    if (burst[run] >= 0x80) return {run + model_character(burst, run).length, 0};
    std::string rest;
    for (std::size_t i = run; i < burst.size(); ++i) rest += static_cast<char>(burst[i]);
    std::smatch sequence;
    std::regex_search(rest, sequence, escape_sequence(), std::regex_constants::match_continuous);
    return {run + static_cast<std::size_t>(sequence.length(0)), 0};
}

std::vector<int> script_of(const std::uint8_t* data, std::size_t size) {
    std::vector<int> script;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0xFF) {
            script.push_back(data[i]);
        } else if (i + 1 < size && data[i + 1] == 0xFF) {
            script.push_back(0xFF);
            ++i;
        } else {
            script.push_back(ScriptedKeySource::PAUSE);
        }
    }
    return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<int> script = script_of(data, size);
    ScriptedKeySource source(script);
    std::size_t at = 0;
    for (;;) {
        while (at < script.size() && script[at] == ScriptedKeySource::PAUSE) ++at;
        source.expect_new_key();
        const std::size_t taken_before = source.taken();
        const std::int32_t code = decode_key(source);
        if (at == script.size()) {
            require(code == NO_KEY_CODE && source.taken() == taken_before, "no key where nothing is left");
            break;
        }
        std::size_t burst_end = at;
        while (burst_end < script.size() && script[burst_end] != ScriptedKeySource::PAUSE) ++burst_end;
        const ModelKey expected = model_key(std::vector<int>(script.begin() + static_cast<std::ptrdiff_t>(at),
                                                             script.begin() + static_cast<std::ptrdiff_t>(burst_end)));
        require(source.taken() - taken_before == expected.length, "a key takes exactly the model's bytes");
        require(code == expected.code, "a key has the model's code");
        at += expected.length;
        require(source.position() == at, "the next key begins where the model's does");
    }
    require(!source.waited_for_ever_within_a_key(), "a key's later bytes are waited for only briefly");
    require(!source.took_nothing(), "nothing is taken that was not there");
    return 0;
}
