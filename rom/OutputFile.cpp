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
    if (fd < 0) return {};
    SameFileResult result = IsTheOpenImage(image, fd, path);
    close(fd);
    return result;
}

OutputFile OpenOutputFile(const RomImage* image, const std::string& path) {
    OutputFile out;
    // Opened without truncating, so that the check comes before anything of
    // the file is lost; the descriptor, not the path, is what is checked.
    errno = 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        out.message = SystemReason(errno);
        return out;
    }
    if (image) {
        SameFileResult same = IsTheOpenImage(*image, fd, path);
        if (same.same) {
            close(fd);
            out.isImage = true;
            out.message = same.message;
            return out;
        }
    }
    struct stat st;
    errno = 0;
    if (fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)) {
        out.message = SystemReason(errno);
        close(fd);
        return out;
    }
    out.file = fdopen(fd, "w");
    if (!out.file) {
        out.message = SystemReason(errno);
        close(fd);
    }
    return out;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace qm
