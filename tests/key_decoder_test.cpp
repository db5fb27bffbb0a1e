// The key decoder, fed from a script of bytes and pauses: the code of each
// key, and that exactly its bytes are taken, no fewer and not the next key's.

#include "platform/posix/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_key_source.h"

namespace {

// Goes through unsigned char because plain char may be signed: the byte c3 must enter the script
// as 195, not as -61. A std::string passed in keeps its zero bytes, while a bare literal would end
// at its first one.
std::vector<int> bytes_of(std::string_view text) {
    std::vector<int> script;
    for (const char c : text) script.push_back(static_cast<unsigned char>(c));
    return script;
}

// One key press and what decoding it must give. The name becomes the suffix of the generated
// test's name, so it must be unique within its suite and hold only letters, digits and
// underscores.
struct KeyCase {
    const char* name;
    std::string before_pause;
    std::string after_pause;  // arrives after a pause, when not empty
    // 0 is expected both for a real NUL byte and for keys without a code of their own, so for
    // those it is the byte count that tells a right decode from a wrong one. NO_KEY_CODE stands
    // for input that held no key.
    std::int32_t code;
    // A pause is not counted: csi_cut_by_a_pause expects 4, for ESC, [, 1 and the semicolon.
    std::size_t taken;  // bytes of the key, from the start
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages, not the
// bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

ScriptedKeySource source_for(const KeyCase& c) {
    std::vector<int> script = bytes_of(c.before_pause);
    // An empty after_pause adds no pause at all, so a case cannot ask for a pause with nothing
    // behind it. With ESC before and [A after, the script is 27, PAUSE, '[', 'A'.
    if (!c.after_pause.empty()) {
        script.push_back(ScriptedKeySource::PAUSE);
        const std::vector<int> later = bytes_of(c.after_pause);
        script.insert(script.end(), later.begin(), later.end());
    }
    return ScriptedKeySource(script);
}

class KeyDecoder : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoder, GivesTheCodeAndTakesExactlyTheKeysBytes) {
    ScriptedKeySource source = source_for(GetParam());
    // The decode must come first, as the checks below ask the source what that one call did to it.
    // They are EXPECTs, so a wrong code still lets the byte count be reported.
    EXPECT_EQ(decode_key(source), GetParam().code);
    EXPECT_EQ(source.taken(), GetParam().taken);
    EXPECT_FALSE(source.waited_for_ever_within_a_key()) << "a key's later bytes must be waited for only briefly";
    EXPECT_FALSE(source.took_nothing());
}

// A std::string, so that + joins it to literals. Keeping it apart also ends the hex escape:
// written in one literal, "\x1ba" would take the a as a further hex digit.
const std::string ESC = "\x1b";

// The NUL case needs std::string(1, '\0'), since "\0" would convert to an empty string and repeat
// nothing_at_all. The two differ in both results: code 0 with 1 byte taken, against NO_KEY_CODE
// with none.
INSTANTIATE_TEST_SUITE_P(
    Ascii, KeyDecoder,
    testing::Values(KeyCase{"letter", "a", "", 'a', 1}, KeyCase{"letter_then_next_key", "ab", "", 'a', 1},
                    KeyCase{"enter", "\r", "", 13, 1}, KeyCase{"backspace_as_del", "\x7f", "", 8, 1},
                    KeyCase{"backspace_as_ctrl_h", "\b", "", 8, 1}, KeyCase{"ctrl_c", "\x03", "", 3, 1},
                    KeyCase{"nul", std::string(1, '\0'), "", 0, 1}, KeyCase{"nothing_at_all", "", "", NO_KEY_CODE, 0}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// ESC counts as a key of its own, code 27, only when a pause or the end follows it; otherwise it
// joins what comes next and the code is 0. A byte that cannot continue a sequence stays for the
// next key: ESC [1;5 cut by a carriage return takes 5 bytes, not 6. The runs of a million ESCs are
// one key each, and a decoder that recursed once per ESC could exhaust the stack on them.
INSTANTIATE_TEST_SUITE_P(
    Escape, KeyDecoder,
    testing::Values(
        KeyCase{"esc_alone", ESC, "", 27, 1}, KeyCase{"esc_then_pause_then_up", ESC, "[A", 27, 1},
        KeyCase{"up", ESC + "[A", "", 0, 3}, KeyCase{"ctrl_up", ESC + "[1;5A", "", 0, 6},
        KeyCase{"ctrl_f5", ESC + "[15;5~", "", 0, 7}, KeyCase{"shift_tab", ESC + "[Z", "", 0, 3},
        KeyCase{"linux_console_f1", ESC + "[[A", "", 0, 4}, KeyCase{"f1_ss3", ESC + "OP", "", 0, 3},
        KeyCase{"f1_old_xterm_modifier", ESC + "O5P", "", 0, 4}, KeyCase{"alt_letter", ESC + "a", "", 0, 2},
        KeyCase{"alt_enter", ESC + "\r", "", 0, 2}, KeyCase{"alt_esc", ESC + ESC, "", 0, 2},
        KeyCase{"alt_up", ESC + ESC + "[A", "", 0, 4}, KeyCase{"alt_latin1_letter", ESC + "\xc3\xa9", "", 0, 3},
        KeyCase{"alt_truncated_character", ESC + "\xe2\x82" "a", "", 0, 3},
        KeyCase{"up_then_next_key", ESC + "[Ax", "", 0, 3},
        KeyCase{"csi_cut_by_a_control", ESC + "[1;5\r", "", 0, 5},
        KeyCase{"csi_cut_by_a_pause", ESC + "[1;", "5A", 0, 4},
        KeyCase{"ss3_then_esc", ESC + "O" + ESC, "", 0, 2},
        KeyCase{"linux_console_cut_by_a_control", ESC + "[[\x01", "", 0, 3},
        KeyCase{"long_esc_run", std::string(1000000, '\x1b'), "", 0, 1000000},
        KeyCase{"long_esc_run_then_up", std::string(1000000, '\x1b') + "[A", "", 0, 1000002},
        KeyCase{"long_esc_run_then_pause", std::string(1000000, '\x1b'), "[A", 0, 1000000}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Only characters from a0 to ff keep their code: c3 a9 gives 3 * 64 + 41 = 233, which is e9. The
// overlong e0 83 a9 works out to the same number, yet must give 0 while all 3 of its bytes are
// taken. A character cut short gives up only the bytes that fit, so e2 82 x takes 2 and leaves the
// x.
INSTANTIATE_TEST_SUITE_P(
    Utf8, KeyDecoder,
    testing::Values(
        KeyCase{"latin1_letter", "\xc3\xa9", "", 0xe9, 2}, KeyCase{"no_break_space", "\xc2\xa0", "", 0xa0, 2},
        KeyCase{"last_latin1", "\xc3\xbf", "", 0xff, 2}, KeyCase{"c1_control", "\xc2\x80", "", 0, 2},
        KeyCase{"beyond_latin1", "\xc4\x80", "", 0, 2}, KeyCase{"euro_sign", "\xe2\x82\xac", "", 0, 3},
        KeyCase{"emoji", "\xf0\x9f\x98\x80", "", 0, 4},
        KeyCase{"extra_continuation_is_the_next_key", "\xc3\xa9\xa9", "", 0xe9, 2},
        KeyCase{"overlong_c0", "\xc0\x80", "", 0, 2}, KeyCase{"overlong_c1", "\xc1\xbf", "", 0, 2},
        KeyCase{"overlong_latin1_letter", "\xe0\x83\xa9", "", 0, 3},
        KeyCase{"overlong_four_bytes", "\xf0\x80\x83\xa9", "", 0, 4},
        KeyCase{"beyond_unicode", "\xf4\x90\x80\x80", "", 0, 4},
        KeyCase{"five_byte_form", "\xf8\x88\x80\x80\x80", "", 0, 5},
        KeyCase{"six_byte_form", "\xfc\x84\x80\x80\x80\x80", "", 0, 6},
        KeyCase{"lead_then_letter", "\xc3" "a", "", 0, 1}, KeyCase{"lead_then_lead", "\xc3\xc3\xa9", "", 0, 1},
        KeyCase{"truncated_then_letter", "\xe2\x82x", "", 0, 2}, KeyCase{"lead_then_esc", "\xe2" + ESC, "", 0, 1},
        KeyCase{"lead_then_pause", "\xc3", "\xa9", 0, 1}, KeyCase{"lone_continuation", "\x80\x80", "", 0, 1},
        KeyCase{"fe_alone", "\xfe\x80", "", 0, 1}, KeyCase{"ff_alone", "\xff", "", 0, 1}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Reports and strings a terminal sends, each read whole as one key.
INSTANTIATE_TEST_SUITE_P(
    Reports, KeyDecoder,
    testing::Values(
        KeyCase{"x10_mouse", ESC + "[M !!x", "", 0, 6}, KeyCase{"x10_mouse_any_bytes", ESC + "[M\x1b\xff\x80", "", 0, 6},
        KeyCase{"x10_mouse_cut_by_a_pause", ESC + "[M !", "!", 0, 5},
        KeyCase{"delete_line_with_a_parameter_is_no_mouse", ESC + "[1M!", "", 0, 4},
        KeyCase{"sgr_mouse", ESC + "[<0;12;5Mx", "", 0, 10}, KeyCase{"sgr_mouse_release", ESC + "[<0;12;5m", "", 0, 10},
        KeyCase{"paste", ESC + "[200~ab\r" + ESC + "[201~x", "", 0, 15},
        KeyCase{"paste_of_escapes", ESC + "[200~" + ESC + ESC + "[20" + ESC + "[201~", "", 0, 17},
        KeyCase{"paste_cut_by_a_pause", ESC + "[200~ab", ESC + "[201~", 0, 8},
        KeyCase{"other_parameters_are_no_paste", ESC + "[2000~ab", "", 0, 7},
        KeyCase{"dcs", ESC + "P1$r0m" + ESC + "\\x", "", 0, 9}, KeyCase{"sos", ESC + "Xhi" + ESC + "\\", "", 0, 6},
        KeyCase{"pm", ESC + "^hi" + ESC + "\\", "", 0, 6}, KeyCase{"apc", ESC + "_Gi=1;OK" + ESC + "\\", "", 0, 11},
        KeyCase{"osc_ended_by_bel", ESC + "]11;rgb:0/0/0\ax", "", 0, 15},
        KeyCase{"osc_ended_by_st", ESC + "]11;rgb:0/0/0" + ESC + "\\x", "", 0, 16},
        KeyCase{"bel_does_not_end_dcs", ESC + "Pa\ab" + ESC + "\\", "", 0, 7},
        KeyCase{"string_cut_short_by_a_sequence", ESC + "Pab" + ESC + "[Ax", "", 0, 7},
        KeyCase{"string_cut_short_by_esc_alone", ESC + "Pab" + ESC, "x", 0, 5},
        KeyCase{"string_cut_by_a_pause", ESC + "]11;", "rgb" + ESC + "\\", 0, 5},
        KeyCase{"alt_shift_p_alone", ESC + "P", "a", 0, 2}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The byte a key leaves is where the next key begins.
TEST(KeyDecoder, DecodesKeyAfterKey) {
    // Splits into a, ESC [A, b, c3 a9, a lone c3, x, c0 80, ESC ESC ESC O P and the carriage
    // return: nine keys, then the end of input.
    ScriptedKeySource source(bytes_of("a\x1b[Ab\xc3\xa9\xc3x\xc0\x80\x1b\x1b\x1bOP\r"));
    const std::vector<std::int32_t> codes = {'a', 0, 'b', 0xe9, 0, 'x', 0, 0, 13, NO_KEY_CODE};
    // A wrong byte count shows up in the keys after it: had the lone c3 swallowed the x, the sixth
    // code would not be 'x'. Since the loop goes on after a mismatch, the first key reported is
    // the one to look at.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // One source serves all ten decodes, so each key's start has to be marked before its
        // decode; the parameterised test decodes once from a fresh source and needs no mark.
        source.expect_new_key();
        EXPECT_EQ(decode_key(source), codes[i]) << "key " << i;
    }
    EXPECT_TRUE(source.at_end());
    EXPECT_FALSE(source.waited_for_ever_within_a_key());
}

}  // namespace
