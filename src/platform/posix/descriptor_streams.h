// Byte streams over POSIX file descriptors.
#pragma once

#include "byte_streams.h"

class DescriptorSource : public ByteSource {
public:
    explicit DescriptorSource(int fd) : fd_(fd) {}
    // Rides out interruptions and waits out a descriptor that is not ready
    // (non-blocking input); 0 at end of file or on an error.
    std::size_t read_some(char* into, std::size_t room) override;

private:
    int fd_;
};

class DescriptorSink : public ByteSink {
public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    // Rides out interrupted and short writes, and waits out a descriptor
    // that is not ready (non-blocking output).
    bool write_all(std::string_view bytes) override;

private:
    int fd_;
};
