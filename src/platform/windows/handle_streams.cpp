// Reads and writes on Windows file handles.

#include "platform/windows/handle_streams.h"

#include <limits>

namespace {

bool is_console_handle(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

HandleStream::HandleStream(HANDLE handle) : handle_(handle), is_console_(is_console_handle(handle)) {}

std::size_t HandleStream::read_some(char* into, std::size_t room) {
    const DWORD wanted = room < std::numeric_limits<DWORD>::max() ? static_cast<DWORD>(room) : std::numeric_limits<DWORD>::max();
    for (;;) {
        DWORD got = 0;
        SetLastError(ERROR_SUCCESS);
        const BOOL read = ReadFile(handle_, into, wanted, &got, nullptr);
        if (read && got > 0) return got;
        // Ctrl+C or Ctrl+Break typed into a console read aborts it while the
        // system's own handler ends the process; reading on, rather than
        // taking it for the end of the input, lets no further output out
        // before that.
        if (is_console_ && GetLastError() == ERROR_OPERATION_ABORTED) continue;
        return 0;
    }
}

bool HandleStream::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD wanted = bytes.size() < std::numeric_limits<DWORD>::max() ? static_cast<DWORD>(bytes.size())
                                                                              : std::numeric_limits<DWORD>::max();
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data(), wanted, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}
