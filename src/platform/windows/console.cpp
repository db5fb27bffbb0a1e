// The console on Windows: the console's own input buffer and active screen
// buffer, reached through CONIN$ and CONOUT$ whatever the standard handles
// are connected to.

#include "platform/console.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <string_view>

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
    DWORD mode() const { return mode_; }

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

// The mode the control handler puts back; the handler runs on a thread of
// its own.
std::atomic<HANDLE> input_to_put_back{INVALID_HANDLE_VALUE};
std::atomic<DWORD> mode_to_put_back{0};

BOOL WINAPI put_input_mode_back(DWORD) {
    SetConsoleMode(input_to_put_back.load(), mode_to_put_back.load());
    // Not handled: the system's default handling ends the process as it
    // would without this handler.
    return FALSE;
}

// For the key wait, a handler of Ctrl+Break, the window closing, log-off
// and shutdown (and of Ctrl+C sent as an event: typed, it is a key in mode
// 0). The default handling ends the process without unwinding, so without
// it the console would stay in mode 0, and whatever reads it next, the
// shell included, would get no line editing and no echo.
class ModeKeptOnControlEvents {
public:
    ModeKeptOnControlEvents(HANDLE input, DWORD mode) {
        input_to_put_back.store(input);
        mode_to_put_back.store(mode);
        SetConsoleCtrlHandler(put_input_mode_back, TRUE);
    }
    ~ModeKeptOnControlEvents() { SetConsoleCtrlHandler(put_input_mode_back, FALSE); }
    ModeKeptOnControlEvents(const ModeKeptOnControlEvents&) = delete;
    ModeKeptOnControlEvents& operator=(const ModeKeptOnControlEvents&) = delete;
};

windows_keys::KeyEvent key_event_fields(const KEY_EVENT_RECORD& record) {
    windows_keys::KeyEvent event;
    event.pressed = record.bKeyDown != 0;
    event.virtual_key = record.wVirtualKeyCode;
    event.character = static_cast<char16_t>(record.uChar.UnicodeChar);
    event.control_keys = record.dwControlKeyState;
    return event;
}

bool is_half(WCHAR unit) { return windows_keys::is_first_half(unit) || windows_keys::is_second_half(unit); }

// The character in the input code page, converted with no best fit, into
// bytes. Some pages (UTF-8 among them) take no flags and fail: the form is
// empty then, and the translation's rules decide alone, as they do for a
// character beyond the Basic Multilingual Plane, which no page has as a byte.
windows_keys::CodePageForm code_page_form(char32_t character, UINT code_page, std::array<char, 8>& bytes) {
    if (character > 0xFFFF) return {code_page, {}, true};
    const auto unit = static_cast<WCHAR>(character);
    BOOL used_default = FALSE;
    const int length = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes.data(),
                                           static_cast<int>(bytes.size()), nullptr, &used_default);
    return {code_page, std::string_view(bytes.data(), length > 0 ? static_cast<std::size_t>(length) : 0),
            used_default != FALSE};
}

// The releases of a surrogate pair's halves that are already waiting are
// read too: nothing of the character is left for whatever reads next.
void take_waiting_releases_of_halves(HANDLE input) {
    for (;;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!PeekConsoleInputW(input, &record, 1, &got) || got != 1) return;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (record.EventType != KEY_EVENT || key.bKeyDown || !is_half(key.uChar.UnicodeChar)) return;
        if (!ReadConsoleInputW(input, &record, 1, &got)) return;
    }
}

// Events one at a time until a key press with a code; -1 if reading fails.
std::int32_t read_one_key(HANDLE input) {
    const UINT code_page = GetConsoleCP();
    windows_keys::SurrogatePairs pairs;
    for (;;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got)) return -1;
        if (got != 1 || record.EventType != KEY_EVENT) continue;
        const auto event = pairs.join(key_event_fields(record.Event.KeyEvent));
        if (!event) continue;
        std::array<char, 8> bytes{};
        if (const auto code = windows_keys::key_code(*event, code_page_form(event->character, code_page, bytes))) {
            if (event->character > 0xFFFF) take_waiting_releases_of_halves(input);
            return *code;
        }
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
        if (!mode.saved()) return -1;
        const ModeKeptOnControlEvents kept(input_.get(), mode.mode());
        if (!SetConsoleMode(input_.get(), 0)) return -1;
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
