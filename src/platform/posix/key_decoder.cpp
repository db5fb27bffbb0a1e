// One key from the bytes a terminal sends. Every sequence known, in one
// place (each byte after the first must arrive within SEQUENCE_WAIT_MS):
//
//   a byte below 0x80, not Esc   the key itself; DEL is Backspace
//   lead, continuations          a UTF-8 character: a lead byte C0..DF calls
//                                for one continuation byte (80..BF), E0..EF
//                                two, F0..F7 three, F8..FB four, FC..FD five;
//                                the continuations that follow are taken up
//                                to that number, valid or not. 80..BF, FE
//                                and FF alone are a key of their own.
//   Esc, then silence            Esc alone
//   Esc Esc .. Esc, then X       a run of Esc, however long: Alt with Esc, or
//                                Alt with the key X sends, as below
//   Esc [ params final           CSI: arrows, Home, End, Insert, Delete, Page
//                                Up/Down, F1-F12 (Esc [ 11 ~ .. Esc [ 24 ~),
//                                Shift+Tab (Esc [ Z), all with modifiers
//                                (Esc [ 1 ; 5 A); params 20..3F, final 40..7E
//   Esc [ [ final                the Linux console's F1-F5 (Esc [ [ A ..)
//   Esc O params final           SS3: F1-F4, arrows, Home and End in
//                                application mode; params '0'..';' (old
//                                xterm modifiers, Esc O 5 P)
//   Esc, a byte below 0x80       Alt with a key
//   Esc, a UTF-8 character       Alt with a character, read as above
//
// Where the next byte does not fit the sequence begun, or does not come in
// time, the key ends before it: that byte is the start of the next key.

#include "platform/posix/key_decoder.h"

namespace {

constexpr int ESC = 0x1B;
constexpr int DEL = 0x7F;

bool in_range(int byte, int low, int high) { return byte >= low && byte <= high; }
bool is_continuation(int byte) { return in_range(byte, 0x80, 0xBF); }
bool is_final(int byte) { return in_range(byte, 0x40, 0x7E); }
bool is_csi_parameter_or_intermediate(int byte) { return in_range(byte, 0x20, 0x3F); }
bool is_ss3_parameter(int byte) { return in_range(byte, '0', ';'); }
bool is_bracket(int byte) { return byte == '['; }

// Takes the next byte of the key begun if it comes in time and `belongs`.
bool take_if(KeyByteSource& source, bool (*belongs)(int)) {
    const int byte = source.peek(SEQUENCE_WAIT_MS);
    if (byte == KeyByteSource::NO_BYTE || !belongs(byte)) return false;
    source.take();
    return true;
}

int continuations_called_for(int lead) {
    if (in_range(lead, 0xC0, 0xDF)) return 1;
    if (in_range(lead, 0xE0, 0xEF)) return 2;
    if (in_range(lead, 0xF0, 0xF7)) return 3;
    if (in_range(lead, 0xF8, 0xFB)) return 4;
    if (in_range(lead, 0xFC, 0xFD)) return 5;
    return 0;
}

// Takes the continuations of a character whose lead byte is taken, and gives
// its code where it is Latin-1 beyond ASCII (U+00A0..U+00FF), else 0.
std::int32_t finish_character(KeyByteSource& source, int lead) {
    const int called_for = continuations_called_for(lead);
    int taken = 0;
    int last = 0;
    while (taken < called_for) {
        const int byte = source.peek(SEQUENCE_WAIT_MS);
        if (byte == KeyByteSource::NO_BYTE || !is_continuation(byte)) break;
        source.take();
        last = byte;
        ++taken;
    }
    // Only C2 and C3 with their one continuation spell U+0080..U+00FF; any
    // other spelling of those code points is overlong, hence no character.
    if ((lead != 0xC2 && lead != 0xC3) || taken != 1) return NO_CHARACTER_CODE;
    const std::int32_t code_point = ((lead & 0x1F) << 6) | (last & 0x3F);
    return code_point >= 0xA0 ? code_point : NO_CHARACTER_CODE;
}

// Takes the rest of a key whose first byte, Esc, is taken.
std::int32_t finish_escape(KeyByteSource& source) {
    int next = source.peek(SEQUENCE_WAIT_MS);
    if (next == KeyByteSource::NO_BYTE) return ESC_KEY_CODE;
    while (next == ESC) {
        source.take();
        next = source.peek(SEQUENCE_WAIT_MS);
    }
    if (next == KeyByteSource::NO_BYTE) return NO_CHARACTER_CODE;
    source.take();
    if (next == '[') {
        if (!take_if(source, is_bracket)) {
            while (take_if(source, is_csi_parameter_or_intermediate)) {
            }
        }
        take_if(source, is_final);
    } else if (next == 'O') {
        while (take_if(source, is_ss3_parameter)) {
        }
        take_if(source, is_final);
    } else if (next >= 0x80) {
        finish_character(source, next);
    }
    return NO_CHARACTER_CODE;
}

}  // namespace

std::int32_t decode_key(KeyByteSource& source) {
    const int first = source.peek(KeyByteSource::WAIT_FOR_EVER);
    if (first == KeyByteSource::NO_BYTE) return NO_KEY_CODE;
    source.take();
    if (first == ESC) return finish_escape(source);
    if (first == DEL) return BACKSPACE_KEY_CODE;
    if (first < 0x80) return first;
    return finish_character(source, first);
}
