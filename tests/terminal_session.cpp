/*
 * Runs TOUR_BINARY as a job on a pseudo-terminal and lets a test type to it, read what it shows,
 * and stop, continue or end it. The constructor forks a small shell, which forks the job; one pipe
 * carries the job's pid and then its wait statuses to the test, and two more carry commands and
 * their acknowledgements. Statuses queue in reported_statuses_ and are used up in order, so waits
 * must follow the order of events. The waits for states, text and exit keep calling pump, so that
 * a full terminal does not block the program. A separate path runs the program with files and no
 * terminal.
 */
#include "terminal_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The limit for a wait that is going to fail; the loops look again every few milliseconds, so a
// wait that succeeds ends early.
constexpr auto PATIENCE = std::chrono::seconds(20);

// mkstemp replaces the X's in place, hence the writable array. The file stays on disk until the
// caller unlinks it.
std::string make_temp_file(const std::string& contents) {
    char path[] = "/tmp/tour-test-XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ::close(fd);
    return path;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The program starts as from an interactive shell, whatever the test
// runner itself ignores or blocks, and leaves no core file behind.
[[noreturn]] void exec_program(int ignored_signal = 0) {
    // Ignored signals and the blocked mask survive exec, so both are reset here. ignored_signal is
    // applied after the loop, which would otherwise undo it. The kernel refuses a change for
    // SIGKILL and SIGSTOP, and that is of no matter.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) std::signal(signal_number, SIG_DFL);
    if (ignored_signal != 0) std::signal(ignored_signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::execl(TOUR_BINARY, TOUR_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
}

void redirect(int fd, int target) {
    ::dup2(fd, target);
    // The copy made by dup2 has no close-on-exec flag, so the program inherits it even from an
    // O_CLOEXEC descriptor. If open already returned the target number, closing it would lose the
    // stream just set up.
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
        // The callback sets the pace: without a pause in it this loop would spin.
        while_waiting();
    }
    return status;
}

// Runs in the forked shell, where a GoogleTest failure would not reach the test's own process, so
// a failed write ends the shell instead. Words this small go into a pipe whole, so the reader
// never gets half of one.
void write_word(int fd, int word) {
    if (::write(fd, &word, sizeof word) != static_cast<ssize_t>(sizeof word)) ::_exit(126);
}

// In the job's own process: standard input, output and error as the test
// asked for, the terminal's otherwise.
void set_up_standard_streams(const SessionSetup& setup, int terminal, const std::string& input_path,
                             const std::string& output_path, int closed_pipe_write_end, int input_pipe_read_end) {
    // The terminal goes to all three first, and the switches below then replace single streams.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(terminal, fd);
    switch (setup.input) {
        case InputFrom::Terminal: break;
        case InputFrom::File: redirect(::open(input_path.c_str(), O_RDONLY), STDIN_FILENO); break;
        case InputFrom::Closed: ::close(STDIN_FILENO); break;
        case InputFrom::NonBlockingTerminal:
            // The terminal is opened anew because O_NONBLOCK belongs to the open file description:
            // set on the existing one, it would also affect output, error output and the test's
            // own descriptor.
            redirect(::open(::ttyname(terminal), O_RDWR | O_NONBLOCK | O_NOCTTY), STDIN_FILENO);
            break;
        case InputFrom::NonBlockingPipe:
            ::fcntl(input_pipe_read_end, F_SETFL, O_NONBLOCK);
            redirect(input_pipe_read_end, STDIN_FILENO);
            break;
    }
    switch (setup.output) {
        case OutputTo::Terminal: break;
        case OutputTo::File: redirect(::open(output_path.c_str(), O_WRONLY), STDOUT_FILENO); break;
        case OutputTo::ClosedPipe: redirect(closed_pipe_write_end, STDOUT_FILENO); break;
        case OutputTo::FullDevice: redirect(::open("/dev/full", O_WRONLY), STDOUT_FILENO); break;
        case OutputTo::Closed: ::close(STDOUT_FILENO); break;
    }
    if (setup.error == ErrorTo::Closed) ::close(STDERR_FILENO);
}

}  // namespace

TerminalSession::TerminalSession(const SessionSetup& setup) {
    const winsize size{24, 80, 0, 0};
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return;
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::tcgetattr(slave_, &settings_at_start_);
    if (setup.input == InputFrom::File) input_path_ = make_temp_file(setup.input_text);
    if (setup.output == OutputTo::File) output_path_ = make_temp_file("");

    int closed_pipe[2] = {-1, -1};
    if (setup.output == OutputTo::ClosedPipe) {
        EXPECT_EQ(::pipe2(closed_pipe, O_CLOEXEC), 0);
    }
    int input_pipe[2] = {-1, -1};
    if (setup.input == InputFrom::NonBlockingPipe) {
        EXPECT_EQ(::pipe2(input_pipe, O_CLOEXEC), 0);
    }
    // Statuses and acknowledgements flow from the shell to the test, commands the other way.
    // Close-on-exec keeps these pipes out of the program under test.
    int statuses[2] = {-1, -1};
    EXPECT_EQ(::pipe2(statuses, O_CLOEXEC), 0);
    int commands[2] = {-1, -1};
    EXPECT_EQ(::pipe2(commands, O_CLOEXEC), 0);
    int done[2] = {-1, -1};
    EXPECT_EQ(::pipe2(done, O_CLOEXEC), 0);

    // A stand-in for the user's shell leads the terminal's session and runs
    // the program as a job: in a process group of its own, in the
    // foreground unless asked otherwise, so that stops work as they do under
    // a shell. It reports the job's pid and then every change of its state,
    // and moves the job between foreground and background when told.
    shell_ = ::fork();
    if (shell_ == 0) {
        ::close(master_);
        for (const int fd : {statuses[0], commands[1], done[0]}) ::close(fd);
        // The test must be the only holder of this write end, or end_input would not give the
        // program an end of input.
        if (input_pipe[1] >= 0) ::close(input_pipe[1]);
        if (closed_pipe[0] >= 0) ::close(closed_pipe[0]);
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        // A shell hands the terminal to its job from the background.
        std::signal(SIGTTOU, SIG_IGN);
        // Imitates a shell that edits lines itself: the job then starts without echo and line
        // mode, while settings_at_start_ still holds the settings from before.
        if (setup.shell_edits_lines) {
            termios editing = settings_at_start_;
            editing.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
            ::tcsetattr(slave_, TCSANOW, &editing);
        }
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            // The job takes the foreground before exec, since a read from the background would
            // stop it with SIGTTIN. SIGTTOU is still ignored here, inherited from the shell, so
            // this call does not stop it either; exec_program restores the default afterwards.
            if (!setup.started_in_background) ::tcsetpgrp(slave_, ::getpid());
            set_up_standard_streams(setup, slave_, input_path_, output_path_, closed_pipe[1], input_pipe[0]);
            exec_program(setup.ignored_signal);
        }
        ::setpgid(job, job);
        // The shell makes the same two calls as the job, so the group and the foreground are
        // settled whichever of the two runs first.
        if (!setup.started_in_background) ::tcsetpgrp(slave_, job);
        write_word(statuses[1], job);
        for (;;) {
            // Waiting at most 5 ms for a command lets one loop serve both pipes and job: a change
            // of state is noticed about that soon.
            pollfd command_ready{commands[0], POLLIN, 0};
            char command = 0;
            if (::poll(&command_ready, 1, 5) > 0 && ::read(commands[0], &command, 1) == 1) {
                ::tcsetpgrp(slave_, command == 'f' ? job : ::getpgrp());
                // The terminal is handed over before SIGCONT, otherwise the resumed program could
                // touch it while still in the background and be stopped again.
                if (command == 'f') ::kill(-job, SIGCONT);
                // Sent only after the change is made, so the test can rely on it once
                // command_shell returns.
                write_word(done[1], command);
            }
            int status = 0;
            // WUNTRACED and WCONTINUED add stops and continues to the reported endings; 0 means
            // that nothing has changed.
            const pid_t changed = ::waitpid(job, &status, WNOHANG | WUNTRACED | WCONTINUED);
            if (changed < 0 && errno != EINTR) ::_exit(1);
            if (changed != job) continue;
            write_word(statuses[1], status);
            if (WIFEXITED(status) || WIFSIGNALED(status)) ::_exit(0);
        }
    }
    for (const int fd : {commands[0], done[1]}) ::close(fd);
    shell_commands_ = commands[1];
    shell_done_ = done[0];
    ::close(statuses[1]);
    job_statuses_ = statuses[0];
    // The test's copy of the read end of closed_pipe has to go as well: while one is open, the
    // program's writes would succeed.
    for (const int fd : {closed_pipe[0], closed_pipe[1], input_pipe[0]}) {
        if (fd >= 0) ::close(fd);
    }
    input_feed_ = input_pipe[1];
    // Waits for the pid, the first word the shell sends. If the shell dies before that, the read
    // meets the end of the pipe, because the test has closed its own write end.
    if (::read(job_statuses_, &job_, sizeof job_) != static_cast<ssize_t>(sizeof job_)) {
        ADD_FAILURE() << "the job did not start";
        job_ = -1;
    }
}

TerminalSession::~TerminalSession() {
    // A program still running is waited for here and killed after PATIENCE. exited_ keeps the
    // shell from being reaped twice.
    if (shell_ > 0 && !exited_) wait_exit();
    for (const int fd : {master_, slave_, job_statuses_, shell_commands_, shell_done_, input_feed_}) {
        if (fd >= 0) ::close(fd);
    }
    if (!input_path_.empty()) ::unlink(input_path_.c_str());
    if (!output_path_.empty()) ::unlink(output_path_.c_str());
}

void TerminalSession::collect_job_statuses(int timeout_ms) {
    pollfd ready{job_statuses_, POLLIN, 0};
    while (job_statuses_ >= 0 && ::poll(&ready, 1, timeout_ms) > 0) {
        int status = 0;
        // At the end of the pipe poll keeps reporting it as ready, so without this return the loop
        // would not finish.
        if (::read(job_statuses_, &status, sizeof status) != static_cast<ssize_t>(sizeof status)) return;
        reported_statuses_.push_back(status);
        // Only the first poll waits; the later ones take what is already there.
        timeout_ms = 0;
    }
}

bool TerminalSession::next_job_status(int& status) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (reported_statuses_.empty() && std::chrono::steady_clock::now() < deadline) {
        collect_job_statuses(5);
        // The screen is read here too, or a job blocked on a full terminal might never reach its
        // next state.
        pump(0);
    }
    if (reported_statuses_.empty()) return false;
    status = reported_statuses_.front();
    reported_statuses_.pop_front();
    return true;
}

bool TerminalSession::job_has_ended() {
    collect_job_statuses(0);
    // Looks without removing anything, so a later wait_exit still finds the ending.
    for (const int status : reported_statuses_) {
        if (WIFEXITED(status) || WIFSIGNALED(status)) return true;
    }
    return false;
}

int TerminalSession::wait_exit() {
    if (exited_) return status_;
    // Set before the wait, so a second call returns the same status_, which is -1 after a timeout.
    exited_ = true;
    status_ = -1;
    int status = 0;
    while (job_ > 0 && next_job_status(status)) {
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            status_ = status;
            break;
        }
    }
    if (status_ == -1) {
        ADD_FAILURE() << "the program did not end";
        // SIGKILL also ends a stopped job. The shell then sees the ending and exits, which lets
        // reap finish.
        if (job_ > 0) ::kill(job_, SIGKILL);
    }
    reap(shell_, [this] { pump(5); });
    // Picks up output that was still in the terminal when the shell ended.
    pump(20);
    return status_;
}

bool TerminalSession::wait_for_stop() { return wait_for_state([](int status) { return WIFSTOPPED(status); }); }

bool TerminalSession::wait_for_continue() { return wait_for_state([](int status) { return WIFCONTINUED(status); }); }

// Returns S for a process asleep in a wait, T for a stopped one, and 0 if neither is seen in time.
char TerminalSession::wait_until_still() {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (name) state ...
        const std::size_t name_end = line.rfind(')');
        // The last parenthesis counts, since the name may contain one. In "42 (tour) S 1" it is at
        // index 8 and the state at 10.
        if (name_end != std::string::npos && name_end + 2 < line.size()) {
            const char state = line[name_end + 2];
            if (state == 'S' || state == 'T') return state;
        }
        pump(1);
    }
    return 0;
}

// Statuses passed over on the way are used up. If the job ends instead, the result is false, and
// the ending is recorded so that wait_exit returns it without waiting again.
bool TerminalSession::wait_for_state(bool (*reached)(int)) {
    int status = 0;
    while (next_job_status(status)) {
        if (reached(status)) return true;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            status_ = status;
            exited_ = true;
            reap(shell_, [this] { pump(5); });
            return false;
        }
    }
    return false;
}

// Leaves the terminal with whoever has it, unlike bring_to_foreground, which hands it to the job
// first.
void TerminalSession::continue_job() { ::kill(job_, SIGCONT); }

void TerminalSession::command_shell(char command) {
    ASSERT_EQ(::write(shell_commands_, &command, 1), 1);
    pollfd done{shell_done_, POLLIN, 0};
    int word = 0;
    ASSERT_TRUE(::poll(&done, 1, static_cast<int>(std::chrono::milliseconds(PATIENCE).count())) > 0 &&
                ::read(shell_done_, &word, sizeof word) == static_cast<ssize_t>(sizeof word))
        << "the shell did not carry out " << command;
}

void TerminalSession::take_terminal_back() { command_shell('b'); }

void TerminalSession::bring_to_foreground() { command_shell('f'); }

// Signals the whole group. A stopped process acts on most signals only once continued, hence the
// SIGCONT after it.
void TerminalSession::kill_job(int signal_number) {
    ::kill(-job_, signal_number);
    ::kill(-job_, SIGCONT);
}

// Needs InputFrom::NonBlockingPipe; with other inputs there is no pipe and the expectation fails.
void TerminalSession::feed_input(std::string_view text) {
    EXPECT_EQ(::write(input_feed_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void TerminalSession::end_input() {
    ::close(input_feed_);
    // Keeps the destructor from closing the same number again.
    input_feed_ = -1;
}

void TerminalSession::pump(int timeout_ms) {
    pollfd ready{master_, POLLIN, 0};
    while (::poll(&ready, 1, timeout_ms) > 0) {
        char chunk[4096];
        const ssize_t got = ::read(master_, chunk, sizeof chunk);
        if (got <= 0) return;
        received_.append(chunk, static_cast<std::size_t>(got));
        // The first poll may wait, and the rest only empty what has arrived. The test keeps slave_
        // open, so the terminal does not hang up when the program exits.
        timeout_ms = 0;
    }
}

// Long input fills the terminal's queue: it is typed as fast as the program
// takes it, and given up on if the program stops taking it.
void TerminalSession::type(std::string_view keys) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!keys.empty()) {
        pollfd room{master_, POLLOUT, 0};
        if (::poll(&room, 1, 5) > 0) {
            const ssize_t written = ::write(master_, keys.data(), std::min<std::size_t>(keys.size(), 256));
            // A write may take only part of the chunk; the rest stays in keys for the next round.
            if (written > 0) keys.remove_prefix(static_cast<std::size_t>(written));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << keys.size() << " bytes could not be typed: the program stopped reading";
            return;
        }
        // Reads the echo while typing, so that it cannot fill the terminal's output.
        pump(0);
    }
}

bool TerminalSession::wait_for(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    for (;;) {
        const std::string shown = screen_text();
        const std::size_t at = shown.find(text, found_up_to_);
        if (at != std::string::npos) {
            // The next search starts behind this match, so waiting twice for the same text needs
            // it to appear twice.
            found_up_to_ = at + text.size();
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        pump(20);
    }
}

// Only ICANON is looked at. With shell_edits_lines it is off before the program starts, so the
// wait succeeds at once.
bool TerminalSession::wait_for_raw_mode() {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while ((current_settings().c_lflag & ICANON) != 0) {
        if (std::chrono::steady_clock::now() > deadline || job_has_ended()) return false;
        pump(5);
    }
    return true;
}

std::string TerminalSession::screen_text() {
    pump(0);
    std::string text;
    for (std::size_t i = 0; i < received_.size(); ++i) {
        // The terminal sends a newline as "\r\n". Only that "\r" is dropped: "a\r\nb\rc" becomes
        // "a\nb\rc".
        if (received_[i] == '\r' && i + 1 < received_.size() && received_[i + 1] == '\n') continue;
        text += received_[i];
    }
    return text;
}

std::string TerminalSession::output_file() const { return read_file(output_path_); }

// The settings belong to the terminal, not to a descriptor, so slave_ shows what the program has
// set.
termios TerminalSession::current_settings() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
}

void TerminalSession::set_settings(const termios& settings) { ::tcsetattr(slave_, TCSANOW, &settings); }

std::string TerminalSession::take_unread_input() {
    // Line mode would hold back an unfinished line, and zero VMIN and VTIME make a read return at
    // once when nothing is left. The terminal stays in this mode, so check its settings before
    // calling this.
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

// Compares the flags and control characters; line speeds do not count.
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
    // The new session has no controlling terminal and there is no screen to pump, so the callback
    // just sleeps.
    run.status = reap(pid, [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    run.output = read_file(output_path);
    ::unlink(input_path.c_str());
    ::unlink(output_path.c_str());
    return run;
}
