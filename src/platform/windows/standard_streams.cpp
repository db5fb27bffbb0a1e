// The standard streams on Windows: the process's standard handles, as text
// streams whose line feeds go out as CR LF (the carriage returns of input
// are dropped by the shared reader).

#include "platform/standard_streams.h"

#include <windows.h>

#include "platform/windows/handle_streams.h"
#include "platform/windows/line_end_sink.h"

ByteSource& standard_input() {
    static HandleStream input(GetStdHandle(STD_INPUT_HANDLE));
    return input;
}

ByteSink& standard_output() {
    static HandleStream device(GetStdHandle(STD_OUTPUT_HANDLE));
    static LineEndSink output(device);
    return output;
}

ByteSink& standard_error() {
    static HandleStream device(GetStdHandle(STD_ERROR_HANDLE));
    static LineEndSink error(device);
    return error;
}

// NUL is a character device too, so output to it goes out unbuffered: a
// cost of nothing that anyone can see.
bool standard_output_is_console() {
    static const bool is_character_device = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
    return is_character_device;
}
