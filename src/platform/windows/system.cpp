// What the search needs from Windows.

#include "platform/system.h"

#include <bit>
#include <windows.h>

std::int32_t available_cpus() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return 1;
    const int cpus = std::popcount(static_cast<std::uintptr_t>(process_mask));
    return cpus > 0 ? cpus : 1;
}

void prefer_large_pages(void*, std::size_t) {
    // Windows gives large pages only to memory allocated for them from the
    // start, and only to a user holding the privilege to lock pages: the
    // hint cannot apply to a block that already exists.
}
