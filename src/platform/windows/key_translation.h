// The code of a key, from the fields of a Windows console key event and
// what the console's input code page makes of its character. Kept free of
// <windows.h> so that it is the same code, and tested the same way, on every
// platform; the values are those Windows documents (the names differ from
// its macros, which would replace them).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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

// The console's UTF-8 input code page: in it, the key's code is the one
// the Linux program gives in a UTF-8 terminal.
inline constexpr std::uint32_t UTF8_CODE_PAGE = 65001;

struct KeyEvent {
    bool pressed = false;            // bKeyDown
    std::uint16_t virtual_key = 0;   // wVirtualKeyCode
    char32_t character = 0;          // uChar.UnicodeChar, or a surrogate pair joined; 0 for none
    std::uint32_t control_keys = 0;  // dwControlKeyState

    bool operator==(const KeyEvent&) const = default;
};

// The character converted to the console's input code page with no best
// fit (WideCharToMultiByte with WC_NO_BEST_FIT_CHARS).
struct CodePageForm {
    std::uint32_t code_page = 0;  // GetConsoleCP
    std::string_view bytes;       // what the character became; empty if it could not be converted
    bool lacking = false;         // the default character stood in for it: the page has none
};

// The character's code: ASCII as it is; otherwise its byte in the input
// code page, 128 to 255, if it is one byte there; in the UTF-8 code page
// the Latin-1 code of U+00A0 to U+00FF. Nothing for any other character: one
// the page lacks, one that takes two bytes there, a surrogate half or a
// character beyond the Basic Multilingual Plane.
std::optional<std::uint8_t> code_page_byte(char32_t character, const CodePageForm& form);

// The code the event ends the key wait with, or nothing for an event that
// is passed over: a release, or a modifier or lock key pressed alone.
//   a key that types a character   its code_page_byte, 0 for none
//   Shift with a letter            its capital, Caps Lock on or not
//   Ctrl with a letter             1 to 26, with Shift or without
//   Alt with a key (not AltGr),
//   Shift or Ctrl with Tab,
//   a key that types nothing       0
std::optional<std::int32_t> key_code(const KeyEvent& event, const CodePageForm& form);

constexpr bool is_first_half(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_second_half(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A character beyond the Basic Multilingual Plane comes as two key presses,
// one for each UTF-16 half: they are joined into one key.
class SurrogatePairs {
public:
    // The event with its whole character; nothing while a first half waits
    // for its second, releases meanwhile passed over. A press of anything
    // but the second half leaves the first alone: the first half's event is
    // the key then, and the press that broke the pair is taken with it.
    std::optional<KeyEvent> join(const KeyEvent& event);

private:
    std::optional<KeyEvent> first_half_;
};

}  // namespace windows_keys
