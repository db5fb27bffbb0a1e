// The Windows program in a tmux session under Wine.

#include "wine_terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The limit for both wait_for and wait_exit, which look every 50 ms and return as soon as they
// have their answer.
constexpr auto PATIENCE = std::chrono::seconds(30);

std::string make_folder() {
    // mkdtemp writes the name it chose over the six X, so this has to be an array of its own and
    // not a pointer to the literal.
    char folder[] = "/tmp/tour-wine-XXXXXX";
    EXPECT_NE(::mkdtemp(folder), nullptr);
    return folder;
}

void remove_folder(const std::string& folder) {
    const std::string command = "rm -rf " + shell_quoted(folder);
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Runs argv with its standard output read back; status gets the exit code.
std::string run(const std::vector<std::string>& argv, int* status) {
    int pipe_ends[2];
    EXPECT_EQ(::pipe(pipe_ends), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        std::vector<char*> pointers;
        for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        pointers.push_back(nullptr);
        ::execvp(pointers[0], pointers.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    std::string output;
    char chunk[4096];
    // The output is read to its end before waitpid: a child that filled the pipe would block, and
    // waiting for it first would never finish. The end comes only because the parent closed its
    // own writing end above.
    for (ssize_t got; (got = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) output.append(chunk, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    // A child killed by a signal gives -1; a command that could not be started gives the 127 from
    // above.
    if (status != nullptr) *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return output;
}

// Wine without a display or dialogs, in the prefix the caller chose.
void quiet_wine() {
    ::setenv("WINEDEBUG", "-all", 0);
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 0);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
}

}  // namespace

// Nothing is special to sh inside single quotes except the quote itself, which is written by
// closing, escaping and reopening: a'b becomes 'a'\''b'.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

std::string quoted_program() { return shell_quoted(TOUR_WINE_PROGRAM); }

WineTerminal::WineTerminal(const std::string& shell_command) : folder_(make_folder()) {
    // Has to come before tmux starts, because the session takes its environment from this process.
    quiet_wine();
    socket_ = folder_ + "/tmux";
    const std::string configuration = folder_ + "/tmux.conf";
    // remain-on-exit keeps the pane after the program has ended, so screen() can still read it.
    // The unnamed stream closes at the end of the statement, before tmux reads the file.
    std::ofstream(configuration) << "set -g remain-on-exit on\nset -g history-limit 0\n";
    int status = 0;
    // The status is taken from the shell: the terminal may stay open a
    // while after the program has ended, for Wine's console closes it.
    status_path_ = folder_ + "/status";
    // The status is written under another name and then renamed, so exit_status() finds either no
    // file or a complete number.
    const std::string command = shell_command + "; echo $? >" + shell_quoted(status_path_ + ".part") + " && mv " +
                                shell_quoted(status_path_ + ".part") + " " + shell_quoted(status_path_);
    tmux({"-f", configuration, "new-session", "-d", "-s", "tour", "-x", "80", "-y", "25", "-e",
          "TOUR=" + std::string(TOUR_WINE_PROGRAM), command},
         &status);
    EXPECT_EQ(status, 0) << "tmux did not start";
}

WineTerminal::~WineTerminal() {
    // A test that left early may still have its program running: this waits for it, and reports a
    // failure and ends it if the time runs out.
    if (!ended_) wait_exit();
    tmux({"kill-server"});
    remove_folder(folder_);
}

std::string WineTerminal::tmux(const std::vector<std::string>& arguments, int* status) {
    // A socket in the object's own folder means a tmux server of its own, so kill-server ends no
    // other session.
    std::vector<std::string> argv{"tmux", "-S", socket_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv, status);
}

void WineTerminal::press(const std::string& key) { tmux({"send-keys", "-t", "tour", key}); }

// With -l tmux takes the text literally: "Enter" would be typed as five letters, where press()
// sends the key.
void WineTerminal::type(std::string_view text) { tmux({"send-keys", "-t", "tour", "-l", std::string(text)}); }

std::string WineTerminal::screen() {
    std::istringstream rows(tmux({"capture-pane", "-p", "-t", "tour"}));
    std::string text;
    // Empty rows are held back here and added only when a row with text follows, so those at the
    // top and in the middle stay and those at the end are dropped.
    std::string blank_rows;
    for (std::string row; std::getline(rows, row);) {
        // tmux's own notice on the last row once the program has ended.
        if (row.rfind("Pane is dead", 0) == 0) break;
        // For a row of blanks the search gives npos, and npos + 1 is 0, so the whole row is
        // erased.
        row.erase(row.find_last_not_of(' ') + 1);
        if (row.empty()) {
            blank_rows += '\n';
            continue;
        }
        text += blank_rows + row + '\n';
        blank_rows.clear();
    }
    return text;
}

std::pair<int, int> WineTerminal::cursor() {
    std::istringstream position(tmux({"display-message", "-p", "-t", "tour", "#{cursor_x} #{cursor_y}"}));
    int x = -1;
    int y = -1;
    position >> x >> y;
    return {x, y};
}

bool WineTerminal::wait_for(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (screen().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::optional<int> WineTerminal::wait_exit() {
    const auto status = exit_status(PATIENCE);
    // After end() a missing status is expected, so it is returned as nothing without a failure.
    if (!status && !ended_) {
        ADD_FAILURE() << "the program did not end; the screen:\n" << screen();
        end();
    }
    return status;
}

std::optional<int> WineTerminal::exit_status(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Opened afresh in each round, since the file does not exist until the shell has renamed
        // it.
        std::ifstream written(status_path_);
        int status = -1;
        if (written >> status) {
            ended_ = true;
            return status;
        }
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void WineTerminal::end() {
    tmux({"kill-server"});
    // Keeps the destructor from waiting for an exit status.
    ended_ = true;
}

ScratchFile::ScratchFile(const std::string& contents) : folder_(make_folder()), path_(folder_ + "/file") {
    // The stream closes with this statement, so the contents are in the file before a program is
    // started on it.
    std::ofstream(path_, std::ios::binary) << contents;
}

ScratchFile::~ScratchFile() { remove_folder(folder_); }

std::string ScratchFile::contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}
