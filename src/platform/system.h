// What the search needs from the operating system.
#pragma once

#include <cstddef>
#include <cstdint>

// The CPUs this process may run on, at least 1.
std::int32_t available_cpus();

// A hint that a large block of memory is best backed by large pages; the
// system may ignore it.
void prefer_large_pages(void* memory, std::size_t bytes);
