#include "platform/system.h"

#include <algorithm>
#include <sched.h>
#include <sys/mman.h>

std::int32_t available_cpus() {
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof(cpus), &cpus) != 0) return 1;
    return std::max(CPU_COUNT(&cpus), 1);
}

void prefer_large_pages(void* memory, std::size_t bytes) {
    // Fewer page faults and TLB misses; the kernel may decline.
    madvise(memory, bytes, MADV_HUGEPAGE);
}
