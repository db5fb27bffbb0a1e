/*
 * Wraps the three standard descriptors in function-local statics, each built on first use and
 * shared by later callers.
 */
#include "platform/standard_streams.h"

#include <unistd.h>

#include "platform/posix/descriptor_streams.h"

ByteSource& standard_input() {
    static DescriptorSource input(STDIN_FILENO);
    return input;
}

ByteSink& standard_output() {
    static DescriptorSink output(STDOUT_FILENO);
    return output;
}

ByteSink& standard_error() {
    static DescriptorSink error(STDERR_FILENO);
    return error;
}

bool standard_output_is_console() {
    // Asked on the first call only: redirecting the descriptor later leaves the answer unchanged.
    static const bool is_terminal = ::isatty(STDOUT_FILENO) == 1;
    return is_terminal;
}
