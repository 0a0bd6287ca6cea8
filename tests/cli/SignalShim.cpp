// Preloaded into quillmark-cli by the journal tests: raises a signal in the
// tool just after its nth write (pwrite) to one file, so a write can be cut short at
// a known point. QM_TEST_SIGNAL (the signal's number), QM_TEST_SIGNAL_AFTER
// (the count of writes) and QM_TEST_SIGNAL_FILE (the file) say which.

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Watch {
    bool read = false;
    int signal = 0;
    long after = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

Watch& TheWatch() {
    static Watch watch;
    if (!watch.read) {
        watch.read = true;
        const char* signal = std::getenv("QM_TEST_SIGNAL");
        const char* after = std::getenv("QM_TEST_SIGNAL_AFTER");
        const char* file = std::getenv("QM_TEST_SIGNAL_FILE");
        struct stat st;
        if (signal && after && file && stat(file, &st) == 0) {
            watch.signal = std::atoi(signal);
            watch.after = std::atol(after);
            watch.device = st.st_dev;
            watch.inode = st.st_ino;
        }
    }
    return watch;
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
    using Write = ssize_t (*)(int, const void*, size_t, off_t);
    static const Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pwrite"));
    const ssize_t done = real(fd, data, count, offset);
    Watch& watch = TheWatch();
    struct stat st;
    if (watch.signal > 0 && watch.after > 0 && fstat(fd, &st) == 0 && st.st_dev == watch.device &&
        st.st_ino == watch.inode && --watch.after == 0)
        raise(watch.signal);
    return done;
}
