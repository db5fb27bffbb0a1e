// Byte streams over memory, for tests and fuzz targets on every platform: a
// source that hands out given bytes a few at a time, as a pipe or a terminal
// does, and a sink that keeps what it is given.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "byte_streams.h"

class MemorySource : public ByteSource {
public:
    // Each read gives at most most_per_read bytes.
    explicit MemorySource(std::string_view bytes, std::size_t most_per_read = SIZE_MAX)
        : rest_(bytes), most_per_read_(std::max<std::size_t>(most_per_read, 1)) {}

    std::size_t read_some(char* into, std::size_t room) override {
        const std::size_t given = std::min({rest_.size(), room, most_per_read_});
        rest_.copy(into, given);
        rest_.remove_prefix(given);
        return given;
    }

private:
    std::string_view rest_;
    std::size_t most_per_read_;
};

class MemorySink : public ByteSink {
public:
    bool write_all(std::string_view bytes) override {
        written_ += bytes;
        return true;
    }
    const std::string& written() const { return written_; }

private:
    std::string written_;
};
