/*
 * Carries the tool's results to standard output and its messages to standard error. Out and
 * OutLine don't report a failed write to their caller; they note the first one in file-wide state,
 * and FinishOutput turns that into a Result. Call FinishOutput after the last write, because
 * buffered bytes may fail only when flushed.
 */
#include "cli/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "actions/Format.h"
#include "cli/Invocation.h"

namespace qm::cli {

namespace {

// errno of the first failed write; a later call may find errno cleared, as
// when the stream only remembers that it failed.
int outputError = 0;
bool outputFailed = false;

void NoteFailure() {
    if (!outputFailed) outputError = errno;
    outputFailed = true;
}

}  // namespace

void Out(std::string_view bytes) {
    if (bytes.empty()) return;
    // Cleared first so that NoteFailure can't record an error left by some earlier call.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) NoteFailure();
}

void OutLine(std::string_view bytes) {
    Out(bytes);
    errno = 0;
    if (std::fputc('\n', stdout) == EOF) NoteFailure();
}

Result FinishOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0) NoteFailure();
    // The stream's error flag also catches failed writes that reached stdout without going through
    // Out.
    if (!outputFailed && std::ferror(stdout)) NoteFailure();
    if (!outputFailed) return Result::Done();
    // The error flag without an errno: a device that refused the bytes.
    return Result::Failed(outputError ? std::strerror(outputError)
                                      : "the output device refused the data");
}

void Message(std::string_view message) {
    // Drops one final line end, so "a\nb\n" gives two prefixed lines and not a third, empty one.
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    std::string text;
    size_t begin = 0;
    for (;;) {
        const size_t end = message.find('\n', begin);
        text += kProgramName;
        text += ": ";
        text.append(message.substr(begin, end == std::string_view::npos ? end : end - begin));
        text += '\n';
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}

int Fail(std::string_view message) {
    Message(message);
    return kExitFailed;
}

std::string WithLineFeeds(std::string_view text) {
    // Only a CR directly before an LF is dropped: "a\r\nb\rc" becomes "a\nb\rc".
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

std::string Hex(uint32_t value) { return Format("%X", value); }

const char* ListingName(ListingMode mode) {
    switch (mode) {
        case ListingMode::RawText:
            return "raw";
        case ListingMode::ExpandedRom:
            return "expanded";
        case ListingMode::PointerTable:
            break;
    }
    return "pointer";
}

int Report(const Result& result) { return result.ok ? kExitDone : Fail(result.message); }

}  // namespace qm::cli
