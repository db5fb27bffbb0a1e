// Byte streams over POSIX file descriptors, blocking or not.

#include "platform/posix/descriptor_streams.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// For a non-blocking descriptor that is not ready; false if it can't be
// waited on.
bool wait_until_ready(int fd, short events) {
    pollfd ready{fd, events, 0};
    return ::poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

}  // namespace

std::size_t DescriptorSource::read_some(char* into, std::size_t room) {
    for (;;) {
        const ssize_t got = ::read(fd_, into, room);
        if (got > 0) return static_cast<std::size_t>(got);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking input (a pipe, or a terminal an earlier program
            // left so) has simply nothing yet: wait for it as a blocking
            // read would.
            if (!wait_until_ready(fd_, POLLIN)) return 0;
            continue;
        }
        return 0;
    }
}

bool DescriptorSink::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_until_ready(fd_, POLLOUT)) return false;
        } else {
            return false;
        }
    }
    return true;
}
