// Byte streams as the text streams see them: a source that gives bytes in
// chunks and a sink that takes them whole or fails. The platforms provide
// the standard streams in this form; tests and fuzz targets feed their own.
#pragma once

#include <cstddef>
#include <string_view>

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `room` bytes into `into`, waiting for at least one; 0 at the end
    // of the input or when it can't be read.
    virtual std::size_t read_some(char* into, std::size_t room) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Every byte of `bytes`, or false once the device refuses.
    virtual bool write_all(std::string_view bytes) = 0;
};
