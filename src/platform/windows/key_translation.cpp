// The code of a key from a Windows console key event, without <windows.h>.

#include "platform/windows/key_translation.h"

namespace windows_keys {

namespace {

constexpr std::int32_t NO_CHARACTER_CODE = 0;
constexpr char32_t FIRST_NON_ASCII = 0x80;
constexpr char32_t FIRST_LATIN1_SIGN = 0xA0;  // U+0080 to U+009F are control characters
constexpr char32_t LAST_LATIN1 = 0xFF;
constexpr char32_t LAST_OF_THE_BASIC_PLANE = 0xFFFF;

// Keys that only change what another key means, or toggle a lock: alone
// they end no wait.
bool is_modifier_or_lock(std::uint16_t virtual_key) {
    return virtual_key == VIRTUAL_KEY_SHIFT || virtual_key == VIRTUAL_KEY_CONTROL || virtual_key == VIRTUAL_KEY_ALT ||
           virtual_key == VIRTUAL_KEY_CAPS_LOCK || virtual_key == VIRTUAL_KEY_NUM_LOCK ||
           virtual_key == VIRTUAL_KEY_SCROLL_LOCK || virtual_key == VIRTUAL_KEY_LEFT_WINDOWS ||
           virtual_key == VIRTUAL_KEY_RIGHT_WINDOWS ||
           (virtual_key >= VIRTUAL_KEY_LEFT_SHIFT && virtual_key <= VIRTUAL_KEY_RIGHT_ALT);
}

bool is_letter(std::uint16_t virtual_key) { return virtual_key >= 'A' && virtual_key <= 'Z'; }

}  // namespace

std::optional<std::uint8_t> code_page_byte(char32_t character, const CodePageForm& form) {
    if (character < FIRST_NON_ASCII) return static_cast<std::uint8_t>(character);
    if (is_first_half(character) || is_second_half(character) || character > LAST_OF_THE_BASIC_PLANE) return std::nullopt;
    if (form.code_page == UTF8_CODE_PAGE) {
        if (character >= FIRST_LATIN1_SIGN && character <= LAST_LATIN1) return static_cast<std::uint8_t>(character);
        return std::nullopt;
    }
    if (form.lacking || form.bytes.size() != 1) return std::nullopt;
    const auto byte = static_cast<std::uint8_t>(form.bytes.front());
    // An ASCII byte for a character beyond ASCII is a look-alike, not the
    // character.
    if (byte < FIRST_NON_ASCII) return std::nullopt;
    return byte;
}

std::optional<std::int32_t> key_code(const KeyEvent& event, const CodePageForm& form) {
    if (!event.pressed || is_modifier_or_lock(event.virtual_key)) return std::nullopt;

    const bool alt = (event.control_keys & (LEFT_ALT_HELD | RIGHT_ALT_HELD)) != 0;
    const bool ctrl = (event.control_keys & (LEFT_CTRL_HELD | RIGHT_CTRL_HELD)) != 0;
    const bool shift = (event.control_keys & SHIFT_HELD) != 0;

    // Ctrl and Alt together is AltGr on many layouts: what it types, such
    // as @ or a currency sign, counts as typed.
    if (alt && !ctrl) return NO_CHARACTER_CODE;
    // The letter's control code whatever the layout puts in the character.
    if (ctrl && !alt && is_letter(event.virtual_key)) return event.virtual_key - 'A' + 1;
    // Shift gives the capital whether Caps Lock is on or not; on layouts
    // whose letter keys type other scripts the character stands as typed.
    if (shift && is_letter(event.virtual_key) && event.character >= 'a' && event.character <= 'z') {
        return static_cast<std::int32_t>(event.character - 'a' + 'A');
    }
    // The console fills in a tab character for these; to a program reading
    // keys they are keys that type nothing.
    if (event.virtual_key == VIRTUAL_KEY_TAB && (shift || ctrl)) return NO_CHARACTER_CODE;
    return code_page_byte(event.character, form).value_or(NO_CHARACTER_CODE);
}

std::optional<KeyEvent> SurrogatePairs::join(const KeyEvent& event) {
    if (!first_half_) {
        if (event.pressed && is_first_half(event.character)) {
            first_half_ = event;
            return std::nullopt;
        }
        return event;
    }
    if (!event.pressed) return std::nullopt;
    KeyEvent key = *first_half_;
    first_half_.reset();
    if (is_second_half(event.character)) {
        key.character = 0x10000 + ((key.character - 0xD800) << 10) + (event.character - 0xDC00);
    }
    return key;
}

}  // namespace windows_keys
