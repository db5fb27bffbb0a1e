// The code of a key from a Windows console key event, without <windows.h>.

#include "platform/windows/key_translation.h"

namespace windows_keys {

namespace {

constexpr std::int32_t NO_CHARACTER_CODE = 0;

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

std::optional<std::int32_t> key_code(const KeyEvent& event) {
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
        return event.character - 'a' + 'A';
    }
    // The console fills in a tab character for these; to a program reading
    // keys they are keys that type nothing.
    if (event.virtual_key == VIRTUAL_KEY_TAB && (shift || ctrl)) return NO_CHARACTER_CODE;
    return event.character;
}

}  // namespace windows_keys
