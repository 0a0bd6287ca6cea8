#pragma once
// What the fault tests share: a scratch folder, generated images on disk,
// the bytes of a file, the ways to make writes fail while running as root,
// and running quillmark-cli with a time limit.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../common/FaultInjection.h"
#include "../common/TempFiles.h"
#include "rom/RomImage.h"
#include "tools/ImageBuilder.h"

namespace qm::faults {

using Bytes = std::vector<uint8_t>;

using ScratchDir = qm::test::TempDir;

Bytes ReadFile(const std::string& path);  // empty when it cannot be read
void WriteFile(const std::string& path, const Bytes& bytes);
bool Exists(const std::string& path);

// A generated image, kept in memory once per options seed and written out.
const Bytes& GeneratedImage(bool expanded = false);
void WriteGenerated(const std::string& path, bool expanded = false);

// The image's bytes after an expansion of the generated image.
Bytes Expanded(const Bytes& image);

using qm::test::FileAttribute;

// Runs body in a forked child under a file size limit (RLIMIT_FSIZE) with
// SIGXFSZ ignored, so writes past the limit fail with EFBIG and the test
// process keeps its own limits. The child's return text comes back here;
// a child that crashed or hung makes the result say so.
std::string WithFileSizeLimit(int64_t limit, const std::function<std::string()>& body);

struct CliRun {
    int exitCode = -1;  // -1: killed by a signal or by the time limit
    std::string out, err;
    std::string how;  // "exit N", "signal N" or "hung"
};
// Runs quillmark-cli with the arguments; gives up (and kills it) after the limit.
// stdoutFd >= 0 becomes its standard output instead of a pipe.
CliRun RunCli(const std::vector<std::string>& args, int seconds = 120, int stdoutFd = -1);
// A message as quillmark-cli prints it on standard error: each line after
// the program's name.
std::string CliLines(const std::string& message);
// The built quillmark-cli, or empty when this build has none.
std::string CliPath();

// Another program at work while a stream is being written: while it lives,
// action runs once, just before the next flush of a stream on the file at
// path (Expand ROM flushes once, when all its filler is appended, and then
// looks at the file's size).
class BeforeFlushOf {
public:
    BeforeFlushOf(const std::string& path, std::function<void()> action);
    ~BeforeFlushOf();
    BeforeFlushOf(const BeforeFlushOf&) = delete;
    BeforeFlushOf& operator=(const BeforeFlushOf&) = delete;
    bool Ran() const;
};

// Opens an image for update, failing the test when it cannot.
std::unique_ptr<RomImage> OpenForUpdate(const std::string& path);

}  // namespace qm::faults
