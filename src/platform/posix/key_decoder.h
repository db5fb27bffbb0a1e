// The decoding of one key from the bytes a terminal sends for it, over a
// byte source that can show the next byte without taking it, so that a byte
// which cannot belong to the key is left where it is. The terminal is one
// such source; tests and fuzz targets feed their own.
#pragma once

#include <cstdint>

class KeyByteSource {
public:
    static constexpr int NO_BYTE = -1;
    static constexpr int WAIT_FOR_EVER = -1;

    virtual ~KeyByteSource() = default;
    // The next byte (0..255) without taking it, if it arrives within
    // timeout_ms of the byte taken last (of the call, for the first);
    // NO_BYTE on time-out, at the end or on an error.
    // Asked again before take(), it gives the same byte at once.
    virtual int peek(int timeout_ms) = 0;
    // Takes the byte the last peek gave.
    virtual void take() = 0;
};

// How long each of a key's later bytes may take to arrive after the one
// before; a lone Esc is told apart from an escape sequence by this silence.
inline constexpr int SEQUENCE_WAIT_MS = 100;

// Key codes that stand for more than one key.
inline constexpr std::int32_t ESC_KEY_CODE = 27;
inline constexpr std::int32_t BACKSPACE_KEY_CODE = 8;
// Keys that type no character: function keys, arrows, editing keys, Alt
// combinations, and characters outside Latin-1.
inline constexpr std::int32_t NO_CHARACTER_CODE = 0;
// No key could be read.
inline constexpr std::int32_t NO_KEY_CODE = -1;

// Takes the bytes of one key, and no byte more, and gives its code:
//   Enter (CR)              13        Esc alone            27
//   Backspace (DEL or ^H)   8         Tab                  9
//   Ctrl+A .. Ctrl+Z        1 .. 26   other ASCII          its code
//   a Latin-1 character     its code (160 .. 255), other non-ASCII 0
//   any key sending an escape sequence, Alt with a key    0
//   a mouse report, a bracketed paste, a terminal's reply  0
// NO_KEY_CODE when the source gives no first byte. The sequences known are
// listed in key_decoder.cpp.
std::int32_t decode_key(KeyByteSource& source);
