/*
 * Tells whether a path or descriptor leads to the open image, or two paths to one file, so that a
 * writer can refuse before touching it.
 */
#include "rom/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

namespace {

SameFileResult Refusal(const RomImage& image, const std::string& name) {
    SameFileResult result;
    result.same = true;
    result.message = name + " is the open image" +
                     (name == image.Path() ? "" : " " + image.Path()) +
                     "; writing to it would change the image.\nNothing was written.";
    return result;
}

}  // namespace

SameFileResult IsTheOpenImage(const RomImage& image, int fd, const std::string& name) {
    if (fd < 0 || !image.IsSameFile(fd)) return {};
    return Refusal(image, name);
}

SameFileResult IsTheOpenImage(const RomImage& image, const std::string& path) {
    // Opened only to be looked at: O_PATH neither reads, nor waits, nor
    // needs any right on the file.
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    // A path that cannot be opened, for whatever reason, is reported as not the image.
    if (fd < 0) return {};
    SameFileResult result = IsTheOpenImage(image, fd, path);
    close(fd);
    return result;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    // stat follows links, so a link equals its target. Inode numbers are unique only within one
    // device, hence both comparisons.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace qm
