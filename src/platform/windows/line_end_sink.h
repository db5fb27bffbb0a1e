// A byte sink that writes each line feed as carriage return and line feed,
// as Windows text streams do, onto another sink. Free of <windows.h>, so it
// is tested on every platform.
#pragma once

#include <string_view>

#include "byte_streams.h"

class LineEndSink : public ByteSink {
public:
    explicit LineEndSink(ByteSink& device) : device_(device) {}
    bool write_all(std::string_view bytes) override;

private:
    ByteSink& device_;
};
