// The system's own threads and memory for the table; see table_means.h.

#include "table_means.h"

#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "platform/system.h"

namespace {

constexpr std::size_t TABLE_ALIGNMENT = std::size_t{1} << 21;

class StandardThreads final : public ThreadStarter {
public:
    std::int32_t run_alongside(std::int32_t helpers, const std::function<void()>& work) override {
        // Not even the list of threads may throw: without it the work is
        // simply done here.
        const std::unique_ptr<std::thread[]> threads(helpers > 0 ? new (std::nothrow) std::thread[helpers] : nullptr);
        std::int32_t started = 0;
        if (threads) {
            // std::thread reports a thread it could not have (too little
            // memory for its stack, a limit on processes) only by throwing.
            try {
                for (; started < helpers; ++started) threads[started] = std::thread(work);
            } catch (const std::system_error&) {
            }
        }
        work();
        for (std::int32_t i = 0; i < started; ++i) threads[i].join();
        return started;
    }
};

class StandardMemory final : public TableMemory {
public:
    void* allocate(std::size_t bytes) override {
        void* memory = ::operator new(bytes, std::align_val_t{TABLE_ALIGNMENT}, std::nothrow);
        if (memory != nullptr) prefer_large_pages(memory, bytes);
        return memory;
    }
    void release(void* memory) override { ::operator delete(memory, std::align_val_t{TABLE_ALIGNMENT}); }
};

}  // namespace

ThreadStarter& standard_thread_starter() {
    static StandardThreads threads;
    return threads;
}

TableMemory& standard_table_memory() {
    static StandardMemory memory;
    return memory;
}
