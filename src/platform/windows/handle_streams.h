// Byte streams over a Windows file handle: standard input is read through
// one, standard output and error are written through others.
#pragma once

#include <windows.h>

#include "byte_streams.h"

class HandleStream : public ByteSource, public ByteSink {
public:
    explicit HandleStream(HANDLE handle);

    // 0 at the end of a file or pipe, or on an error; waits for a pipe in
    // no-wait mode that has nothing yet.
    std::size_t read_some(char* into, std::size_t room) override;
    // Rides out short writes, and writes that take nothing for now; false
    // once the device refuses.
    bool write_all(std::string_view bytes) override;

private:
    HANDLE handle_;
    bool is_console_;
};
