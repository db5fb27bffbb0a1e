// Runs the built program as a person would: on a pseudo-terminal of its own
// that is its controlling terminal, with standard input and output on that
// terminal or redirected, typing keys and reading what the terminal receives.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>

enum class InputFrom { Terminal, File };
enum class OutputTo { Terminal, File, ClosedPipe, FullDevice };

struct SessionSetup {
    InputFrom input = InputFrom::Terminal;
    std::string input_text;  // the file's contents, for InputFrom::File
    OutputTo output = OutputTo::Terminal;
};

class TerminalSession {
public:
    explicit TerminalSession(const SessionSetup& setup);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    void type(std::string_view keys);
    // Waits until the terminal has received `text` after what earlier waits
    // found; false after a few seconds without it.
    bool wait_for(std::string_view text);
    // Waits until the program has switched the terminal to raw input.
    bool wait_for_raw_mode();
    // Waits for the process to end and returns its wait status; -1 if it
    // had to be killed.
    int wait_exit();

    // Everything the terminal has received, with the terminal's CR LF line
    // ends shown as LF.
    std::string screen_text();
    // What standard output wrote, for OutputTo::File.
    std::string output_file() const;

    termios settings_at_start() const { return settings_at_start_; }
    termios current_settings() const;
    // Bytes typed that nobody read; changes the terminal's settings, so it
    // comes last.
    std::string take_unread_input();

    pid_t pid() const { return pid_; }

private:
    void pump(int timeout_ms);

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    bool exited_ = false;
    std::string received_;
    std::size_t found_up_to_ = 0;
    std::string output_path_;
    std::string input_path_;
    termios settings_at_start_{};
};

bool same_settings(const termios& a, const termios& b);

struct DetachedRun {
    int status = -1;
    std::string output;
};

// Runs the program in a session of its own with no controlling terminal,
// standard input from `input_text` and standard output to a file.
DetachedRun run_without_terminal(const std::string& input_text);
