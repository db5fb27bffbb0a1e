// Runs the Windows program under Wine in a terminal of its own, as a person
// at a Unix terminal would: a detached tmux session, whose screen is what
// Wine's console drew there, into which keys are typed by name.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WineTerminal {
public:
    // Starts `shell_command` (run by sh; "$TOUR" names the program) in a new
    // terminal of 80 columns and 25 rows; its status is the exit status.
    explicit WineTerminal(const std::string& shell_command);
    ~WineTerminal();
    WineTerminal(const WineTerminal&) = delete;
    WineTerminal& operator=(const WineTerminal&) = delete;

    // Keys as tmux names them ("Enter", "F1", "C-a", "x").
    void press(const std::string& key);
    // Text typed character by character.
    void type(std::string_view text);

    // Waits until the screen shows `text`; false after a while without it.
    bool wait_for(std::string_view text);
    // The screen's rows, trailing blanks and trailing empty rows left off.
    std::string screen();
    // The cursor's column and row.
    std::pair<int, int> cursor();

    // Waits for the program to end and gives its exit status; nothing if it
    // had to be ended.
    std::optional<int> wait_exit();
    // Ends the program, which is still running, as closing the terminal would.
    void end();

private:
    // The exit status once the program has ended within `patience`.
    std::optional<int> exit_status(std::chrono::milliseconds patience);
    std::string tmux(const std::vector<std::string>& arguments, int* status = nullptr);

    std::string folder_;
    std::string socket_;
    std::string status_path_;
    bool ended_ = false;
};

// A file with `contents` in a fresh temporary folder, removed with it.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& contents = "");
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }
    std::string contents() const;

private:
    std::string folder_;
    std::string path_;
};

// The program's path, quoted for sh.
std::string quoted_program();
std::string shell_quoted(const std::string& text);
