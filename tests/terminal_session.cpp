#include "terminal_session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto PATIENCE = std::chrono::seconds(20);

std::string make_temp_file(const std::string& contents) {
    char path[] = "/tmp/tour-test-XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ::close(fd);
    return path;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The program starts as from an interactive shell, whatever the test
// runner itself ignores or blocks.
[[noreturn]] void exec_program() {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal_number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execl(TOUR_BINARY, TOUR_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
}

void redirect(int fd, int target) {
    ::dup2(fd, target);
    if (fd != target) ::close(fd);
}

// Waits up to PATIENCE for the child; kills it if it does not end.
int reap(pid_t pid, const std::function<void()>& while_waiting) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end";
            return -1;
        }
        while_waiting();
    }
    return status;
}

}  // namespace

TerminalSession::TerminalSession(const SessionSetup& setup) {
    const winsize size{24, 80, 0, 0};
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return;
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::tcgetattr(slave_, &settings_at_start_);
    if (setup.input == InputFrom::File) input_path_ = make_temp_file(setup.input_text);
    if (setup.output == OutputTo::File) output_path_ = make_temp_file("");

    int closed_pipe[2] = {-1, -1};
    if (setup.output == OutputTo::ClosedPipe) {
        EXPECT_EQ(::pipe(closed_pipe), 0);
    }

    pid_ = ::fork();
    if (pid_ == 0) {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        const int terminal = ::dup(slave_);
        ::dup2(terminal, STDIN_FILENO);
        ::dup2(terminal, STDOUT_FILENO);
        ::dup2(terminal, STDERR_FILENO);
        ::close(terminal);
        if (setup.input == InputFrom::File) redirect(::open(input_path_.c_str(), O_RDONLY), STDIN_FILENO);
        switch (setup.output) {
            case OutputTo::Terminal: break;
            case OutputTo::File: redirect(::open(output_path_.c_str(), O_WRONLY), STDOUT_FILENO); break;
            case OutputTo::ClosedPipe:
                ::close(closed_pipe[0]);
                redirect(closed_pipe[1], STDOUT_FILENO);
                break;
            case OutputTo::FullDevice: redirect(::open("/dev/full", O_WRONLY), STDOUT_FILENO); break;
        }
        exec_program();
    }
    if (closed_pipe[0] >= 0) {
        ::close(closed_pipe[0]);
        ::close(closed_pipe[1]);
    }
}

TerminalSession::~TerminalSession() {
    if (pid_ > 0 && !exited_) wait_exit();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (!input_path_.empty()) ::unlink(input_path_.c_str());
    if (!output_path_.empty()) ::unlink(output_path_.c_str());
}

void TerminalSession::pump(int timeout_ms) {
    pollfd ready{master_, POLLIN, 0};
    while (::poll(&ready, 1, timeout_ms) > 0) {
        char chunk[4096];
        const ssize_t got = ::read(master_, chunk, sizeof chunk);
        if (got <= 0) return;
        received_.append(chunk, static_cast<std::size_t>(got));
        timeout_ms = 0;
    }
}

void TerminalSession::type(std::string_view keys) {
    EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

bool TerminalSession::wait_for(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    for (;;) {
        const std::string shown = screen_text();
        const std::size_t at = shown.find(text, found_up_to_);
        if (at != std::string::npos) {
            found_up_to_ = at + text.size();
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        pump(20);
    }
}

bool TerminalSession::wait_for_raw_mode() {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while ((current_settings().c_lflag & ICANON) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pump(5);
    }
    return true;
}

int TerminalSession::wait_exit() {
    if (!exited_) {
        status_ = reap(pid_, [this] { pump(5); });
        exited_ = true;
        pump(20);
    }
    return status_;
}

std::string TerminalSession::screen_text() {
    pump(0);
    std::string text;
    for (std::size_t i = 0; i < received_.size(); ++i) {
        if (received_[i] == '\r' && i + 1 < received_.size() && received_[i + 1] == '\n') continue;
        text += received_[i];
    }
    return text;
}

std::string TerminalSession::output_file() const { return read_file(output_path_); }

termios TerminalSession::current_settings() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
}

std::string TerminalSession::take_unread_input() {
    termios raw = current_settings();
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(slave_, TCSANOW, &raw);
    std::string unread;
    char chunk[256];
    for (ssize_t got; (got = ::read(slave_, chunk, sizeof chunk)) > 0;) unread.append(chunk, static_cast<std::size_t>(got));
    return unread;
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

DetachedRun run_without_terminal(const std::string& input_text) {
    const std::string input_path = make_temp_file(input_text);
    const std::string output_path = make_temp_file("");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        redirect(::open(input_path.c_str(), O_RDONLY), STDIN_FILENO);
        redirect(::open(output_path.c_str(), O_WRONLY), STDOUT_FILENO);
        redirect(::open("/dev/null", O_WRONLY), STDERR_FILENO);
        exec_program();
    }
    DetachedRun run;
    run.status = reap(pid, [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    run.output = read_file(output_path);
    ::unlink(input_path.c_str());
    ::unlink(output_path.c_str());
    return run;
}
