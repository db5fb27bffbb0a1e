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
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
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

bool at_default_action(int signal_number) {
    struct sigaction current {};
    return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// ---- time ---------------------------------------------------------------------------

// Deadlines are kept on the monotonic clock, which no change of the system
// time moves, so that a wait cut short by a signal resumes towards the same end.
timespec monotonic_now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec later_by(timespec time, int ms) {
    time.tv_sec += ms / 1000;
    time.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (time.tv_nsec >= 1000000000L) {
        ++time.tv_sec;
        time.tv_nsec -= 1000000000L;
    }
    return time;
}

// What is left until `deadline`, never less than nothing.
timespec time_left(const timespec& deadline) {
    const timespec now = monotonic_now();
    timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
        --left.tv_sec;
        left.tv_nsec += 1000000000L;
    }
    return left.tv_sec < 0 ? timespec{0, 0} : left;
}

// ---- raw input, always undone --------------------------------------------------------

// Holds the terminal in raw input for its lifetime: no echo, no line
// editing, no signal keys, no CR-to-LF translation, no XON/XOFF. The
// terminal's settings are changed only while the process group is the
// terminal's foreground one, since a change from the background stops the
// process (SIGTTOU) and would take the terminal from the shell. So raw
// input is entered, and the settings to give back are taken, when the key
// is first waited for in the foreground and again after every continuation.
// While it lasts, a stop (SIGTSTP) puts the settings back first, and a
// signal that ends the process puts them back before it does. A signal the
// process ignores or handles itself is left alone.
class RawInput {
public:
    explicit RawInput(int fd) : fd_(fd) { guard_signals(); }

    ~RawInput() { restore(); }
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

    // Puts the saved settings back, and lets the signals held off take
    // their course; false if the terminal refused the settings.
    bool restore() {
        const bool restored = put_settings_back();
        release_signals();
        return restored;
    }

    // Waits, with the terminal raw, until it has input or `deadline` (on
    // the monotonic clock; none: no limit) has passed, acting on the
    // signals that arrive meanwhile; false on time-out or when the terminal
    // can no longer be used.
    bool wait_for_input(const timespec* deadline) {
        for (;;) {
            if (!ready_ && !take_terminal()) return false;
            pollfd input{fd_, POLLIN, 0};
            timespec left{};
            if (deadline != nullptr) left = time_left(*deadline);
            const int polled = ::ppoll(&input, 1, deadline != nullptr ? &left : nullptr, &mask_before_);
            if (polled < 0 && errno == EINTR) {
                act_on_arrived_signals();
                continue;
            }
            return polled > 0;
        }
    }

private:
    bool in_foreground() const { return ::tcgetpgrp(fd_) == ::getpgrp(); }

    bool set_settings(const termios& settings) {
        while (::tcsetattr(fd_, TCSANOW, &settings) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }

    // Makes the terminal raw once the process is in the foreground. In the
    // background it waits for that, and lets signals in meanwhile. Before
    // raw input ever began it stops first, as any program setting a
    // terminal's mode from the background does, so that the shell says so;
    // after a continuation it never stops itself again. False when the
    // terminal is gone or refuses raw input.
    bool take_terminal() {
        for (;;) {
            const pid_t foreground = ::tcgetpgrp(fd_);
            if (foreground < 0) return false;
            if (foreground == ::getpgrp()) return enter_raw();
            if (!stopped_for_the_terminal_) {
                stopped_for_the_terminal_ = true;
                if (at_default_action(SIGTTOU)) stop_by(SIGTTOU);
            }
            // Becoming the foreground comes with SIGCONT from a shell; the
            // limit catches a shell that hands the terminal over without it.
            constexpr timespec RECHECK{1, 0};
            if (::ppoll(nullptr, 0, &RECHECK, &mask_before_) < 0 && errno == EINTR) act_on_arrived_signals();
        }
    }

    // The settings found now become the ones to give back, unless they are
    // still the raw ones (after a SIGSTOP, which cannot be caught): a shell
    // may have put settings of its own in place while the process was
    // stopped.
    bool enter_raw() {
        termios now{};
        if (::tcgetattr(fd_, &now) != 0) return false;
        if (!raw_ || !same_settings(now, raw_settings_)) settings_before_raw_ = now;
        termios raw = settings_before_raw_;
        raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (!set_settings(raw)) return false;
        raw_ = true;
        stopped_for_the_terminal_ = true;
        // What the terminal made of them, to recognise them later.
        ready_ = ::tcgetattr(fd_, &raw_settings_) == 0;
        return ready_;
    }

    // Only in the foreground, and only over raw settings of this program's
    // own: in the background the terminal is the shell's.
    bool put_settings_back() {
        ready_ = false;
        if (!raw_) return true;
        if (!in_foreground()) return false;
        raw_ = false;
        termios now{};
        if (::tcgetattr(fd_, &now) != 0) return false;
        return !same_settings(now, raw_settings_) || set_settings(settings_before_raw_);
    }

    // Stops by `signal_number` at its default action, which the stop
    // signals the process guards are not. Unless nobody could ever continue
    // the process (an orphaned process group): then the stop is dropped.
    void stop_by(int signal_number) {
        struct sigaction stop_default {};
        stop_default.sa_handler = SIG_DFL;
        sigemptyset(&stop_default.sa_mask);
        struct sigaction previous {};
        ::sigaction(signal_number, &stop_default, &previous);
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, signal_number);
        sigset_t mask_during{};
        ::sigprocmask(SIG_UNBLOCK, &stop, &mask_during);
        ::raise(signal_number);
        ::sigprocmask(SIG_SETMASK, &mask_during, nullptr);
        ::sigaction(signal_number, &previous, nullptr);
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
                put_settings_back();
                stop_by(SIGTSTP);
            } else if (signal_number == SIGCONT) {
                // Continued in the foreground or not, and with whatever
                // settings the shell left: the terminal is taken afresh.
                ready_ = false;
            } else {
                end_by(signal_number);
            }
        }
    }

    void guard_signals() {
        std::vector<int> candidates = ending_signals();
        candidates.push_back(SIGTSTP);
        candidates.push_back(SIGCONT);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal_number : candidates) {
            // Only a signal at its default action is taken over: one the
            // process ignores stays ignored, one with a handler of its own
            // (a sanitizer's) keeps it.
            if (!at_default_action(signal_number)) continue;
            signal_arrived[static_cast<std::size_t>(signal_number)] = 0;
            guarded_.push_back(signal_number);
            sigaddset(&blocked, signal_number);
        }
        // Blocked before the handlers go in: none may run outside the waits.
        ::sigprocmask(SIG_BLOCK, &blocked, &mask_before_);
        struct sigaction guard {};
        guard.sa_handler = note_arrival;
        sigemptyset(&guard.sa_mask);
        for (const int signal_number : guarded_) ::sigaction(signal_number, &guard, nullptr);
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
    // The terminal holds raw settings of this program's own, not yet put back.
    bool raw_ = false;
    // Raw, and taken since the last continuation: input may be read.
    bool ready_ = false;
    bool stopped_for_the_terminal_ = false;
    termios settings_before_raw_{};
    termios raw_settings_{};
    std::vector<int> guarded_;
    sigset_t mask_before_{};
};

// ---- the terminal as a key's byte source -------------------------------------------------

// Reads the terminal one byte at a time, holding the byte last looked at
// until the decoder takes it. A key's later bytes are waited for from the
// time the byte before them arrived, however often the wait is interrupted.
// Bytes taken can be kept, to be given back.
class TerminalKeySource : public KeyByteSource {
public:
    TerminalKeySource(int fd, RawInput& raw) : fd_(fd), raw_(raw) {}

    int peek(int timeout_ms) override {
        if (held_ != NO_BYTE) return held_;
        if (timeout_ms == WAIT_FOR_EVER) {
            held_ = read_byte(nullptr);
        } else {
            const timespec deadline = later_by(last_arrival_, timeout_ms);
            held_ = read_byte(&deadline);
        }
        return held_;
    }

    void take() override {
        if (keeping_ && held_ != NO_BYTE) {
            if (kept_.size() < MOST_GIVEN_BACK) {
                kept_.push_back(static_cast<char>(held_));
            } else {
                too_many_ = true;
            }
        }
        held_ = NO_BYTE;
    }

    // Reads every key that already waits behind the final one, each whole,
    // and gives them all back as input, in order, for the shell to read
    // next; if the system refuses that (Linux with dev.tty.legacy_tiocsti
    // 0), or they are more than the terminal's input queue holds, all of
    // them are dropped. Either way no key reaches the shell torn apart.
    void give_back_following_keys() {
        keeping_ = true;
        while (peek(0) != NO_BYTE) decode_key(*this);
        if (too_many_) return;
        for (const char byte : kept_) {
            if (::ioctl(fd_, TIOCSTI, &byte) != 0) return;
        }
    }

private:
    // The size of Linux's terminal input queue.
    static constexpr std::size_t MOST_GIVEN_BACK = 4095;

    int read_byte(const timespec* deadline) {
        for (;;) {
            if (!raw_.wait_for_input(deadline)) return NO_BYTE;
            unsigned char byte = 0;
            const ssize_t got = ::read(fd_, &byte, 1);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got != 1) return NO_BYTE;
            last_arrival_ = monotonic_now();
            return byte;
        }
    }

    int fd_;
    RawInput& raw_;
    int held_ = NO_BYTE;
    timespec last_arrival_ = monotonic_now();
    bool keeping_ = false;
    std::string kept_;
    bool too_many_ = false;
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
        TerminalKeySource source(fd_, raw);
        const std::int32_t key = decode_key(source);
        if (key == NO_KEY_CODE) return NO_KEY_CODE;
        // Given back while the terminal is raw, so they arrive as typed.
        source.give_back_following_keys();
        if (!raw.restore()) return NO_KEY_CODE;
        return key;
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<Console> open_console() { return std::make_unique<TerminalConsole>(); }
