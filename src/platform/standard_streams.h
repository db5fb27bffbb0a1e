// The process's standard input, output and error as byte streams, and what
// standard output is connected to. Each platform provides these.
#pragma once

#include "byte_streams.h"

// Held for the whole run.
ByteSource& standard_input();
ByteSink& standard_output();
ByteSink& standard_error();

// Whether standard output is a console or terminal, decided once at start:
// then every write is passed on at once.
bool standard_output_is_console();
