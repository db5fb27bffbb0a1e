// Runs the built program as a person would: as a job of a shell on a
// pseudo-terminal that is its controlling terminal, with standard input and
// output on that terminal, redirected or closed, typing keys, reading what
// the terminal receives, and stopping and continuing the job.
#pragma once

#include <csignal>
#include <deque>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>

enum class InputFrom {
    Terminal,
    File,
    Closed,
    // The terminal, opened non-blocking as an earlier program may leave it.
    NonBlockingTerminal,
    // A non-blocking pipe the test feeds with feed_input and end_input.
    NonBlockingPipe,
};
enum class OutputTo { Terminal, File, ClosedPipe, FullDevice, Closed };
enum class ErrorTo { Terminal, Closed };

struct SessionSetup {
    InputFrom input = InputFrom::Terminal;
    std::string input_text;  // the file's contents, for InputFrom::File
    OutputTo output = OutputTo::Terminal;
    ErrorTo error = ErrorTo::Terminal;
    // A signal the program is started with ignored (0: none), as under
    // nohup or after `trap '' USR1`.
    int ignored_signal = 0;
    // The shell starts the job in the background (`tour < file &`) and
    // keeps the terminal itself.
    bool started_in_background = false;
    // The shell's line editor holds the terminal without echo and
    // non-canonical while it starts the job.
    bool shell_edits_lines = false;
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
    // Waits for the program to end and returns its wait status; -1 if it
    // had to be killed.
    int wait_exit();
    // Waits until the job has stopped; false if it ended or took too long.
    bool wait_for_stop();
    // Waits until the job, stopped before, has been continued; false if it
    // ended or took too long.
    bool wait_for_continue();
    // Waits until the job's process sleeps or stops, and gives which of
    // the two ('S' or 'T'), as /proc shows it; 0 if neither came in time.
    char wait_until_still();
    // As a shell's `fg`: the job, still in the foreground, is continued.
    void continue_job();
    // As a shell does when its job stops: the terminal goes back to the
    // shell, and the job is in the background.
    void take_terminal_back();
    // As a shell's `fg` for a job in the background: the terminal goes to
    // the job, which is then continued.
    void bring_to_foreground();
    // As a shell's `kill -SIGNAL %1`: the signal to the job's process
    // group, then SIGCONT, so that a stopped job can take it.
    void kill_job(int signal_number);
    // Whether the job has ended, without waiting.
    bool job_has_ended();

    // For InputFrom::NonBlockingPipe.
    void feed_input(std::string_view text);
    void end_input();

    // Everything the terminal has received, with the terminal's CR LF line
    // ends shown as LF.
    std::string screen_text();
    // What standard output wrote, for OutputTo::File.
    std::string output_file() const;

    termios settings_at_start() const { return settings_at_start_; }
    termios current_settings() const;
    // As a shell that puts its own settings in place while a job is stopped.
    void set_settings(const termios& settings);
    // Bytes typed that nobody read; changes the terminal's settings, so it
    // comes last.
    std::string take_unread_input();

    // The program's process.
    pid_t pid() const { return job_; }

private:
    void pump(int timeout_ms);
    // Takes in what the stand-in shell has reported of the job so far.
    void collect_job_statuses(int timeout_ms);
    // The next change of the job's state, as waitpid reports it; false if
    // none came in time.
    bool next_job_status(int& status);
    // Waits for a change of the job's state that `reached` accepts; false
    // if the job ended first or none came in time.
    bool wait_for_state(bool (*reached)(int));
    // Has the stand-in shell carry out a command and waits until it has.
    void command_shell(char command);

    int master_ = -1;
    int slave_ = -1;
    pid_t shell_ = -1;
    pid_t job_ = -1;
    int job_statuses_ = -1;
    int shell_commands_ = -1;
    int shell_done_ = -1;
    std::deque<int> reported_statuses_;
    int input_feed_ = -1;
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
