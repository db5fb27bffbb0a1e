// tour: the cheapest closed tour from city 1 through every city and back.

#include "dialogue.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/standard_streams.h"
#include "std_streams.h"

int main() {
    prepare_process();
    const auto console = open_console();
    TextOutput output(standard_output(), standard_output_is_console());
    TextInput input(standard_input(), output);

    const std::int32_t key = run_dialogue(*console, input, output);
    output.flush();
    // POSIX keeps the low 8 bits of the status (-1 arrives as 255); Windows
    // keeps all 32.
    return key;
}
