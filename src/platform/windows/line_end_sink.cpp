// Line feeds written as CR LF, in pieces of bounded size.

#include "platform/windows/line_end_sink.h"

#include <array>
#include <cstddef>

bool LineEndSink::write_all(std::string_view bytes) {
    // Room for a whole 512-byte write of output even if it were all line
    // feeds, so a buffered write reaches the device in one piece.
    std::array<char, 1024> translated{};
    std::size_t held = 0;
    for (const char byte : bytes) {
        if (held + 2 > translated.size()) {
            if (!device_.write_all(std::string_view(translated.data(), held))) return false;
            held = 0;
        }
        if (byte == '\n') translated[held++] = '\r';
        translated[held++] = byte;
    }
    return held == 0 || device_.write_all(std::string_view(translated.data(), held));
}
