// The console layer: the user's console itself, reached directly whatever
// standard input and output are connected to. It clears the screen and reads
// the one key that ends a run. Each platform provides open_console().
#pragma once

#include <cstdint>
#include <memory>

class Console {
public:
    virtual ~Console() = default;

    // Blanks the screen in the console's colours and puts the cursor on the
    // top-left cell; does nothing when there is no console.
    virtual void clear_screen() = 0;

    // Waits for one key, read raw (no echo, no line editing, Ctrl+C an
    // ordinary key), and returns its code; -1 when there is no console, it
    // cannot be switched to raw input, reading fails, or its settings cannot
    // be put back afterwards.
    virtual std::int32_t read_key() = 0;
};

// Opens the console for the whole run; it is closed when the object goes.
// Without a console (no terminal, a detached process) the object is still
// given: clearing does nothing and the key read fails at once.
std::unique_ptr<Console> open_console();
