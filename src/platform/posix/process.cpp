// Start-up on POSIX: the standard descriptors made safe to rely on, and the
// signal the program copes with by itself.

#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A standard descriptor the program was started without (`tour <&-`) would
// be taken by the next device opened, the terminal among them, and the
// dialogue would then read or write the terminal in its place. /dev/null
// holds it instead: a closed input reads as empty, a closed output takes
// everything and keeps nothing.
void hold_closed_standard_descriptors() {
    constexpr int STANDARD_DESCRIPTORS[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    for (const int fd : STANDARD_DESCRIPTORS) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Every lower descriptor is open by now, so the lowest free one is fd.
        const int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            ::dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
}

}  // namespace

void prepare_process() {
    hold_closed_standard_descriptors();
    // A reader that goes away must not end the run before the key wait; the
    // failed write is noticed and later output is dropped instead.
    std::signal(SIGPIPE, SIG_IGN);
}
