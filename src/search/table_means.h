// What the Held-Karp table takes from the system: threads to share its work
// and memory for its values. Each comes through an interface, so that the
// search can be handed one that refuses, and must then go on without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class ThreadStarter {
public:
    virtual ~ThreadStarter() = default;
    // Runs `work` on up to `helpers` threads of their own and on the calling
    // thread, and returns once every run has; `work` must be safe to run
    // on several threads at once. Returns how many threads it started: fewer
    // (down to none) when the system has no more to give.
    virtual std::int32_t run_alongside(std::int32_t helpers, const std::function<void()>& work) = 0;
};

class TableMemory {
public:
    virtual ~TableMemory() = default;
    // `bytes` aligned for the table's vector code, or null if they cannot be had.
    virtual void* allocate(std::size_t bytes) = 0;
    virtual void release(void* memory) = 0;
};

// std::thread, and operator new with the large pages the system may give.
ThreadStarter& standard_thread_starter();
TableMemory& standard_table_memory();
