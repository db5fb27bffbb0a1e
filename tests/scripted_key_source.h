// A key byte source that plays back a script of bytes and pauses, for tests
// and fuzz targets of the key decoder: a pause is a silence longer than the
// decoder waits for the rest of a key, and only a wait for a new key outlasts
// it. It tells how many bytes have been taken, and whether the decoder ever
// waited without a limit in the middle of a key.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/posix/key_decoder.h"

class ScriptedKeySource : public KeyByteSource {
public:
    static constexpr int PAUSE = -2;

    explicit ScriptedKeySource(std::vector<int> script) : script_(std::move(script)) {}

    // Called before each key: from here on only the first peek may wait for ever.
    void expect_new_key() { at_key_start_ = true; }

    int peek(int timeout_ms) override {
        if (timeout_ms == WAIT_FOR_EVER) {
            if (!at_key_start_) waited_for_ever_within_a_key_ = true;
            while (next_ < script_.size() && script_[next_] == PAUSE) ++next_;
        }
        at_key_start_ = false;
        if (next_ == script_.size() || script_[next_] == PAUSE) return NO_BYTE;
        return script_[next_];
    }

    void take() override {
        if (next_ < script_.size() && script_[next_] != PAUSE) {
            ++next_;
            ++taken_;
        } else {
            took_nothing_ = true;
        }
    }

    std::size_t taken() const { return taken_; }
    std::size_t position() const { return next_; }
    bool at_end() const { return next_ == script_.size(); }
    bool waited_for_ever_within_a_key() const { return waited_for_ever_within_a_key_; }
    // take() when the last peek gave no byte.
    bool took_nothing() const { return took_nothing_; }

private:
    std::vector<int> script_;
    std::size_t next_ = 0;
    std::size_t taken_ = 0;
    bool at_key_start_ = true;
    bool waited_for_ever_within_a_key_ = false;
    bool took_nothing_ = false;
};
