#pragma once
// What the fault tests share: a scratch folder, generated images on disk,
// the bytes of a file, the ways to make writes fail while running as root,
// and running quillmark-cli with a time limit.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rom/RomImage.h"
#include "tools/ImageBuilder.h"

namespace qm::faults {

using Bytes = std::vector<uint8_t>;

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

Bytes ReadFile(const std::string& path);  // empty when it cannot be read
void WriteFile(const std::string& path, const Bytes& bytes);
bool Exists(const std::string& path);

// A generated image, kept in memory once per options seed and written out.
const Bytes& GeneratedImage(bool expanded = false);
void WriteGenerated(const std::string& path, bool expanded = false);

// The image's bytes after an expansion of the generated image.
Bytes Expanded(const Bytes& image);

// The immutable or append-only attribute (chattr +i / +a) for as long as it
// lives; Available() is false where the file system or the rights lack it.
class FileAttribute {
public:
    enum Kind { Immutable, AppendOnly };
    FileAttribute(const std::string& path, Kind kind);
    ~FileAttribute();
    bool Available() const { return set_; }
    const std::string& Why() const { return why_; }
    void Clear();

private:
    std::string path_;
    Kind kind_;
    bool set_ = false;
    std::string why_;
};

// Runs body in a forked child under a file size limit (RLIMIT_FSIZE) with
// SIGXFSZ ignored, so writes past the limit fail with EFBIG and the test
// process keeps its own limits. The child's return text comes back here;
// a child that crashed or hung makes the result say so.
std::string WithFileSizeLimit(int64_t limit, const std::function<std::string()>& body);

struct CliRun {
    int exitCode = -1;  // -1: killed by a signal or by the time limit
    std::string out, err;
    std::string how;    // "exit N", "signal N" or "hung"
};
// Runs quillmark-cli with the arguments; gives up (and kills it) after the limit.
CliRun RunCli(const std::vector<std::string>& args, int seconds = 120);
// The built quillmark-cli, or empty when this build has none.
std::string CliPath();

// Opens an image for update, failing the test when it cannot.
std::unique_ptr<RomImage> OpenForUpdate(const std::string& path);

}  // namespace qm::faults
