// The console on Windows: the console's own input buffer and active screen
// buffer, reached through CONIN$ and CONOUT$ whatever the standard handles
// are connected to.

#include "platform/console.h"

#include <windows.h>

#include "platform/windows/key_translation.h"

namespace {

// The translation's own names stand for Windows' values.
static_assert(windows_keys::RIGHT_ALT_HELD == RIGHT_ALT_PRESSED && windows_keys::LEFT_ALT_HELD == LEFT_ALT_PRESSED &&
              windows_keys::RIGHT_CTRL_HELD == RIGHT_CTRL_PRESSED && windows_keys::LEFT_CTRL_HELD == LEFT_CTRL_PRESSED &&
              windows_keys::SHIFT_HELD == SHIFT_PRESSED);
static_assert(windows_keys::VIRTUAL_KEY_TAB == VK_TAB && windows_keys::VIRTUAL_KEY_SHIFT == VK_SHIFT &&
              windows_keys::VIRTUAL_KEY_CONTROL == VK_CONTROL && windows_keys::VIRTUAL_KEY_ALT == VK_MENU &&
              windows_keys::VIRTUAL_KEY_CAPS_LOCK == VK_CAPITAL && windows_keys::VIRTUAL_KEY_LEFT_WINDOWS == VK_LWIN &&
              windows_keys::VIRTUAL_KEY_RIGHT_WINDOWS == VK_RWIN && windows_keys::VIRTUAL_KEY_NUM_LOCK == VK_NUMLOCK &&
              windows_keys::VIRTUAL_KEY_SCROLL_LOCK == VK_SCROLL && windows_keys::VIRTUAL_KEY_LEFT_SHIFT == VK_LSHIFT &&
              windows_keys::VIRTUAL_KEY_RIGHT_ALT == VK_RMENU);

// A console device, closed when the object goes.
class DeviceHandle {
public:
    explicit DeviceHandle(const char* name)
        : handle_(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr)) {}
    ~DeviceHandle() {
        if (is_open()) CloseHandle(handle_);
    }
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;

    bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The console input's mode as it was, put back when the object goes unless
// put back before: also when switching or reading failed.
class SavedInputMode {
public:
    explicit SavedInputMode(HANDLE input) : input_(input), saved_(GetConsoleMode(input, &mode_) != 0) {}
    ~SavedInputMode() {
        if (saved_) SetConsoleMode(input_, mode_);
    }
    SavedInputMode(const SavedInputMode&) = delete;
    SavedInputMode& operator=(const SavedInputMode&) = delete;

    bool saved() const { return saved_; }

    // False if the console refused the mode.
    bool put_back() {
        saved_ = false;
        return SetConsoleMode(input_, mode_) != 0;
    }

private:
    HANDLE input_;
    DWORD mode_ = 0;
    bool saved_;
};

windows_keys::KeyEvent key_event_fields(const KEY_EVENT_RECORD& record) {
    windows_keys::KeyEvent event;
    event.pressed = record.bKeyDown != 0;
    event.virtual_key = record.wVirtualKeyCode;
    event.character = static_cast<std::uint8_t>(record.uChar.AsciiChar);
    event.control_keys = record.dwControlKeyState;
    return event;
}

// Events one at a time until a key press with a code; -1 if reading fails.
std::int32_t read_one_key(HANDLE input) {
    for (;;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputA(input, &record, 1, &got)) return -1;
        if (got != 1 || record.EventType != KEY_EVENT) continue;
        if (const auto code = windows_keys::key_code(key_event_fields(record.Event.KeyEvent))) return *code;
    }
}

class WindowsConsole : public Console {
public:
    WindowsConsole() : input_("CONIN$"), screen_("CONOUT$") {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (screen_.is_open() && GetConsoleScreenBufferInfo(screen_.get(), &info)) {
            has_screen_ = true;
            // Both sizes in full: buffers thousands of rows tall are common.
            cells_ = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
            colours_ = info.wAttributes;
        }
    }

    void clear_screen() override {
        if (!has_screen_) return;
        const COORD top_left{0, 0};
        DWORD done = 0;
        FillConsoleOutputCharacterA(screen_.get(), ' ', cells_, top_left, &done);
        FillConsoleOutputAttribute(screen_.get(), colours_, cells_, top_left, &done);
        SetConsoleCursorPosition(screen_.get(), top_left);
    }

    std::int32_t read_key() override {
        if (!input_.is_open()) return -1;
        SavedInputMode mode(input_.get());
        // Mode 0: no line editing, no echo, Ctrl+C an ordinary key.
        if (!mode.saved() || !SetConsoleMode(input_.get(), 0)) return -1;
        const std::int32_t key = read_one_key(input_.get());
        if (!mode.put_back()) return -1;
        return key;
    }

private:
    DeviceHandle input_;
    DeviceHandle screen_;
    bool has_screen_ = false;
    DWORD cells_ = 0;
    WORD colours_ = 0;
};

}  // namespace

std::unique_ptr<Console> open_console() { return std::make_unique<WindowsConsole>(); }
