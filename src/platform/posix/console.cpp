// The console on POSIX: the controlling terminal, reached through /dev/tty
// whatever standard input and output are connected to.

#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace {

// ---- raw input, always undone ----------------------------------------------------

// What a signal handler needs to put the terminal back. Only one raw read is
// ever in progress, so one set of saved settings is enough.
volatile std::sig_atomic_t raw_mode_active = 0;
int raw_mode_fd = -1;
termios settings_before_raw{};

// SIGTERM, SIGHUP and SIGINT from outside must not leave the user's shell
// with no echo: the settings go back first, then the signal takes its
// ordinary course and ends the process as it would have.
extern "C" void restore_terminal_and_reraise(int signal_number) {
    if (raw_mode_active) ::tcsetattr(raw_mode_fd, TCSANOW, &settings_before_raw);
    // SA_RESETHAND has already made the default action current; the signal
    // stays blocked until this handler returns, and is delivered then.
    ::raise(signal_number);
}

constexpr int GUARDED_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

// Holds the terminal in raw input for its lifetime: no echo, no line
// editing, no signal keys, no CR-to-LF translation, no XON/XOFF.
class RawInput {
public:
    explicit RawInput(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &settings_before_raw) != 0) return;
        raw_mode_fd = fd_;
        saved_ = true;
        guard_signals();

        termios raw = settings_before_raw;
        raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // Marked active before the switch: a signal that lands in between
        // then puts back settings that were never changed, which is harmless.
        raw_mode_active = 1;
        active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
    }

    ~RawInput() { restore(); }
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

    bool active() const { return active_; }

    // Puts the saved settings back; false if the terminal refused them.
    bool restore() {
        if (!saved_) return false;
        const bool restored = set_saved_settings();
        raw_mode_active = 0;
        release_signals();
        saved_ = false;
        return restored;
    }

private:
    bool set_saved_settings() {
        while (::tcsetattr(fd_, TCSANOW, &settings_before_raw) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }

    void guard_signals() {
        for (std::size_t i = 0; i < std::size(GUARDED_SIGNALS); ++i) {
            struct sigaction guard {};
            guard.sa_handler = restore_terminal_and_reraise;
            guard.sa_flags = SA_RESETHAND;
            sigemptyset(&guard.sa_mask);
            ::sigaction(GUARDED_SIGNALS[i], nullptr, &previous_[i]);
            // A signal the process was started to ignore stays ignored.
            if (previous_[i].sa_handler != SIG_IGN) ::sigaction(GUARDED_SIGNALS[i], &guard, nullptr);
        }
    }

    void release_signals() {
        for (std::size_t i = 0; i < std::size(GUARDED_SIGNALS); ++i) {
            ::sigaction(GUARDED_SIGNALS[i], &previous_[i], nullptr);
        }
    }

    int fd_;
    bool saved_ = false;
    bool active_ = false;
    struct sigaction previous_[std::size(GUARDED_SIGNALS)] {};
};

// ---- reading bytes -----------------------------------------------------------------

constexpr int NO_BYTE = -1;

// How long the rest of an escape sequence may take to arrive after its
// first byte; a lone Esc is told apart by the silence that follows it.
constexpr int SEQUENCE_WAIT_MS = 100;

// The next byte from the terminal, waiting at most timeout_ms (-1: for
// ever); NO_BYTE on time-out, end of file or error.
int next_byte(int fd, int timeout_ms) {
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, timeout_ms);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return NO_BYTE;
        unsigned char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        return got == 1 ? byte : NO_BYTE;
    }
}

int next_sequence_byte(int fd) { return next_byte(fd, SEQUENCE_WAIT_MS); }

// ---- decoding one key ----------------------------------------------------------------

constexpr int ESC = 0x1B;
constexpr int DEL = 0x7F;
constexpr std::int32_t BACKSPACE_CODE = 8;
// Keys that type no character: function keys, arrows, editing keys, Alt
// combinations.
constexpr std::int32_t NO_CHARACTER_CODE = 0;

bool is_csi_parameter_or_intermediate(int byte) { return byte >= 0x20 && byte <= 0x3F; }
bool is_continuation(int byte) { return (byte & 0xC0) == 0x80; }

// Reads the rest of a UTF-8 character whose first byte is `lead`, and gives
// its code where it is a Latin-1 character (U+00A0..U+00FF), else 0.
std::int32_t finish_utf8_character(int fd, int lead) {
    int following = 0;
    std::int32_t code_point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        code_point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        code_point = lead & 0x07;
    } else {
        return NO_CHARACTER_CODE;  // not a lead byte
    }
    for (int i = 0; i < following; ++i) {
        const int byte = next_sequence_byte(fd);
        if (byte == NO_BYTE || !is_continuation(byte)) return NO_CHARACTER_CODE;
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    return code_point >= 0xA0 && code_point <= 0xFF ? code_point : NO_CHARACTER_CODE;
}

// Consumes what follows an Esc, `first` being the byte after it, so that no
// byte of the key reaches the shell once the program has ended:
//   ESC [ params final     CSI: arrows, Home, End, Insert, Delete, Page Up/Down,
//                          F1-F12 (ESC [ 11 ~ .. ESC [ 24 ~), Shift+Tab (ESC [ Z),
//                          all with modifiers (ESC [ 1 ; 5 A)
//   ESC [ [ letter         the Linux console's F1-F5
//   ESC O [params] final   SS3: F1-F4, arrows and Home/End in application mode
//   ESC ESC ...            Alt with Esc, or Alt with a key that sends a sequence
//   ESC char               Alt with a key (a UTF-8 character read whole)
void consume_escape_sequence(int fd, int first) {
    if (first == '[') {
        int byte = next_sequence_byte(fd);
        if (byte == '[') {
            next_sequence_byte(fd);
            return;
        }
        while (is_csi_parameter_or_intermediate(byte)) byte = next_sequence_byte(fd);
    } else if (first == 'O') {
        int byte = next_sequence_byte(fd);
        while (byte != NO_BYTE && byte >= '0' && byte <= ';') byte = next_sequence_byte(fd);
    } else if (first == ESC) {
        const int next = next_sequence_byte(fd);
        if (next != NO_BYTE) consume_escape_sequence(fd, next);
    } else if (first >= 0x80) {
        finish_utf8_character(fd, first);
    }
}

// Reads one key and gives its code:
//   Enter (CR)              13        Esc alone            27
//   Backspace (DEL or ^H)   8         Tab                  9
//   Ctrl+A .. Ctrl+Z        1 .. 26   other ASCII          its code
//   a Latin-1 character     its code (160 .. 255), other non-ASCII 0
//   any key sending an escape sequence, Alt with a key    0
std::int32_t read_one_key(int fd) {
    const int first = next_byte(fd, -1);
    if (first == NO_BYTE) return -1;
    if (first == ESC) {
        const int next = next_sequence_byte(fd);
        if (next == NO_BYTE) return ESC;
        consume_escape_sequence(fd, next);
        return NO_CHARACTER_CODE;
    }
    if (first == DEL) return BACKSPACE_CODE;
    if (first < 0x80) return first;
    return finish_utf8_character(fd, first);
}

constexpr std::string_view CLEAR_SCREEN = "\x1b[H\x1b[2J";

// ---- the console -----------------------------------------------------------------------

class TerminalConsole : public Console {
public:
    // Without a controlling terminal (a cron job, a pipeline under setsid)
    // fd_ stays -1.
    TerminalConsole() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~TerminalConsole() override {
        if (fd_ >= 0) ::close(fd_);
    }
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    // Home, then erase the whole display: the erase fills with the current
    // background colour and leaves the scrollback alone.
    void clear_screen() override {
        if (fd_ < 0) return;
        std::string_view rest = CLEAR_SCREEN;
        while (!rest.empty()) {
            const ssize_t written = ::write(fd_, rest.data(), rest.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return;
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    std::int32_t read_key() override {
        if (fd_ < 0) return -1;
        RawInput raw(fd_);
        if (!raw.active()) return -1;
        const std::int32_t key = read_one_key(fd_);
        if (!raw.restore()) return -1;
        return key;
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<Console> open_console() { return std::make_unique<TerminalConsole>(); }
