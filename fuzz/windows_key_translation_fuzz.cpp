// libFuzzer target: the Windows key translation on a run of console key
// events, each with what the input code page makes of its character,
// checked against the key table of docs/windows.md written as data: which
// events are passed over, which code a key gives, which characters are one
// byte of the page, and how the two halves of a surrogate pair make one key.
//
// Each event is 12 bytes:
//   0      bit 0 pressed, bit 1 the page lacks the character, bits 2-3 how
//          many bytes it became (0 to 3)
//   1      the input code page, an index into CODE_PAGES
//   2-3    virtual-key code, little-endian
//   4-5    control-key state, little-endian (the bits above 0xFFFF are
//          never set by Windows' keys)
//   6-7    the UTF-16 unit of the character, little-endian
//   8-10   the bytes it became
//   11     unused

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_check.h"
#include "platform/windows/key_translation.h"

namespace {

using windows_keys::CodePageForm;
using windows_keys::KeyEvent;

constexpr std::size_t EVENT_SIZE = 12;
constexpr std::array<std::uint32_t, 6> CODE_PAGES{437, 850, 1252, 1251, 932, 65001};

// ---- the key table ------------------------------------------------------------

enum class Held { ANY, YES, NO };
enum class Key { ANY, MODIFIER_OR_LOCK, LETTER, TAB };
enum class Typed { ANY, SMALL_ASCII_LETTER };
enum class Gives { PASSED_OVER, ZERO, CONTROL_CODE_OF_THE_LETTER, CAPITAL_OF_THE_LETTER, BYTE_OF_THE_CHARACTER };

struct KeyRow {
    Held pressed, alt, ctrl, shift;
    Key key;
    Typed typed;
    Gives gives;
};

// The first row that matches the event is its rule. AltGr is Ctrl and Alt
// together: what it types counts as typed.
constexpr KeyRow KEY_TABLE[] = {
    {Held::NO, Held::ANY, Held::ANY, Held::ANY, Key::ANY, Typed::ANY, Gives::PASSED_OVER},
    {Held::YES, Held::ANY, Held::ANY, Held::ANY, Key::MODIFIER_OR_LOCK, Typed::ANY, Gives::PASSED_OVER},
    {Held::YES, Held::YES, Held::NO, Held::ANY, Key::ANY, Typed::ANY, Gives::ZERO},
    {Held::YES, Held::NO, Held::YES, Held::ANY, Key::LETTER, Typed::ANY, Gives::CONTROL_CODE_OF_THE_LETTER},
    {Held::YES, Held::ANY, Held::ANY, Held::YES, Key::LETTER, Typed::SMALL_ASCII_LETTER, Gives::CAPITAL_OF_THE_LETTER},
    {Held::YES, Held::ANY, Held::ANY, Held::YES, Key::TAB, Typed::ANY, Gives::ZERO},
    {Held::YES, Held::ANY, Held::YES, Held::ANY, Key::TAB, Typed::ANY, Gives::ZERO},
    {Held::YES, Held::ANY, Held::ANY, Held::ANY, Key::ANY, Typed::ANY, Gives::BYTE_OF_THE_CHARACTER},
};

// Shift, Ctrl and Alt (either side, or not told), the Windows keys, Caps
// Lock, Num Lock and Scroll Lock.
constexpr std::uint16_t MODIFIERS_AND_LOCKS[] = {0x10, 0x11, 0x12, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4,
                                                 0xA5, 0x5B, 0x5C, 0x14, 0x90, 0x91};
constexpr std::uint32_t ALT_BITS = 0x0001 | 0x0002, CTRL_BITS = 0x0004 | 0x0008, SHIFT_BIT = 0x0010;

bool held_matches(Held wanted, bool is) { return wanted == Held::ANY || (wanted == Held::YES) == is; }

bool key_matches(Key wanted, std::uint16_t virtual_key) {
    switch (wanted) {
    case Key::ANY: return true;
    case Key::LETTER: return virtual_key >= 'A' && virtual_key <= 'Z';
    case Key::TAB: return virtual_key == 0x09;
    case Key::MODIFIER_OR_LOCK:
        for (const std::uint16_t key : MODIFIERS_AND_LOCKS) {
            if (key == virtual_key) return true;
        }
        return false;
    }
    return false;
}

bool typed_matches(Typed wanted, char32_t character) {
    return wanted == Typed::ANY || (character >= U'a' && character <= U'z');
}

// ---- which characters are one byte of the page ----------------------------------

enum class Range { ASCII, C1_CONTROL, LATIN_1, REST_OF_THE_PLANE, SURROGATE_HALF, BEYOND_THE_PLANE };
enum class Page { ANY, UTF8, OTHER };
enum class Became { ANY, ONE_BYTE_ABOVE_ASCII };
enum class Byte { THE_CHARACTER, THE_BYTE_IT_BECAME, NONE };

struct RangeRow {
    char32_t first, last;
    Range range;
};

constexpr RangeRow RANGES[] = {
    {0x0000, 0x007F, Range::ASCII},          {0x0080, 0x009F, Range::C1_CONTROL},
    {0x00A0, 0x00FF, Range::LATIN_1},        {0x0100, 0xD7FF, Range::REST_OF_THE_PLANE},
    {0xD800, 0xDFFF, Range::SURROGATE_HALF}, {0xE000, 0xFFFF, Range::REST_OF_THE_PLANE},
    {0x10000, 0x10FFFF, Range::BEYOND_THE_PLANE},
};

struct ByteRow {
    std::optional<Range> range;  // nothing: any
    Page page;
    Became became;
    Byte byte;
};

// The first row that matches is the rule. In the UTF-8 page a key gives
// what the Linux program gives in a UTF-8 terminal.
constexpr ByteRow BYTE_TABLE[] = {
    {Range::ASCII, Page::ANY, Became::ANY, Byte::THE_CHARACTER},
    {Range::SURROGATE_HALF, Page::ANY, Became::ANY, Byte::NONE},
    {Range::BEYOND_THE_PLANE, Page::ANY, Became::ANY, Byte::NONE},
    {Range::LATIN_1, Page::UTF8, Became::ANY, Byte::THE_CHARACTER},
    {std::nullopt, Page::UTF8, Became::ANY, Byte::NONE},
    {std::nullopt, Page::OTHER, Became::ONE_BYTE_ABOVE_ASCII, Byte::THE_BYTE_IT_BECAME},
    {std::nullopt, Page::ANY, Became::ANY, Byte::NONE},
};

Range range_of(char32_t character) {
    for (const RangeRow& row : RANGES) {
        if (character >= row.first && character <= row.last) return row.range;
    }
    return Range::BEYOND_THE_PLANE;
}

std::optional<std::uint8_t> model_byte(char32_t character, const CodePageForm& form) {
    const bool utf8 = form.code_page == 65001;
    const bool one_byte_above_ascii =
        !form.lacking && form.bytes.size() == 1 && static_cast<unsigned char>(form.bytes[0]) >= 0x80;
    for (const ByteRow& row : BYTE_TABLE) {
        if (row.range && *row.range != range_of(character)) continue;
        if (row.page != Page::ANY && (row.page == Page::UTF8) != utf8) continue;
        if (row.became == Became::ONE_BYTE_ABOVE_ASCII && !one_byte_above_ascii) continue;
        switch (row.byte) {
        case Byte::THE_CHARACTER: return static_cast<std::uint8_t>(character);
        case Byte::THE_BYTE_IT_BECAME: return static_cast<std::uint8_t>(form.bytes[0]);
        case Byte::NONE: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> model_code(const KeyEvent& event, const CodePageForm& form) {
    const std::uint32_t keys = event.control_keys;
    for (const KeyRow& row : KEY_TABLE) {
        if (!held_matches(row.pressed, event.pressed) || !held_matches(row.alt, (keys & ALT_BITS) != 0) ||
            !held_matches(row.ctrl, (keys & CTRL_BITS) != 0) || !held_matches(row.shift, (keys & SHIFT_BIT) != 0) ||
            !key_matches(row.key, event.virtual_key) || !typed_matches(row.typed, event.character)) {
            continue;
        }
        switch (row.gives) {
        case Gives::PASSED_OVER: return std::nullopt;
        case Gives::ZERO: return 0;
        case Gives::CONTROL_CODE_OF_THE_LETTER: return event.virtual_key - 'A' + 1;
        case Gives::CAPITAL_OF_THE_LETTER: return static_cast<std::int32_t>(event.character) - 'a' + 'A';
        case Gives::BYTE_OF_THE_CHARACTER: return model_byte(event.character, form).value_or(0);
        }
    }
    return std::nullopt;
}

// ---- surrogate pairs ------------------------------------------------------------

enum class State { IDLE, HOLDING_A_FIRST_HALF };
enum class Arrives { PRESS_OF_A_FIRST_HALF, PRESS_OF_A_SECOND_HALF, OTHER_PRESS, RELEASE };
enum class Action { HAND_ON_AS_IT_IS, HOLD, PASS_OVER, HAND_ON_THE_PAIR, HAND_ON_THE_HALF_HELD };

struct PairRow {
    State state;
    std::optional<Arrives> arrives;  // nothing: any
    Action action;
    State next;
};

constexpr PairRow PAIR_TABLE[] = {
    {State::IDLE, Arrives::PRESS_OF_A_FIRST_HALF, Action::HOLD, State::HOLDING_A_FIRST_HALF},
    {State::IDLE, std::nullopt, Action::HAND_ON_AS_IT_IS, State::IDLE},
    {State::HOLDING_A_FIRST_HALF, Arrives::RELEASE, Action::PASS_OVER, State::HOLDING_A_FIRST_HALF},
    {State::HOLDING_A_FIRST_HALF, Arrives::PRESS_OF_A_SECOND_HALF, Action::HAND_ON_THE_PAIR, State::IDLE},
    {State::HOLDING_A_FIRST_HALF, std::nullopt, Action::HAND_ON_THE_HALF_HELD, State::IDLE},
};

Arrives what_arrives(const KeyEvent& event) {
    if (!event.pressed) return Arrives::RELEASE;
    if (event.character >= 0xD800 && event.character <= 0xDBFF) return Arrives::PRESS_OF_A_FIRST_HALF;
    if (event.character >= 0xDC00 && event.character <= 0xDFFF) return Arrives::PRESS_OF_A_SECOND_HALF;
    return Arrives::OTHER_PRESS;
}

class ModelPairs {
public:
    std::optional<KeyEvent> join(const KeyEvent& event) {
        const Arrives arrives = what_arrives(event);
        for (const PairRow& row : PAIR_TABLE) {
            if (row.state != state_ || (row.arrives && *row.arrives != arrives)) continue;
            state_ = row.next;
            switch (row.action) {
            case Action::HAND_ON_AS_IT_IS: return event;
            case Action::HOLD: held_ = event; return std::nullopt;
            case Action::PASS_OVER: return std::nullopt;
            case Action::HAND_ON_THE_HALF_HELD: return held_;
            case Action::HAND_ON_THE_PAIR: {
                // UTF-16: the first half carries the high ten bits above
                // 0x10000, the second the low ten.
                KeyEvent pair = held_;
                pair.character = 0x10000 + (held_.character - 0xD800) * 0x400 + (event.character - 0xDC00);
                return pair;
            }
            }
        }
        return std::nullopt;
    }

private:
    State state_ = State::IDLE;
    KeyEvent held_;
};

std::uint16_t little_endian(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    windows_keys::SurrogatePairs pairs;
    ModelPairs model_pairs;
    for (std::size_t at = 0; at + EVENT_SIZE <= size; at += EVENT_SIZE) {
        const std::uint8_t* fields = data + at;
        KeyEvent event;
        event.pressed = (fields[0] & 1) != 0;
        event.virtual_key = little_endian(fields + 2);
        event.control_keys = little_endian(fields + 4);
        event.character = little_endian(fields + 6);
        const CodePageForm form{CODE_PAGES[fields[1] % CODE_PAGES.size()],
                                std::string_view(reinterpret_cast<const char*>(fields + 8), (fields[0] >> 2) & 3),
                                (fields[0] & 2) != 0};

        const std::optional<KeyEvent> joined = pairs.join(event);
        require(joined == model_pairs.join(event), "surrogate halves join as the table says");
        if (!joined) continue;
        const std::optional<std::int32_t> code = windows_keys::key_code(*joined, form);
        // Never a negative code, never one beyond a byte: -1 stays the failure.
        require(!code || (*code >= 0 && *code <= 255), "a key's code is a byte");
        require(code == model_code(*joined, form), "the code is the one the key table gives");
        require(windows_keys::code_page_byte(joined->character, form) == model_byte(joined->character, form),
                "a character is one byte of the page as the table says");
    }
    return 0;
}
