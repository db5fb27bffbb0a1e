// The Windows program on a console it shares with this test: the test
// starts tour.exe with its standard handles redirected (or on the console),
// waits for the key wait to switch the console input to mode 0, and types
// the key by writing events into the console's input buffer. This reaches
// the key wait with redirected input on Windows and under Wine alike.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "temporary_file.h"

namespace {

constexpr auto PATIENCE = std::chrono::seconds(20);
constexpr DWORD COOKED_MODE = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

std::string program_path() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + "tour.exe";
}

HANDLE open_device(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}


enum class Output { File, Console };

HANDLE inheritable_device(const char* name) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                       nullptr);
}

// One run of tour.exe: standard input from a file or, with no input text,
// the shared console; standard output to a file or the console; standard
// error to a file.
class ProgramRun {
public:
    ProgramRun(const std::optional<std::string>& input_text, Output output, DWORD creation_flags = 0)
        : input_(input_text.value_or("")) {
        const HANDLE input = input_text ? input_.open(GENERIC_READ, true) : inheritable_device("CONIN$");
        const HANDLE out = output == Output::File ? output_.open(GENERIC_WRITE, true) : inheritable_device("CONOUT$");
        const HANDLE error = error_.open(GENERIC_WRITE, true);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = out;
        startup.hStdError = error;
        std::string path = program_path();
        std::vector<char> command_line(path.begin(), path.end());
        command_line.push_back('\0');
        PROCESS_INFORMATION process{};
        started_ = CreateProcessA(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, creation_flags, nullptr,
                                  nullptr, &startup, &process) != 0;
        EXPECT_TRUE(started_) << "cannot start " << path << ": error " << GetLastError();
        for (const HANDLE handle : {input, out, error}) CloseHandle(handle);
        if (started_) {
            process_ = process.hProcess;
            id_ = process.dwProcessId;
            CloseHandle(process.hThread);
        }
    }

    ~ProgramRun() {
        if (process_ == nullptr) return;
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    DWORD id() const { return id_; }
    bool running() const { return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

    // The exit code; the process is ended, and a failure added, if it does
    // not end in time.
    DWORD wait_exit() {
        if (process_ == nullptr) return 0;
        const auto wait_ms = static_cast<DWORD>(std::chrono::milliseconds(PATIENCE).count());
        if (WaitForSingleObject(process_, wait_ms) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the program did not end";
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return code;
    }

    std::string output() const { return output_.contents(); }
    std::string error_output() const { return error_.contents(); }

private:
    TemporaryFile input_;
    TemporaryFile output_;
    TemporaryFile error_;
    bool started_ = false;
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

// The console this test runs on, its input in ordinary line mode and empty
// before each test, and its mode and colours put back after it.
class SharedConsole : public testing::Test {
protected:
    void SetUp() override {
        input_ = open_device("CONIN$");
        screen_ = open_device("CONOUT$");
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (input_ == INVALID_HANDLE_VALUE || screen_ == INVALID_HANDLE_VALUE || !GetConsoleMode(input_, &mode_at_start_) ||
            !GetConsoleScreenBufferInfo(screen_, &info)) {
            GTEST_SKIP() << "no console to share with the program (under Wine, run this on a terminal)";
        }
        colours_at_start_ = info.wAttributes;
        SetConsoleMode(input_, COOKED_MODE);
        FlushConsoleInputBuffer(input_);
    }

    void TearDown() override {
        if (input_ != INVALID_HANDLE_VALUE) {
            FlushConsoleInputBuffer(input_);
            SetConsoleMode(input_, mode_at_start_);
            CloseHandle(input_);
        }
        if (screen_ != INVALID_HANDLE_VALUE) {
            SetConsoleTextAttribute(screen_, colours_at_start_);
            CloseHandle(screen_);
        }
    }

    DWORD input_mode() const {
        DWORD mode = 0;
        GetConsoleMode(input_, &mode);
        return mode;
    }

    // The key wait has begun once the program has switched the shared
    // console input to mode 0.
    bool wait_for_key_wait(const ProgramRun& run) const {
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        while (input_mode() != 0) {
            if (!run.running() || std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void write_events(const std::vector<INPUT_RECORD>& events) const {
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputA(input_, events.data(), static_cast<DWORD>(events.size()), &written));
        ASSERT_EQ(written, events.size());
    }

    // Events whose characters are UTF-16, whatever the code page.
    void write_unicode_events(const std::vector<INPUT_RECORD>& events) const {
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(input_, events.data(), static_cast<DWORD>(events.size()), &written));
        ASSERT_EQ(written, events.size());
    }

    DWORD events_waiting() const {
        DWORD count = 0;
        GetNumberOfConsoleInputEvents(input_, &count);
        return count;
    }

    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE screen_ = INVALID_HANDLE_VALUE;
    DWORD mode_at_start_ = 0;
    WORD colours_at_start_ = 0;
};

INPUT_RECORD key_event(bool pressed, WORD virtual_key, char character, DWORD control_keys = 0) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = pressed ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyA(virtual_key, MAPVK_VK_TO_VSC));
    record.Event.KeyEvent.uChar.AsciiChar = character;
    record.Event.KeyEvent.dwControlKeyState = control_keys;
    return record;
}

// A key pressed and let go.
std::vector<INPUT_RECORD> stroke(WORD virtual_key, char character, DWORD control_keys = 0) {
    return {key_event(true, virtual_key, character, control_keys), key_event(false, virtual_key, character, control_keys)};
}

// A character typed by other means than a key of the layout (a paste, the
// emoji panel, an input method): a press and a release of VK_PACKET per
// UTF-16 unit, as the console gives them.
std::vector<INPUT_RECORD> typed_by_packet(std::u16string_view units) {
    std::vector<INPUT_RECORD> events;
    for (const char16_t unit : units) {
        for (const bool pressed : {true, false}) {
            INPUT_RECORD record = key_event(pressed, VK_PACKET, 0);
            record.Event.KeyEvent.wVirtualScanCode = 0;
            record.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(unit);
            events.push_back(record);
        }
    }
    return events;
}

// What comes before a key that ends the wait and must not end it: the
// release of the Enter that ended the last number, a mouse move, a focus
// change, Shift pressed and let go.
std::vector<INPUT_RECORD> events_passed_over() {
    std::vector<INPUT_RECORD> events{key_event(false, VK_RETURN, '\r')};
    INPUT_RECORD mouse{};
    mouse.EventType = MOUSE_EVENT;
    mouse.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
    events.push_back(mouse);
    INPUT_RECORD focus{};
    focus.EventType = FOCUS_EVENT;
    focus.Event.FocusEvent.bSetFocus = TRUE;
    events.push_back(focus);
    for (const INPUT_RECORD& shift : stroke(VK_SHIFT, 0, SHIFT_PRESSED)) events.push_back(shift);
    return events;
}

const std::string TWO_CITY_TRANSCRIPT =
    "\r\nEnter City Number:w[1][1]:=0\r\nw[1][2]:w[2][1]:w[2][2]:=0\r\nKotahtarin masir:10\r\nMasir Harakat:{V1,V2,V1}=10";

TEST_F(SharedConsole, KeyWaitWithRedirectedInputPassesOverOtherEventsAndPutsTheModeBack) {
    ProgramRun run("2 4 6", Output::File);
    ASSERT_TRUE(wait_for_key_wait(run));
    // Output held for a file: the result lines come only after the key.
    EXPECT_EQ(run.output(), "\r\nEnter City Number:w[1][1]:=0\r\nw[1][2]:w[2][1]:");
    write_events(events_passed_over());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(run.running()) << "an event that is no key press ended the wait";
    write_events(stroke('X', 'x'));
    EXPECT_EQ(run.wait_exit(), static_cast<DWORD>('x'));
    EXPECT_EQ(run.output(), TWO_CITY_TRANSCRIPT);
    EXPECT_EQ(input_mode(), COOKED_MODE);
}

struct KeyCase {
    const char* name;
    std::vector<INPUT_RECORD> events;
    DWORD code;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyWait : public SharedConsole, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyWait, EndsWithTheKeysCode) {
    ProgramRun run("0", Output::File);
    ASSERT_TRUE(wait_for_key_wait(run));
    write_events(events_passed_over());
    write_events(GetParam().events);
    EXPECT_EQ(run.wait_exit(), GetParam().code) << run.error_output();
    EXPECT_EQ(input_mode(), COOKED_MODE);
}

// The keys a terminal under Wine cannot deliver as Windows does, and a few
// of the others.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyWait,
    testing::Values(KeyCase{"esc", stroke(VK_ESCAPE, 0x1B), 27},
                    KeyCase{"ctrl_c", stroke('C', 0x03, LEFT_CTRL_PRESSED), 3},
                    KeyCase{"ctrl_z", stroke('Z', 0x1A, RIGHT_CTRL_PRESSED), 26},
                    KeyCase{"ctrl_s", stroke('S', 0x13, LEFT_CTRL_PRESSED), 19},
                    KeyCase{"enter", stroke(VK_RETURN, '\r'), 13},
                    KeyCase{"caps_lock_then_letter", [] {
                                std::vector<INPUT_RECORD> events = stroke(VK_CAPITAL, 0, CAPSLOCK_ON);
                                for (const INPUT_RECORD& e : stroke('A', 'A', CAPSLOCK_ON)) events.push_back(e);
                                return events;
                            }(), 'A'},
                    KeyCase{"f1", stroke(VK_F1, 0), 0},
                    KeyCase{"alt_letter", stroke('A', 'a', LEFT_ALT_PRESSED), 0},
                    KeyCase{"shift_tab", stroke(VK_TAB, '\t', SHIFT_PRESSED), 0},
                    KeyCase{"byte_beyond_ascii", stroke(0xDE, static_cast<char>(0xE9)), 0xE9}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(SharedConsole, ClearingBlanksTheWholeBufferInTheStartUpColoursAndHomesTheCursor) {
    // Colours the program must take at start, and old text in others, down
    // to the last cell of the buffer.
    constexpr WORD START_UP_COLOURS = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE;
    constexpr WORD OLD_COLOURS = FOREGROUND_GREEN | BACKGROUND_RED;
    ASSERT_TRUE(SetConsoleTextAttribute(screen_, START_UP_COLOURS));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen_, &info));
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterA(screen_, '#', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(screen_, OLD_COLOURS, cells, COORD{0, 0}, &done);
    SetConsoleCursorPosition(screen_, COORD{5, 3});

    ProgramRun run("0", Output::File);
    ASSERT_TRUE(wait_for_key_wait(run));
    write_events(stroke(VK_SPACE, ' '));
    EXPECT_EQ(run.wait_exit(), static_cast<DWORD>(' '));

    std::string characters(cells, '?');
    std::vector<WORD> colours(cells, 0);
    ASSERT_TRUE(ReadConsoleOutputCharacterA(screen_, characters.data(), cells, COORD{0, 0}, &done));
    ASSERT_EQ(done, cells);
    ASSERT_TRUE(ReadConsoleOutputAttribute(screen_, colours.data(), cells, COORD{0, 0}, &done));
    ASSERT_EQ(done, cells);
    EXPECT_EQ(characters.find_first_not_of(' '), std::string::npos) << "old text left at cell " << characters.find_first_not_of(' ');
    std::size_t wrong_colour = 0;
    while (wrong_colour < cells && colours[wrong_colour] == START_UP_COLOURS) ++wrong_colour;
    EXPECT_EQ(wrong_colour, cells) << "cell " << wrong_colour << " of " << cells << " not in the start-up colours";
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen_, &info));
    EXPECT_EQ(info.dwCursorPosition.X, 0);
    EXPECT_EQ(info.dwCursorPosition.Y, 0);
}

TEST_F(SharedConsole, OutputOnTheConsoleIsShownBeforeTheKeyWait) {
    ProgramRun run("2 4 6", Output::Console);
    ASSERT_TRUE(wait_for_key_wait(run));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen_, &info));
    const auto width = static_cast<DWORD>(info.dwSize.X);
    std::string rows(width * 8, ' ');
    DWORD done = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterA(screen_, rows.data(), static_cast<DWORD>(rows.size()), COORD{0, 0}, &done));
    const auto row = [&](std::size_t index) {
        const std::string text = rows.substr(index * width, width);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row(0), "");
    EXPECT_EQ(row(1), "Enter City Number:w[1][1]:=0");
    EXPECT_EQ(row(2), "w[1][2]:w[2][1]:w[2][2]:=0");
    EXPECT_EQ(row(3), "Kotahtarin masir:10");
    EXPECT_EQ(row(4), "Masir Harakat:{V1,V2,V1}=10");
    EXPECT_EQ(info.dwCursorPosition.Y, 4);
    EXPECT_EQ(info.dwCursorPosition.X, static_cast<SHORT>(row(4).size())) << "the cursor waits behind the cost";
    write_events(stroke(VK_RETURN, '\r'));
    EXPECT_EQ(run.wait_exit(), 13u);
}

struct FileCase {
    const char* name;
    std::string input;
    std::string output;
    std::string error_output;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class InputFromFile : public SharedConsole, public testing::WithParamInterface<FileCase> {};

TEST_P(InputFromFile, GivesTheTranscriptWithCarriageReturns) {
    ProgramRun run(GetParam().input, Output::File);
    ASSERT_TRUE(wait_for_key_wait(run));
    write_events(stroke(VK_RETURN, '\r'));
    EXPECT_EQ(run.wait_exit(), 13u);
    EXPECT_EQ(run.output(), GetParam().output);
    EXPECT_EQ(run.error_output(), GetParam().error_output);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, InputFromFile,
    testing::Values(FileCase{"crlf_lines", "2\r\n4\r\n6\r\n", TWO_CITY_TRANSCRIPT, ""},
                    // Ctrl+Z's byte ends the input: the last weight stays 0.
                    FileCase{"ctrl_z_byte_ends_the_input", "2\r\n4\r\n\x1a" "6\r\n",
                             "\r\nEnter City Number:w[1][1]:=0\r\nw[1][2]:w[2][1]:w[2][2]:=0\r\n"
                             "Kotahtarin masir:4\r\nMasir Harakat:{V1,V2,V1}=4",
                             ""},
                    FileCase{"count_of_26_refused_then_asked_again", "26\r\n2 4 6",
                             "\r\nEnter City Number:" + TWO_CITY_TRANSCRIPT,
                             "Too many cities: at most 25 can be given.\r\n"}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Characters typed into the console, each a key pressed and let go.
std::vector<INPUT_RECORD> typing(std::string_view text) {
    std::vector<INPUT_RECORD> events;
    for (const char c : text) {
        const WORD virtual_key = c == '\r' ? VK_RETURN : static_cast<WORD>(VkKeyScanA(c) & 0xFF);
        for (const INPUT_RECORD& e : stroke(virtual_key, c)) events.push_back(e);
    }
    return events;
}

TEST_F(SharedConsole, NumbersTypedIntoTheConsoleAreReadLineByLine) {
    ProgramRun run(std::nullopt, Output::File);
    write_events(typing("2\r4\r6\r"));
    ASSERT_TRUE(wait_for_key_wait(run));
    write_events(stroke('Z', 'z'));
    EXPECT_EQ(run.wait_exit(), static_cast<DWORD>('z'));
    EXPECT_EQ(run.output(), TWO_CITY_TRANSCRIPT);
    EXPECT_EQ(input_mode(), COOKED_MODE);
}

// No handler of the program's own: the system ends it, and nothing more is
// written.
TEST_F(SharedConsole, CtrlBreakWhileANumberIsTypedEndsTheProgram) {
    ProgramRun run(std::nullopt, Output::File, CREATE_NEW_PROCESS_GROUP);
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (run.output() != "\r\nEnter City Number:" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    write_events(typing("2"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, run.id())) {
        GTEST_SKIP() << "this console cannot send Ctrl+Break to the program (Wine's console on a terminal cannot), error "
                     << GetLastError();
    }
    EXPECT_EQ(run.wait_exit(), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(run.output(), "\r\nEnter City Number:");
}

// The console's input code page for one test, put back after it.
class InputCodePage {
public:
    explicit InputCodePage(UINT page) : saved_(GetConsoleCP()), set_(SetConsoleCP(page) != 0) {}
    ~InputCodePage() { SetConsoleCP(saved_); }
    InputCodePage(const InputCodePage&) = delete;
    InputCodePage& operator=(const InputCodePage&) = delete;

    bool set() const { return set_; }

private:
    UINT saved_;
    bool set_;
};

struct CharacterCase {
    const char* name;
    UINT code_page;
    char16_t character;
    DWORD code;
};

void PrintTo(const CharacterCase& c, std::ostream* os) { *os << c.name; }

class CharacterKey : public SharedConsole, public testing::WithParamInterface<CharacterCase> {};

// The code comes from the character itself: its byte in the input code
// page if it is one byte there, else 0, never a look-alike's.
TEST_P(CharacterKey, GivesItsByteInTheInputCodePageOrZero) {
    const InputCodePage page(GetParam().code_page);
    if (!page.set()) GTEST_SKIP() << "this console has no code page " << GetParam().code_page;
    ProgramRun run("0", Output::File);
    ASSERT_TRUE(wait_for_key_wait(run));
    std::vector<INPUT_RECORD> events = stroke(0xDE, 0);
    for (INPUT_RECORD& event : events) event.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(GetParam().character);
    write_events(events_passed_over());
    write_unicode_events(events);
    EXPECT_EQ(run.wait_exit(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, CharacterKey,
    testing::Values(CharacterCase{"e_acute_in_437", 437, u'\u00E9', 130},
                    CharacterCase{"a_macron_in_437", 437, u'\u0100', 0},
                    CharacterCase{"cyrillic_zhe_in_437", 437, u'\u0416', 0},
                    CharacterCase{"left_quotation_mark_in_437", 437, u'\u201C', 0},
                    CharacterCase{"e_acute_in_850", 850, u'\u00E9', 130},
                    CharacterCase{"ligature_oe_in_850", 850, u'\u0153', 0},
                    CharacterCase{"euro_in_850", 850, u'\u20AC', 0},
                    CharacterCase{"e_acute_in_1252", 1252, u'\u00E9', 233},
                    CharacterCase{"euro_in_1252", 1252, u'\u20AC', 128},
                    CharacterCase{"left_quotation_mark_in_1252", 1252, u'\u201C', 147},
                    CharacterCase{"a_macron_in_1252", 1252, u'\u0100', 0},
                    CharacterCase{"letter_in_1252", 1252, u'q', 'q'},
                    CharacterCase{"e_acute_in_65001", 65001, u'\u00E9', 233},
                    CharacterCase{"no_break_space_in_65001", 65001, u'\u00A0', 160},
                    CharacterCase{"euro_in_65001", 65001, u'\u20AC', 0},
                    CharacterCase{"a_macron_in_65001", 65001, u'\u0100', 0},
                    CharacterCase{"half_width_katakana_a_in_932", 932, u'\uFF71', 177},
                    CharacterCase{"hiragana_a_in_932", 932, u'\u3042', 0},
                    CharacterCase{"e_acute_in_932", 932, u'\u00E9', 0},
                    CharacterCase{"letter_in_932", 932, u'k', 'k'}),
    [](const testing::TestParamInfo<CharacterCase>& info) { return std::string(info.param.name); });

// Both halves of the pair are read, and their releases: nothing is left
// for whatever reads the console next.
TEST_F(SharedConsole, AnEmojiIsOneKeyWithNothingOfItLeft) {
    ProgramRun run("0", Output::File);
    ASSERT_TRUE(wait_for_key_wait(run));
    write_events(events_passed_over());
    write_unicode_events(typed_by_packet(u"\U0001F600"));
    EXPECT_EQ(run.wait_exit(), 0u);
    EXPECT_EQ(events_waiting(), 0u);
    EXPECT_EQ(input_mode(), COOKED_MODE);
}

bool running_under_wine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// This test's own handler keeps it running through the control events it
// sends; the program has its own.
BOOL WINAPI survive_control_event(DWORD) { return TRUE; }

class SurvivingControlEvents {
public:
    SurvivingControlEvents() { SetConsoleCtrlHandler(survive_control_event, TRUE); }
    ~SurvivingControlEvents() { SetConsoleCtrlHandler(survive_control_event, FALSE); }
    SurvivingControlEvents(const SurvivingControlEvents&) = delete;
    SurvivingControlEvents& operator=(const SurvivingControlEvents&) = delete;
};

struct ControlCase {
    const char* name;
    DWORD event;
    // Ctrl+Break goes to the program's own process group; Ctrl+C, which a
    // new group ignores, to every process of the console, this test's too.
    DWORD creation_flags;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class ControlEventDuringTheKeyWait : public SharedConsole, public testing::WithParamInterface<ControlCase> {};

// The system's default handling still ends the program, and the console
// input is left in the mode it had before the wait.
TEST_P(ControlEventDuringTheKeyWait, EndsTheProgramWithTheModePutBack) {
    constexpr DWORD MODE_BEFORE = COOKED_MODE | ENABLE_INSERT_MODE;
    ASSERT_TRUE(SetConsoleMode(input_, MODE_BEFORE));
    const SurvivingControlEvents survive;
    ProgramRun run("0", Output::File, GetParam().creation_flags);
    ASSERT_TRUE(wait_for_key_wait(run));
    const DWORD group = GetParam().creation_flags & CREATE_NEW_PROCESS_GROUP ? run.id() : 0;
    if (!GenerateConsoleCtrlEvent(GetParam().event, group)) {
        GTEST_SKIP() << "this console cannot send the event to the program (Wine's console on a terminal sends no "
                        "event to one process group), error "
                     << GetLastError();
    }
    const DWORD status = run.wait_exit();
    EXPECT_EQ(input_mode(), MODE_BEFORE);
    if (running_under_wine()) {
        // Wine's default handling ends the process with 0 instead.
        std::cout << "under Wine the exit status of the system's default handling is not checked: " << status << "\n";
    } else {
        EXPECT_EQ(status, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, ControlEventDuringTheKeyWait,
    testing::Values(ControlCase{"ctrl_c", CTRL_C_EVENT, 0}, ControlCase{"ctrl_break", CTRL_BREAK_EVENT, CREATE_NEW_PROCESS_GROUP}),
    [](const testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// A process without a console: nothing to clear, no key to wait for. The
// exit code keeps all 32 bits of -1.
TEST(NoConsole, EndsAtOnceWithMinusOneAfterTheWholeTranscript) {
    ProgramRun run("2 4 6", Output::File, DETACHED_PROCESS);
    EXPECT_EQ(run.wait_exit(), 0xFFFFFFFFu);
    EXPECT_EQ(run.output(), TWO_CITY_TRANSCRIPT);
}

}  // namespace
