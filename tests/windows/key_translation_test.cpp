// The Windows key translation: console key events, as Windows fills them in
// for each key of the final key wait, and the codes they give.

#include "platform/windows/key_translation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace windows_keys;

// Virtual-key codes of keys that only appear in the events below.
constexpr std::uint16_t ENTER = 0x0D, BACKSPACE = 0x08, ESC = 0x1B, SPACE = 0x20;
constexpr std::uint16_t PAGE_UP = 0x21, HOME = 0x24, LEFT = 0x25, UP = 0x26, INSERT = 0x2D, DELETE_KEY = 0x2E;
constexpr std::uint16_t KEYPAD_7 = 0x67, F1 = 0x70, F5 = 0x74, F12 = 0x7B, E_ACUTE_KEY = 0xDE;
constexpr std::uint32_t CAPS_LOCK_ON = 0x0080, NUM_LOCK_ON = 0x0020, ENHANCED = 0x0100;
constexpr std::uint32_t ALT_GR = RIGHT_ALT_HELD | LEFT_CTRL_HELD;

struct KeyCase {
    const char* name;
    KeyEvent event;
    std::optional<std::int32_t> code;  // nothing: the event is passed over
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

KeyEvent press(std::uint16_t virtual_key, std::uint8_t character, std::uint32_t control_keys = 0) {
    return KeyEvent{true, virtual_key, character, control_keys};
}

class KeyTranslation : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTranslation, GivesTheKeysCode) { EXPECT_EQ(key_code(GetParam().event), GetParam().code); }

INSTANTIATE_TEST_SUITE_P(
    PassedOver, KeyTranslation,
    testing::Values(KeyCase{"release_of_a_letter", KeyEvent{false, 'A', 'a', 0}, std::nullopt},
                    KeyCase{"release_of_enter", KeyEvent{false, ENTER, '\r', 0}, std::nullopt},
                    KeyCase{"shift_alone", press(VIRTUAL_KEY_SHIFT, 0, SHIFT_HELD), std::nullopt},
                    KeyCase{"ctrl_alone", press(VIRTUAL_KEY_CONTROL, 0, LEFT_CTRL_HELD), std::nullopt},
                    KeyCase{"alt_alone", press(VIRTUAL_KEY_ALT, 0, LEFT_ALT_HELD), std::nullopt},
                    KeyCase{"right_alt_by_side", press(VIRTUAL_KEY_RIGHT_ALT, 0, RIGHT_ALT_HELD), std::nullopt},
                    KeyCase{"left_shift_by_side", press(VIRTUAL_KEY_LEFT_SHIFT, 0, SHIFT_HELD), std::nullopt},
                    KeyCase{"caps_lock", press(VIRTUAL_KEY_CAPS_LOCK, 0, CAPS_LOCK_ON), std::nullopt},
                    KeyCase{"num_lock", press(VIRTUAL_KEY_NUM_LOCK, 0, NUM_LOCK_ON), std::nullopt},
                    KeyCase{"scroll_lock", press(VIRTUAL_KEY_SCROLL_LOCK, 0), std::nullopt},
                    KeyCase{"windows_key", press(VIRTUAL_KEY_LEFT_WINDOWS, 0), std::nullopt}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Characters, KeyTranslation,
    testing::Values(KeyCase{"enter", press(ENTER, '\r'), 13}, KeyCase{"keypad_enter", press(ENTER, '\r', ENHANCED), 13},
                    KeyCase{"esc", press(ESC, 0x1B), 27}, KeyCase{"space", press(SPACE, ' '), 32},
                    KeyCase{"backspace", press(BACKSPACE, 0x08), 8}, KeyCase{"tab", press(VIRTUAL_KEY_TAB, '\t'), 9},
                    KeyCase{"digit", press('7', '7'), '7'},
                    KeyCase{"keypad_digit_num_lock_on", press(KEYPAD_7, '7', NUM_LOCK_ON), '7'},
                    KeyCase{"letter", press('A', 'a'), 'a'},
                    KeyCase{"letter_caps_lock", press('A', 'A', CAPS_LOCK_ON), 'A'},
                    KeyCase{"letter_shift", press('Z', 'Z', SHIFT_HELD), 'Z'},
                    // The console types the small letter for Shift under Caps Lock.
                    KeyCase{"letter_shift_caps_lock", press('Q', 'q', SHIFT_HELD | CAPS_LOCK_ON), 'Q'},
                    KeyCase{"shifted_punctuation", press('1', '!', SHIFT_HELD), '!'},
                    KeyCase{"altgr_at_sign", press('Q', '@', ALT_GR), '@'},
                    KeyCase{"altgr_euro_in_code_page_1252", press('E', 0x80, ALT_GR), 0x80},
                    KeyCase{"latin_letter_beyond_ascii", press(E_ACUTE_KEY, 0xE9), 0xE9},
                    KeyCase{"highest_byte_stays_positive", press(E_ACUTE_KEY, 0xFF), 0xFF},
                    // A Cyrillic layout in code page 1251: Shift with the F key types 0xD4.
                    KeyCase{"shifted_letter_of_another_script", press('A', 0xD4, SHIFT_HELD), 0xD4}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ControlLetters, KeyTranslation,
    testing::Values(KeyCase{"ctrl_a", press('A', 0x01, LEFT_CTRL_HELD), 1},
                    KeyCase{"ctrl_c", press('C', 0x03, LEFT_CTRL_HELD), 3},
                    KeyCase{"right_ctrl_q", press('Q', 0x11, RIGHT_CTRL_HELD), 17},
                    KeyCase{"ctrl_shift_s", press('S', 0x13, LEFT_CTRL_HELD | SHIFT_HELD), 19},
                    KeyCase{"ctrl_z", press('Z', 0x1A, LEFT_CTRL_HELD), 26},
                    // Layouts whose letters are not Latin still give the control code.
                    KeyCase{"ctrl_letter_without_a_character", press('V', 0, LEFT_CTRL_HELD), 22}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TypeNothing, KeyTranslation,
    testing::Values(KeyCase{"f1", press(F1, 0), 0}, KeyCase{"shift_f1", press(F1, 0, SHIFT_HELD), 0},
                    KeyCase{"ctrl_f5", press(F5, 0, LEFT_CTRL_HELD), 0}, KeyCase{"alt_f12", press(F12, 0, LEFT_ALT_HELD), 0},
                    KeyCase{"up", press(UP, 0, ENHANCED), 0}, KeyCase{"ctrl_left", press(LEFT, 0, ENHANCED | LEFT_CTRL_HELD), 0},
                    KeyCase{"home", press(HOME, 0, ENHANCED), 0}, KeyCase{"page_up", press(PAGE_UP, 0, ENHANCED), 0},
                    KeyCase{"insert", press(INSERT, 0, ENHANCED), 0}, KeyCase{"delete", press(DELETE_KEY, 0, ENHANCED), 0},
                    // Num Lock off turns the keypad's 7 into Home.
                    KeyCase{"keypad_home", press(HOME, 0), 0},
                    KeyCase{"alt_letter", press('A', 'a', LEFT_ALT_HELD), 0},
                    KeyCase{"alt_shift_letter", press('A', 'A', RIGHT_ALT_HELD | SHIFT_HELD), 0},
                    KeyCase{"alt_digit", press('5', '5', LEFT_ALT_HELD), 0},
                    KeyCase{"shift_tab", press(VIRTUAL_KEY_TAB, '\t', SHIFT_HELD), 0},
                    KeyCase{"ctrl_tab", press(VIRTUAL_KEY_TAB, '\t', LEFT_CTRL_HELD), 0},
                    KeyCase{"altgr_without_a_character", press('X', 0, ALT_GR), 0}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
