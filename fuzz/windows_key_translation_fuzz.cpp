// libFuzzer target: the Windows key translation on any key event, checked
// against a plain statement of its rules.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "fuzz_check.h"
#include "platform/windows/key_translation.h"

namespace {

using namespace windows_keys;

// The codes the rules give, written out one rule at a time.
std::optional<std::int32_t> model(const KeyEvent& event) {
    const std::uint16_t key = event.virtual_key;
    const bool modifier_alone = key == 0x10 || key == 0x11 || key == 0x12 || key == 0x14 || key == 0x90 || key == 0x91 ||
                                key == 0x5B || key == 0x5C || (key >= 0xA0 && key <= 0xA5);
    if (!event.pressed || modifier_alone) return std::nullopt;
    const bool alt = event.control_keys & 0x3;
    const bool ctrl = event.control_keys & 0xC;
    const bool shift = event.control_keys & 0x10;
    const bool letter = key >= 'A' && key <= 'Z';
    if (alt && !ctrl) return 0;
    if (ctrl && !alt && letter) return key - 'A' + 1;
    if (shift && letter && event.character >= 'a' && event.character <= 'z') return event.character - 32;
    if (key == 0x09 && (shift || ctrl)) return 0;
    return event.character;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    KeyEvent event;
    event.pressed = (data[0] & 1) != 0;
    event.character = data[1];
    std::memcpy(&event.virtual_key, data + 2, sizeof event.virtual_key);
    std::memcpy(&event.control_keys, data + 4, sizeof event.control_keys);
    const std::optional<std::int32_t> code = key_code(event);
    // Never a negative code, never one beyond a byte: -1 stays the failure.
    require(!code || (*code >= 0 && *code <= 255), "a key's code is a byte");
    require(code == model(event), "the code is the one the rules give");
    return 0;
}
