#pragma once
// Paths that are not regular files, for the tests that an image is never
// opened through one.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace qm::test {

// A Unix socket bound at path (and closed again: the path stays); path, or
// an empty string where no socket can be made.
inline std::string SocketAt(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return bound ? path : "";
}

}  // namespace qm::test
