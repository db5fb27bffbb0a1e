// The Windows key translation: console key events, as Windows fills them in
// for each key of the final key wait, with what the input code page makes of
// their characters, and the codes they give.

#include "platform/windows/key_translation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace windows_keys {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyEvent. The character is cast to an integer to be printed as a number, and the stream goes
// back to decimal for the control keys: press('A', 'a') prints as "press of 65 with U+61 keys 0".
void PrintTo(const KeyEvent& e, std::ostream* os) {
    *os << (e.pressed ? "press" : "release") << " of " << e.virtual_key << " with U+" << std::hex
        << static_cast<std::uint32_t>(e.character) << std::dec << " keys " << e.control_keys;
}

}  // namespace windows_keys

namespace {

using namespace windows_keys;

// Virtual-key codes of keys that only appear in the events below.
constexpr std::uint16_t ENTER = 0x0D, BACKSPACE = 0x08, ESC = 0x1B, SPACE = 0x20;
constexpr std::uint16_t PAGE_UP = 0x21, HOME = 0x24, LEFT = 0x25, UP = 0x26, INSERT = 0x2D, DELETE_KEY = 0x2E;
// KEYPAD_7 and HOME can come from the same physical key: Num Lock decides which of the two codes
// Windows reports.
constexpr std::uint16_t KEYPAD_7 = 0x67, F1 = 0x70, F5 = 0x74, F12 = 0x7B, E_ACUTE_KEY = 0xDE;
// These bits share one word with the Shift, Ctrl and Alt flags, so a test of the held keys has to
// mask them out instead of comparing the whole word.
constexpr std::uint32_t CAPS_LOCK_ON = 0x0080, NUM_LOCK_ON = 0x0020, ENHANCED = 0x0100;
// Windows reports AltGr as right Alt and left Ctrl together, so the translation must tell this
// pair from a plain Alt or a plain Ctrl.
constexpr std::uint32_t ALT_GR = RIGHT_ALT_HELD | LEFT_CTRL_HELD;

// Code pages, and characters in them as WideCharToMultiByte converts them
// with no best fit.
constexpr std::uint32_t OEM_US = 437, OEM_LATIN_1 = 850, WINDOWS_CYRILLIC = 1251, WINDOWS_LATIN_1 = 1252, SHIFT_JIS = 932;
constexpr char32_t E_ACUTE = U'\u00E9', EURO = U'\u20AC', A_MACRON = U'\u0100', Y_DIAERESIS = U'\u00FF';
constexpr char32_t CYRILLIC_EF = U'\u0424', HIRAGANA_A = U'\u3042', HALF_WIDTH_KATAKANA_A = U'\uFF71';
constexpr char32_t GRINNING_FACE = U'\U0001F600';
// The UTF-16 halves of U+1F600: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, where 0x3D and 0x200 are
// the low ten bits of each half.
constexpr char16_t GRINNING_FACE_FIRST = 0xD83D, GRINNING_FACE_SECOND = 0xDE00;
// Converting a lone surrogate half gives the default character.
const CodePageForm LONE_HALF_IN_1252{WINDOWS_LATIN_1, "?", true};

// The optional keeps two results apart: nothing means that the event does not count as a key,
// while 0 is the code of a key that counts but has no character to give. The form holds the code
// page, the bytes the conversion gave and whether the default character had to stand in.
struct KeyCase {
    const char* name;
    KeyEvent event;
    std::optional<std::int32_t> code;  // nothing: the event is passed over
    CodePageForm form = {};            // no conversion: for ASCII it is not looked at
};

// Failure messages then show the case's name instead of a dump of the structure's bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

KeyEvent press(std::uint16_t virtual_key, char32_t character, std::uint32_t control_keys = 0) {
    return KeyEvent{true, virtual_key, character, control_keys};
}

class KeyTranslation : public testing::TestWithParam<KeyCase> {};

// Both sides are compared as optionals, so an expected 0 is not met by an event that was passed
// over, nor the other way round.
TEST_P(KeyTranslation, GivesTheKeysCode) { EXPECT_EQ(key_code(GetParam().event, GetParam().form), GetParam().code); }

// A release carries the same character as its press, so counting both would give each key twice.
// Modifier and lock keys arrive with character 0, just as F1 does, and only the virtual-key code
// tells them apart: Shift gives nothing, F1 gives 0. The last argument makes the test names, which
// must be unique and hold only letters, digits and underscores.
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

// The code is the character's byte in the input code page, not the virtual key: the A key typing Ф
// gives 0xD4, even with Shift held. Shift under Caps Lock is the exception for Latin letters,
// where 'q' has to come out as 'Q'. Bytes from 0x80 up must pass through an unsigned type, or 0xFF
// would become -1 where char is signed. A character without a single byte in the page gives 0, so
// the key still counts.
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
                    KeyCase{"altgr_euro_in_code_page_1252", press('E', EURO, ALT_GR), 0x80, {WINDOWS_LATIN_1, "\x80"}},
                    KeyCase{"latin_letter_beyond_ascii", press(E_ACUTE_KEY, E_ACUTE), 0xE9, {WINDOWS_LATIN_1, "\xE9"}},
                    KeyCase{"highest_byte_stays_positive", press(E_ACUTE_KEY, Y_DIAERESIS), 0xFF, {WINDOWS_LATIN_1, "\xFF"}},
                    // A Cyrillic layout in code page 1251: Shift with the F key types Ф, 0xD4.
                    KeyCase{"shifted_letter_of_another_script", press('A', CYRILLIC_EF, SHIFT_HELD), 0xD4,
                            {WINDOWS_CYRILLIC, "\xD4"}},
                    KeyCase{"character_the_page_lacks", press(E_ACUTE_KEY, A_MACRON), 0, {WINDOWS_LATIN_1, "?", true}},
                    KeyCase{"character_of_two_bytes", press(E_ACUTE_KEY, HIRAGANA_A), 0, {SHIFT_JIS, "\x82\xA0"}},
                    KeyCase{"character_beyond_the_basic_plane", press(0xE7, GRINNING_FACE), 0, {WINDOWS_LATIN_1, "", true}},
                    KeyCase{"lone_surrogate_half", press(0xE7, GRINNING_FACE_SECOND), 0, LONE_HALF_IN_1252},
                    KeyCase{"latin_1_letter_in_utf_8", press(E_ACUTE_KEY, E_ACUTE), 0xE9, {UTF8_CODE_PAGE, ""}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The code is the letter's place in the alphabet, its virtual key less 0x40: Q is 0x51, which
// gives 17. Shift does not change it, and either Ctrl key will do. V comes with character 0 and
// still gives 0x56 - 0x40 = 22, so the result cannot rest on the character alone.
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

// Each of these gives 0, not nothing, so it still counts as a key. A character in the event is not
// enough: Alt with 'a' gives 0 although 'a' is there, and Tab gives 9 only without Shift or Ctrl.
// AltGr with X and no character must not fall under the rule for Ctrl letters, which would make it
// 0x58 - 0x40 = 24.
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

// Here a byte of 0 is a real answer, the one for nul, and an empty optional means that the
// character has no single byte. For a key event the same lack becomes code 0, as with the A with
// macron in code page 1252.
struct CharacterCase {
    const char* name;
    char32_t character;
    CodePageForm form;
    std::optional<std::uint8_t> byte;
};

void PrintTo(const CharacterCase& c, std::ostream* os) { *os << c.name; }

class CharacterInCodePage : public testing::TestWithParam<CharacterCase> {};

TEST_P(CharacterInCodePage, GivesItsOneByteOrNone) {
    EXPECT_EQ(code_page_byte(GetParam().character, GetParam().form), GetParam().byte);
}

// The cases fix which rule wins. ASCII is answered before the form is looked at, so a backslash
// stays itself in code page 932 even with no bytes. Surrogate halves and characters above U+FFFF
// give none even when the form offers one plausible byte, 0xAA. Otherwise the form must hold
// exactly one byte, no default character, and nothing in the ASCII range: "A" for Ā is refused.
// Under UTF-8 the bytes are ignored and the code point decides, with U+009F and U+0100 as the
// nearest neighbours outside the range.
INSTANTIATE_TEST_SUITE_P(
    Pages, CharacterInCodePage,
    testing::Values(CharacterCase{"ascii_as_it_is", 'a', {OEM_US, "a"}, 'a'},
                    CharacterCase{"ascii_whatever_the_form", '\\', {SHIFT_JIS, ""}, '\\'},
                    CharacterCase{"nul", 0, {OEM_US, ""}, 0},
                    CharacterCase{"e_acute_in_437", E_ACUTE, {OEM_US, "\x82"}, 130},
                    CharacterCase{"e_acute_in_850", E_ACUTE, {OEM_LATIN_1, "\x82"}, 130},
                    CharacterCase{"e_acute_in_1252", E_ACUTE, {WINDOWS_LATIN_1, "\xE9"}, 233},
                    CharacterCase{"a_macron_lacking_in_1252", A_MACRON, {WINDOWS_LATIN_1, "?", true}, std::nullopt},
                    CharacterCase{"euro_lacking_in_850", EURO, {OEM_LATIN_1, "?", true}, std::nullopt},
                    // A best fit (Ā as A) that slipped through is a look-alike.
                    CharacterCase{"ascii_look_alike", A_MACRON, {WINDOWS_LATIN_1, "A"}, std::nullopt},
                    CharacterCase{"conversion_failed", E_ACUTE, {WINDOWS_LATIN_1, ""}, std::nullopt},
                    CharacterCase{"one_byte_of_a_double_byte_page", HALF_WIDTH_KATAKANA_A, {SHIFT_JIS, "\xB1"}, 0xB1},
                    CharacterCase{"two_bytes_of_a_double_byte_page", HIRAGANA_A, {SHIFT_JIS, "\x82\xA0"}, std::nullopt},
                    CharacterCase{"lacking_in_a_double_byte_page", E_ACUTE, {SHIFT_JIS, "?", true}, std::nullopt},
                    CharacterCase{"beyond_the_basic_plane", GRINNING_FACE, {WINDOWS_LATIN_1, "\xAA"}, std::nullopt},
                    CharacterCase{"lone_first_half", GRINNING_FACE_FIRST, {WINDOWS_LATIN_1, "\xAA"}, std::nullopt},
                    CharacterCase{"lone_second_half", GRINNING_FACE_SECOND, LONE_HALF_IN_1252, std::nullopt},
                    // UTF-8: the Latin-1 code of U+00A0 to U+00FF, whatever the conversion.
                    CharacterCase{"e_acute_in_utf_8", E_ACUTE, {UTF8_CODE_PAGE, "\xC3\xA9"}, 233},
                    CharacterCase{"no_break_space_in_utf_8", U'\u00A0', {UTF8_CODE_PAGE, ""}, 0xA0},
                    CharacterCase{"y_diaeresis_in_utf_8", Y_DIAERESIS, {UTF8_CODE_PAGE, ""}, 0xFF},
                    CharacterCase{"c1_control_in_utf_8", U'\u009F', {UTF8_CODE_PAGE, "\xC2\x9F"}, std::nullopt},
                    CharacterCase{"a_macron_in_utf_8", A_MACRON, {UTF8_CODE_PAGE, "\xC4\x80"}, std::nullopt},
                    CharacterCase{"euro_in_utf_8", EURO, {UTF8_CODE_PAGE, "\x80"}, std::nullopt},
                    CharacterCase{"beyond_the_basic_plane_in_utf_8", GRINNING_FACE, {UTF8_CODE_PAGE, ""}, std::nullopt}),
    [](const testing::TestParamInfo<CharacterCase>& info) { return std::string(info.param.name); });

// Key events in the order the console gives them, and what joining their
// surrogate halves hands on for each.
struct PairCase {
    // The two lists run in step, with one entry in joined for each event; an empty entry means
    // that the event was held back or dropped.
    const char* name;
    std::vector<KeyEvent> events;
    std::vector<std::optional<KeyEvent>> joined;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

// Releases get no control keys, so an expected release equals the one sent in only if joining
// leaves it untouched.
KeyEvent release(std::uint16_t virtual_key, char32_t character) { return KeyEvent{false, virtual_key, character, 0}; }

constexpr std::uint16_t PACKET = 0xE7;  // what a character typed by other means than a key comes as

class JoiningHalves : public testing::TestWithParam<PairCase> {};

TEST_P(JoiningHalves, HandsOnOneKeyPerCharacter) {
    // One object takes the whole sequence, because it has to remember a first half from one call
    // to the next; a new one for each case keeps a leftover half from reaching the next case.
    SurrogatePairs pairs;
    std::vector<std::optional<KeyEvent>> joined;
    for (const KeyEvent& event : GetParam().events) joined.push_back(pairs.join(event));
    EXPECT_EQ(joined, GetParam().joined);
}

// In the first case the first half's press and release both give nothing, and the release must not
// drop the held half. The second press then gives the whole character, while its release passes
// through with the bare half, which does no harm since releases give no code. The joined key keeps
// the control keys of the first press, so Shift survives. When a letter follows instead, the held
// half comes out in the letter's place, and the next event passes as usual. A second half with
// nothing held goes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Sequences, JoiningHalves,
    testing::Values(
        PairCase{"each_half_pressed_and_released",
                 {press(PACKET, GRINNING_FACE_FIRST), release(PACKET, GRINNING_FACE_FIRST), press(PACKET, GRINNING_FACE_SECOND),
                  release(PACKET, GRINNING_FACE_SECOND)},
                 {std::nullopt, std::nullopt, press(PACKET, GRINNING_FACE), release(PACKET, GRINNING_FACE_SECOND)}},
        PairCase{"both_halves_pressed_first",
                 {press(PACKET, GRINNING_FACE_FIRST), press(PACKET, GRINNING_FACE_SECOND)},
                 {std::nullopt, press(PACKET, GRINNING_FACE)}},
        PairCase{"the_first_halfs_keys_stay",
                 {press(PACKET, GRINNING_FACE_FIRST, SHIFT_HELD), press(PACKET, GRINNING_FACE_SECOND)},
                 {std::nullopt, press(PACKET, GRINNING_FACE, SHIFT_HELD)}},
        PairCase{"a_pair_broken_by_a_letter",
                 {press(PACKET, GRINNING_FACE_FIRST), press('X', 'x'), press('Y', 'y')},
                 {std::nullopt, press(PACKET, GRINNING_FACE_FIRST), press('Y', 'y')}},
        PairCase{"a_lone_second_half", {press(PACKET, GRINNING_FACE_SECOND)}, {press(PACKET, GRINNING_FACE_SECOND)}},
        PairCase{"characters_of_the_basic_plane",
                 {press('A', 'a'), release('A', 'a'), press(E_ACUTE_KEY, E_ACUTE)},
                 {press('A', 'a'), release('A', 'a'), press(E_ACUTE_KEY, E_ACUTE)}}),
    [](const testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

}  // namespace
