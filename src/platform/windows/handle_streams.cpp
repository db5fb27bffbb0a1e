// Reads and writes on Windows file handles.

#include "platform/windows/handle_streams.h"

#include <limits>

namespace {

// How long to wait before trying again a pipe in no-wait mode that has
// nothing to read or no room: such a pipe has nothing to wait on.
constexpr DWORD RETRY_MILLISECONDS = 5;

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
        const DWORD error = GetLastError();
        if (is_console_ && error == ERROR_OPERATION_ABORTED) continue;
        // A pipe in no-wait mode with nothing in it yet, as a writer may
        // leave it: not the end; wait for it as a blocking read would.
        if (!read && error == ERROR_NO_DATA) {
            Sleep(RETRY_MILLISECONDS);
            continue;
        }
        return 0;
    }
}

bool HandleStream::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD wanted = bytes.size() < std::numeric_limits<DWORD>::max() ? static_cast<DWORD>(bytes.size())
                                                                              : std::numeric_limits<DWORD>::max();
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data(), wanted, &written, nullptr)) return false;
        // A full pipe in no-wait mode takes nothing and says so by success:
        // wait for its reader to make room.
        if (written == 0) {
            Sleep(RETRY_MILLISECONDS);
            continue;
        }
        bytes.remove_prefix(written);
    }
    return true;
}
