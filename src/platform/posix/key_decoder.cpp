// One key from the bytes a terminal sends. Every sequence known, in one
// place (each byte after the first must arrive within SEQUENCE_WAIT_MS of
// the one before):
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
//                                (Esc [ 1 ; 5 A), and SGR mouse reports
//                                (Esc [ < b ; x ; y M or m); params 20..3F,
//                                final 40..7E
//   Esc [ M b x y                an X10 mouse report: three bytes of any value
//   Esc [ 200 ~ .. Esc [ 201 ~   a bracketed paste, whatever it holds
//   Esc [ [ final                the Linux console's F1-F5 (Esc [ [ A ..)
//   Esc O params final           SS3: F1-F4, arrows, Home and End in
//                                application mode; params '0'..';' (old
//                                xterm modifiers, Esc O 5 P)
//   Esc P|X|^|_ .. Esc \         a terminal's DCS, SOS, PM or APC string
//   Esc ] .. BEL or Esc \        a terminal's OSC string
//   Esc, a byte below 0x80       Alt with a key
//   Esc, a UTF-8 character       Alt with a character, read as above
//
// Where the next byte does not fit the sequence begun, or does not come in
// time, the key ends before it: that byte is the start of the next key. In
// a string, an Esc not followed by \ cuts the string short and begins an
// escape sequence read as part of the same key, as a terminal would read it.

#include "platform/posix/key_decoder.h"

#include <string>
#include <string_view>

namespace {

constexpr int ESC = 0x1B;
constexpr int DEL = 0x7F;
constexpr int BEL = 0x07;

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

// Takes up to `count` bytes of any value that come in time.
void take_any(KeyByteSource& source, int count) {
    for (int taken = 0; taken < count && take_if(source, [](int) { return true; }); ++taken) {
    }
}

constexpr std::string_view PASTE_START_PARAMS = "200";
constexpr std::string_view PASTE_END = "\x1b[201~";

// Takes a bracketed paste's text and its end.
void finish_paste(KeyByteSource& source) {
    std::size_t matched = 0;
    while (matched < PASTE_END.size()) {
        const int byte = source.peek(SEQUENCE_WAIT_MS);
        if (byte == KeyByteSource::NO_BYTE) return;
        source.take();
        // Esc begins the end and appears in it nowhere else.
        if (byte == static_cast<unsigned char>(PASTE_END[matched])) {
            ++matched;
        } else {
            matched = byte == ESC ? 1 : 0;
        }
    }
}

// Takes the rest of a control sequence whose Esc [ is taken.
void finish_control_sequence(KeyByteSource& source) {
    // Esc [ [ final: the Linux console's F1-F5.
    if (take_if(source, is_bracket)) {
        take_if(source, is_final);
        return;
    }
    std::string params;
    for (int byte; (byte = source.peek(SEQUENCE_WAIT_MS)) != KeyByteSource::NO_BYTE && is_csi_parameter_or_intermediate(byte);) {
        source.take();
        if (params.size() <= PASTE_START_PARAMS.size()) params += static_cast<char>(byte);
    }
    const int final = source.peek(SEQUENCE_WAIT_MS);
    if (final == KeyByteSource::NO_BYTE || !is_final(final)) return;
    source.take();
    // Esc [ M b x y: an X10 mouse report; Esc [ 200 ~: a bracketed paste.
    if (final == 'M' && params.empty()) take_any(source, 3);
    if (final == '~' && params == PASTE_START_PARAMS) finish_paste(source);
}

bool is_string_introducer(int byte) { return byte == 'P' || byte == 'X' || byte == '^' || byte == '_' || byte == ']'; }

// Takes the body of a string whose Esc and introducer are taken, up to and
// with its terminator. True when the string ends there; false when an Esc
// that is no terminator cut it short: that Esc is taken, and begins more of
// the key.
bool finish_string(KeyByteSource& source, bool bell_ends_it) {
    for (;;) {
        const int byte = source.peek(SEQUENCE_WAIT_MS);
        if (byte == KeyByteSource::NO_BYTE) return true;
        source.take();
        if (byte == BEL && bell_ends_it) return true;
        if (byte == ESC) return take_if(source, [](int next) { return next == '\\'; });
    }
}

// Takes the rest of a key whose first byte, Esc, is taken.
std::int32_t finish_escape(KeyByteSource& source) {
    int next = source.peek(SEQUENCE_WAIT_MS);
    if (next == KeyByteSource::NO_BYTE) return ESC_KEY_CODE;
    for (;;) {
        while (next == ESC) {
            source.take();
            next = source.peek(SEQUENCE_WAIT_MS);
        }
        if (next == KeyByteSource::NO_BYTE) return NO_CHARACTER_CODE;
        source.take();
        if (next == '[') {
            finish_control_sequence(source);
        } else if (next == 'O') {
            // SS3
            while (take_if(source, is_ss3_parameter)) {
            }
            take_if(source, is_final);
        } else if (is_string_introducer(next)) {
            // DCS, SOS, PM, APC, OSC
            if (!finish_string(source, next == ']')) {
                // The Esc that cut it short begins more of this key: a
                // loop, not a call, however many strings follow.
                next = source.peek(SEQUENCE_WAIT_MS);
                continue;
            }
        } else if (next >= 0x80) {
            // Alt with a character
            finish_character(source, next);
        }
        // Alt with an ASCII key takes nothing more.
        return NO_CHARACTER_CODE;
    }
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
