/*
 * Supplies the fault tests with file access, a generated image, a child process under a file size
 * limit, runs of the command line tool and a hook on fflush. Both process runners fork, collect
 * output through Drain until the pipes close or time runs out, then kill a late child and reap it.
 * The hook shares one FlushWatch between BeforeFlushOf, which arms and clears it, and the
 * replacement fflush at the end, which consults it on each call.
 */
#include "FaultSupport.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace qm::faults {

namespace fs = std::filesystem;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // An ASSERT returns only from this function, so the caller carries on after a failed write,
    // with the test marked as failed.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// Uses lstat, so a symbolic link counts as existing even when its target does not.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Each variant is built on first request. The returned reference stays valid because std::map does
// not move its elements when another is added.
const Bytes& GeneratedImage(bool expanded) {
    static std::map<bool, Bytes> images;
    auto found = images.find(expanded);
    if (found == images.end()) {
        build::ImageOptions options;
        options.seed = 11;
        options.expanded = expanded;
        found = images.emplace(expanded, build::BuildImage(options)).first;
    }
    return found->second;
}

void WriteGenerated(const std::string& path, bool expanded) {
    WriteFile(path, GeneratedImage(expanded));
}

// Adds blocks of 256 bytes, 255 zeros and a 0x02, until the limit is reached. A 3146240 byte image
// takes 4096 of them and ends at 4194816 bytes.
Bytes Expanded(const Bytes& image) {
    Bytes out = image;
    while (out.size() < kExpandedImageLimit) {
        out.insert(out.end(), 255, 0x00);
        out.push_back(0x02);
    }
    return out;
}

namespace {

// Reads the pipes until both close or the deadline passes.
bool Drain(int outFd, int errFd, std::string& out, std::string& err, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // poll ignores negative descriptors, so an errFd of -1 means there is no second pipe, and a
    // finished pipe is dropped by setting its entry to -1.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = errFd >= 0 ? 2 : 1;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // The time left is worked out anew on each round, so a child that keeps writing cannot
        // extend the deadline.
        if (left <= 0) return false;
        if (poll(fds, errFd >= 0 ? 2 : 1, static_cast<int>(left)) < 0 && errno != EINTR)
            return false;
        for (int i = 0; i < 2; ++i) {
            // A hang-up must lead to a read as well: bytes may still be waiting in the pipe, and
            // only a read that returns nothing marks its end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

std::string HowItEnded(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

std::string WithFileSizeLimit(int64_t limit, const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl;
        getrlimit(RLIMIT_FSIZE, &rl);
        // Only the soft limit is lowered; the hard limit stays as it was.
        rl.rlim_cur = static_cast<rlim_t>(limit);
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
        const std::string report = body();
        size_t done = 0;
        // A pipe may accept only part of a long report. The size limit applies to files, not
        // pipes, so it does not get in the way here.
        while (done < report.size()) {
            const ssize_t n = write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // _exit skips the exit handlers and does not flush stream buffers inherited from the
        // parent, which could print the same output twice.
        _exit(0);
    }
    // While the parent holds its own copy of the write end, the pipe never reports its end and
    // Drain would wait for the full time.
    close(fds[1]);
    std::string report, unused;
    // Read before waiting: a child with a long report blocks on a full pipe, and waitpid would
    // then never return.
    const bool finished = Drain(fds[0], -1, report, unused, 120);
    close(fds[0]);
    if (!finished) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!finished) return "the child hung";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended with " + HowItEnded(status);
    return report;
}

std::string CliPath() {
#ifdef QUILLMARK_CLI_PATH
    return QUILLMARK_CLI_PATH;
#else
    return {};
#endif
}

// The part after the last newline is always printed, so "a\nb" gives two prefixed lines and a
// message without a newline gives one.
std::string CliLines(const std::string& message) {
    std::string text;
    size_t begin = 0;
    for (size_t end; (end = message.find('\n', begin)) != std::string::npos; begin = end + 1)
        text += "quillmark-cli: " + message.substr(begin, end - begin) + "\n";
    return text + "quillmark-cli: " + message.substr(begin) + "\n";
}

CliRun RunCli(const std::vector<std::string>& args, int seconds, int stdoutFd) {
    CliRun run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        run.how = "pipe failed";
        return run;
    }
    const std::string program = CliPath();
    const pid_t pid = fork();
    if (pid == 0) {
        // When the caller passes a descriptor, nobody writes to the out pipe. It ends once both
        // sides close their copies, and run.out stays empty.
        dup2(stdoutFd >= 0 ? stdoutFd : out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; the caller then sees "exit 127".
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    const bool finished = Drain(out[0], err[0], run.out, run.err, seconds);
    close(out[0]);
    close(err[0]);
    if (!finished) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    run.how = finished ? HowItEnded(status) : "hung";
    run.exitCode = finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

namespace {

// The file is known by device and inode, so a stream matches whatever name it was opened under.
struct FlushWatch {
    bool armed = false;
    bool ran = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::function<void()> action;
};
// Built on first use, because fflush may be called before this file's own statics would be
// initialised.
FlushWatch& Watch() {
    static FlushWatch watch;
    return watch;
}

}  // namespace

BeforeFlushOf::BeforeFlushOf(const std::string& path, std::function<void()> action) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // There is a single watch, so a second BeforeFlushOf replaces the first, and destroying either
    // one disarms it.
    Watch() = FlushWatch{true, false, st.st_dev, st.st_ino, std::move(action)};
}
BeforeFlushOf::~BeforeFlushOf() { Watch() = FlushWatch{}; }
bool BeforeFlushOf::Ran() const { return Watch().ran; }

std::unique_ptr<RomImage> OpenForUpdate(const std::string& path) {
    std::string error;
    auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; a null
    // image still reaches the caller.
    EXPECT_TRUE(image) << error;
    return image;
}

}  // namespace qm::faults

// The flush of every stream in this program comes here first; only a stream
// on the watched file, while a watch is armed, runs its action. The C
// library's own flushes do not pass through this symbol.
extern "C" int fflush(FILE* stream) {
    using Flush = int (*)(FILE*);
    // RTLD_NEXT finds the definition after this one, the C library's; calling fflush by name would
    // come straight back here.
    static const Flush real = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "fflush"));
    qm::faults::FlushWatch& watch = qm::faults::Watch();
    struct stat st;
    if (watch.armed && !watch.ran && stream && fstat(fileno(stream), &st) == 0 &&
        st.st_dev == watch.device && st.st_ino == watch.inode) {
        // Set before the action runs, so a flush of the same file from within the action does not
        // start it again.
        watch.ran = true;
        watch.action();
    }
    // The real flush comes after the action, so the caller finds the other program's change
    // already made when fflush returns.
    return real(stream);
}
