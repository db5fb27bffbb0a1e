// The code of a key, from the fields of a Windows console key event. Kept
// free of <windows.h> so that it is the same code, and tested the same way,
// on every platform; the values are those Windows documents (the names
// differ from its macros, which would replace them).
#pragma once

#include <cstdint>
#include <optional>

namespace windows_keys {

// Bits of dwControlKeyState.
inline constexpr std::uint32_t RIGHT_ALT_HELD = 0x0001;
inline constexpr std::uint32_t LEFT_ALT_HELD = 0x0002;
inline constexpr std::uint32_t RIGHT_CTRL_HELD = 0x0004;
inline constexpr std::uint32_t LEFT_CTRL_HELD = 0x0008;
inline constexpr std::uint32_t SHIFT_HELD = 0x0010;

// Virtual-key codes the translation tells apart. The letter keys are 'A'
// to 'Z'.
inline constexpr std::uint16_t VIRTUAL_KEY_TAB = 0x09;
inline constexpr std::uint16_t VIRTUAL_KEY_SHIFT = 0x10;
inline constexpr std::uint16_t VIRTUAL_KEY_CONTROL = 0x11;
inline constexpr std::uint16_t VIRTUAL_KEY_ALT = 0x12;
inline constexpr std::uint16_t VIRTUAL_KEY_CAPS_LOCK = 0x14;
inline constexpr std::uint16_t VIRTUAL_KEY_LEFT_WINDOWS = 0x5B;
inline constexpr std::uint16_t VIRTUAL_KEY_RIGHT_WINDOWS = 0x5C;
inline constexpr std::uint16_t VIRTUAL_KEY_NUM_LOCK = 0x90;
inline constexpr std::uint16_t VIRTUAL_KEY_SCROLL_LOCK = 0x91;
// Left and right Shift, Ctrl and Alt, in that order.
inline constexpr std::uint16_t VIRTUAL_KEY_LEFT_SHIFT = 0xA0;
inline constexpr std::uint16_t VIRTUAL_KEY_RIGHT_ALT = 0xA5;

struct KeyEvent {
    bool pressed = false;            // bKeyDown
    std::uint16_t virtual_key = 0;   // wVirtualKeyCode
    std::uint8_t character = 0;      // uChar.AsciiChar: a byte in the input code page, 0 for none
    std::uint32_t control_keys = 0;  // dwControlKeyState
};

// The code the event ends the key wait with, or nothing for an event that
// is passed over: a release, or a modifier or lock key pressed alone.
//   a key that types a character   its byte, 1 to 255 (above 127 in the
//                                  input code page)
//   Shift with a letter            its capital, Caps Lock on or not
//   Ctrl with a letter             1 to 26, with Shift or without
//   Alt with a key (not AltGr),
//   Shift or Ctrl with Tab,
//   a key that types nothing       0
std::optional<std::int32_t> key_code(const KeyEvent& event);

}  // namespace windows_keys
