/*
 * Defines pwrite in the test program itself, so that writes to one chosen file can be made to fail
 * after a set number of bytes. FailingDisk fills in one process-wide Fault and its destructor
 * resets it; pwrite consults that same record before it passes a call on. Because the record is
 * shared, a second FailingDisk replaces the first, and the end of either disarms both.
 */
#include "DiskFaults.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace qm::test {
namespace {

struct Fault {
    bool armed = false;
    dev_t device = 0;
    ino_t inode = 0;
    size_t left = 0;
    size_t failed = 0;
};

Fault& Current() {
    static Fault fault;
    return fault;
}

}  // namespace

FailingDisk::FailingDisk(const std::string& path, size_t bytes) {
    struct stat st;
    Fault& fault = Current();
    fault = Fault{};
    if (stat(path.c_str(), &st) != 0) return;
    fault = Fault{true, st.st_dev, st.st_ino, bytes, 0};
}

FailingDisk::~FailingDisk() { Current() = Fault{}; }
bool FailingDisk::Armed() const { return Current().armed; }
size_t FailingDisk::Failed() const { return Current().failed; }

}  // namespace qm::test

// The program's own calls to pwrite come here first; only the armed file's
// writes are cut.
extern "C" ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
    using Write = ssize_t (*)(int, const void*, size_t, off_t);
    static const Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pwrite"));
    qm::test::Fault& fault = qm::test::Current();
    struct stat st;
    if (fault.armed && fstat(fd, &st) == 0 && st.st_dev == fault.device &&
        st.st_ino == fault.inode) {
        if (fault.left == 0) {
            ++fault.failed;
            errno = EIO;
            return -1;
        }
        // With 10 bytes left, a write of 16 is cut to 10 and returns 10; the next one fails with
        // EIO.
        if (count > fault.left) count = fault.left;
        const ssize_t n = real(fd, data, count, offset);
        if (n > 0) fault.left -= static_cast<size_t>(n);
        return n;
    }
    return real(fd, data, count, offset);
}
