// The console on POSIX: the controlling terminal, reached through /dev/tty
// whatever standard input and output are connected to, and the raw input of
// the final key with what job control and signals ask of it meanwhile.

#include "platform/console.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/posix/descriptor_streams.h"
#include "platform/posix/key_decoder.h"

namespace {

// ---- signals during the key wait ---------------------------------------------------

// Signals whose default action ends the process. None of them may leave the
// user's shell with no echo: each is held off while the terminal is raw and
// taken only while the key is awaited; then the settings go back and the
// signal ends the process as it would have.
constexpr int FIXED_ENDING_SIGNALS[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS};

std::vector<int> ending_signals() {
    std::vector<int> signals(std::begin(FIXED_ENDING_SIGNALS), std::end(FIXED_ENDING_SIGNALS));
    for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) signals.push_back(real_time);
    return signals;
}

// Set by the handler, which runs only inside the wait for input (the
// signals are blocked everywhere else), and acted on right after it.
std::array<volatile std::sig_atomic_t, NSIG> signal_arrived{};

extern "C" void note_arrival(int signal_number) { signal_arrived[static_cast<std::size_t>(signal_number)] = 1; }

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// ---- raw input, always undone --------------------------------------------------------

// Holds the terminal in raw input for its lifetime: no echo, no line
// editing, no signal keys, no CR-to-LF translation, no XON/XOFF. While it
// lasts, a stop (SIGTSTP) puts the settings back first, a continuation
// (SIGCONT, also after SIGSTOP) enters raw input again, and a signal that
// ends the process puts the settings back before it does. A signal the
// process ignores or handles itself is left alone.
class RawInput {
public:
    explicit RawInput(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &settings_before_raw_) != 0) return;
        saved_ = true;
        guard_signals();
        active_ = enter_raw();
    }

    ~RawInput() { restore(); }
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

    bool active() const { return active_; }

    // Puts the saved settings back; false if the terminal refused them.
    // A signal held off meanwhile takes its course after that.
    bool restore() {
        if (!saved_) return false;
        const bool restored = set_settings(settings_before_raw_);
        saved_ = false;
        active_ = false;
        release_signals();
        return restored;
    }

    // Waits until the terminal has input or timeout_ms have passed (-1: no
    // limit), acting on the signals that arrive meanwhile; false on time-out
    // or when raw input could not be taken up again.
    bool wait_for_input(int timeout_ms) {
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
            const int polled = ::ppoll(&ready, 1, timeout_ms < 0 ? nullptr : &limit, &mask_before_);
            if (polled < 0 && errno == EINTR) {
                act_on_arrived_signals();
                if (!active_) return false;
                continue;
            }
            return polled > 0;
        }
    }

private:
    bool set_settings(const termios& settings) {
        while (::tcsetattr(fd_, TCSANOW, &settings) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }

    bool enter_raw() {
        termios raw = settings_before_raw_;
        raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (!set_settings(raw)) return false;
        // What the terminal made of them, to recognise them later.
        return ::tcgetattr(fd_, &raw_settings_) == 0;
    }

    // After a stop the shell may have put settings of its own in place;
    // those are the ones to give back at the end. If the terminal is still
    // raw (a SIGSTOP, which cannot be caught), the saved ones stand.
    void resume_raw() {
        termios now{};
        if (::tcgetattr(fd_, &now) == 0 && !same_settings(now, raw_settings_)) settings_before_raw_ = now;
        active_ = enter_raw();
    }

    void stop() {
        set_settings(settings_before_raw_);
        struct sigaction stop_default {};
        stop_default.sa_handler = SIG_DFL;
        sigemptyset(&stop_default.sa_mask);
        ::sigaction(SIGTSTP, &stop_default, nullptr);
        sigset_t tstp;
        sigemptyset(&tstp);
        sigaddset(&tstp, SIGTSTP);
        ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
        // Stops here, unless nobody could ever continue the process (an
        // orphaned process group), in which case the stop is dropped.
        ::raise(SIGTSTP);
        ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
        install_handler(SIGTSTP);
        resume_raw();
    }

    [[noreturn]] void end_by(int signal_number) {
        // The handler took this delivery; with the default action back in
        // place and the mask as it was, the signal is raised once more.
        restore();
        ::raise(signal_number);
        ::_exit(128 + signal_number);  // a default action that did not end the process
    }

    void act_on_arrived_signals() {
        for (const int signal_number : guarded_) {
            if (signal_arrived[static_cast<std::size_t>(signal_number)] == 0) continue;
            signal_arrived[static_cast<std::size_t>(signal_number)] = 0;
            if (signal_number == SIGTSTP) {
                stop();
            } else if (signal_number == SIGCONT) {
                resume_raw();
            } else {
                end_by(signal_number);
            }
        }
    }

    void install_handler(int signal_number) {
        struct sigaction guard {};
        guard.sa_handler = note_arrival;
        sigemptyset(&guard.sa_mask);
        ::sigaction(signal_number, &guard, nullptr);
    }

    void guard_signals() {
        std::vector<int> candidates = ending_signals();
        candidates.push_back(SIGTSTP);
        candidates.push_back(SIGCONT);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal_number : candidates) {
            struct sigaction previous {};
            if (::sigaction(signal_number, nullptr, &previous) != 0) continue;
            // Only a signal at its default action is taken over: one the
            // process ignores stays ignored, one with a handler of its own
            // (a sanitizer's) keeps it.
            if (previous.sa_handler != SIG_DFL) continue;
            signal_arrived[static_cast<std::size_t>(signal_number)] = 0;
            guarded_.push_back(signal_number);
            sigaddset(&blocked, signal_number);
        }
        // Blocked before the handlers go in: none may run outside the wait.
        ::sigprocmask(SIG_BLOCK, &blocked, &mask_before_);
        for (const int signal_number : guarded_) install_handler(signal_number);
    }

    void release_signals() {
        struct sigaction back_to_default {};
        back_to_default.sa_handler = SIG_DFL;
        sigemptyset(&back_to_default.sa_mask);
        for (const int signal_number : guarded_) ::sigaction(signal_number, &back_to_default, nullptr);
        guarded_.clear();
        ::sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
    }

    int fd_;
    bool saved_ = false;
    bool active_ = false;
    termios settings_before_raw_{};
    termios raw_settings_{};
    std::vector<int> guarded_;
    sigset_t mask_before_{};
};

// ---- the terminal as a key's byte source -------------------------------------------------

// Reads the terminal one byte at a time, holding the byte last looked at
// until the decoder takes it.
class TerminalKeySource : public KeyByteSource {
public:
    TerminalKeySource(int fd, RawInput& raw) : fd_(fd), raw_(raw) {}

    int peek(int timeout_ms) override {
        if (held_ == NO_BYTE) held_ = read_byte(timeout_ms);
        return held_;
    }

    void take() override { held_ = NO_BYTE; }

    // A terminal cannot be read without taking the byte, so one looked at
    // and not taken (the first of a key typed after the final one) is put
    // back as input, where the system allows it, for the shell to read
    // next. Only if nothing waits behind it: the byte would join the queue
    // at its end.
    void give_back_unread() {
        if (held_ == NO_BYTE) return;
        int waiting = 0;
        if (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting == 0) {
            const char byte = static_cast<char>(held_);
            ::ioctl(fd_, TIOCSTI, &byte);
        }
        held_ = NO_BYTE;
    }

private:
    int read_byte(int timeout_ms) {
        for (;;) {
            if (!raw_.wait_for_input(timeout_ms)) return NO_BYTE;
            unsigned char byte = 0;
            const ssize_t got = ::read(fd_, &byte, 1);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return got == 1 ? byte : NO_BYTE;
        }
    }

    int fd_;
    RawInput& raw_;
    int held_ = NO_BYTE;
};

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
        DescriptorSink(fd_).write_all(CLEAR_SCREEN);
    }

    std::int32_t read_key() override {
        if (fd_ < 0) return NO_KEY_CODE;
        RawInput raw(fd_);
        if (!raw.active()) return NO_KEY_CODE;
        TerminalKeySource source(fd_, raw);
        const std::int32_t key = decode_key(source);
        // Given back while the terminal is raw, so it arrives as typed.
        source.give_back_unread();
        if (!raw.restore()) return NO_KEY_CODE;
        return key;
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<Console> open_console() { return std::make_unique<TerminalConsole>(); }
