#include "platform/process.h"

#include <csignal>

void prepare_process() {
    // A reader that goes away must not end the run before the key wait; the
    // failed write is noticed and later output is dropped instead.
    std::signal(SIGPIPE, SIG_IGN);
}
