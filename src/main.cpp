// tour: the cheapest closed tour from city 1 through every city and back.

#include "console.h"
#include "dialogue.h"
#include "std_streams.h"

#include <csignal>
#include <unistd.h>

int main() {
    // A reader that goes away must not end the run before the key wait; the
    // failed write is noticed and later output is dropped instead.
    std::signal(SIGPIPE, SIG_IGN);

    Console console;
    TextOutput output(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
    TextInput input(STDIN_FILENO, output);

    const std::int32_t key = run_dialogue(console, input, output);
    output.flush();
    // The exit status keeps the low 8 bits: -1 arrives as 255.
    return key;
}
