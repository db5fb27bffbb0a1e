// The console layer: the user's terminal itself, reached through /dev/tty
// whatever standard input and output are connected to. It clears the screen
// and reads the one key that ends a run.
#pragma once

#include <cstdint>

class Console {
public:
    // Opens the controlling terminal. Without one (a cron job, a pipeline
    // under setsid) the console is absent: clearing does nothing and a key
    // read fails at once.
    Console();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool present() const { return fd_ >= 0; }

    // Puts the cursor on the top-left cell and blanks the visible screen in
    // the terminal's current colours; the scrollback is left alone.
    void clear_screen();

    // Waits for one key, read raw, and returns its code (see key_code in
    // console.cpp for the table); -1 when there is no terminal, it cannot be
    // switched to raw input, reading fails, or its settings cannot be put
    // back afterwards.
    std::int32_t read_key();

private:
    int fd_ = -1;
};
