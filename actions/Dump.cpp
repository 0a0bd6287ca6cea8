/*
 * Decodes the strings of the current listing with their codes and writes them to a text file, one
 * per line in table order. DumpToTextFile picks the name, opens the file and closes it; WriteDump
 * fills a stream it is given and leaves closing to its caller. Failures at each stage end up as a
 * message and caption in the result.
 */
#include "actions/Dump.h"

#include <cerrno>
#include <cstring>

#include "index/EntryTable.h"
#include "rom/OutputFile.h"
#include "text/Decoder.h"

namespace qm {

// An unknown mode gives an empty name, which DumpToTextFile takes to mean that there is nothing to
// dump.
const char* DumpFileName(int listingMode) {
    switch (listingMode) {
    case PointerTableListing: return "ptrlist.txt";
    case RawTextListing: return "rawlist.txt";
    case ExpandedRomListing: return "explist.txt";
    default: return "";
    }
}

namespace {

std::string Reason(int err) { return err ? std::strerror(err) : "unknown error"; }

}  // namespace

// With no open image nothing is written and the call still succeeds, provided the stream flushes.
bool WriteDump(RomImage* image, std::FILE* out, std::string* error) {
    if (!out) {
        if (error) *error = "no file to write to";
        return false;
    }
    if (image && image->IsOpen()) {
        char text[kEditTextSize];
        for (const TextEntry& entry : EntryTable.entries) {
            int32_t size = 0;
            const int length =
                DecodeString(*image, SnesToFileOffset(entry.pointer), text, true, false, size);
            text[length] = '\n';  // the terminator's place; the line goes out in one write
            // Cleared first so that a failed write reports its own error and not one left by an
            // earlier call.
            errno = 0;
            if (std::fwrite(text, 1, static_cast<size_t>(length) + 1, out) !=
                static_cast<size_t>(length) + 1) {
                if (error) *error = Reason(errno);
                return false;
            }
        }
    }
    errno = 0;
    // Output is buffered, so a full disk may show up only at this flush.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        if (error) *error = Reason(errno);
        return false;
    }
    return true;
}

DumpResult DumpToTextFile(RomImage* image, int listingMode, const std::string& folder) {
    DumpResult result;
    result.fileName = DumpFileName(listingMode);
    if (result.fileName.empty()) {
        result.message = "There is no dump file for this listing.";
        result.caption = "Dump Failed";
        return result;
    }
    std::string path = result.fileName;
    // The slash is added only where it is lacking: "out" and "out/" both give "out/ptrlist.txt".
    if (!folder.empty()) path = folder + (folder.back() == '/' ? "" : "/") + result.fileName;

    const OutputFile opened = OpenOutputFile(image, path);
    std::FILE* out = opened.file;
    if (!out) {
        result.message = "The text could not be dumped to " + path + ".\n" + opened.message;
        result.caption = "Dump Failed";
        return result;
    }
    std::string error;
    bool ok = WriteDump(image, out, &error);
    errno = 0;
    // The stream is closed even after a failed write, but a close error is reported only if the
    // write had succeeded, so the first cause is kept.
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        error = Reason(errno);
    }
    if (!ok) {
        result.message = "The text could not be dumped to " + path + ".\n" + error;
        result.caption = "Dump Failed";
        return result;
    }
    result.ok = true;
    result.message = "Text has been dumped to " + result.fileName + "!\nHave a nice day!";
    result.caption = "Text dumped";
    return result;
}

}  // namespace qm
