/*
 * Writes the session's entry table out as text, one decoded string to a line. DumpToTextFile takes
 * the file name from the mode, opens a FileWriter that is told of the open image, has WriteDump
 * fill its stream, and then commits or discards the result. The mode chooses nothing but the name:
 * the strings come from the table as it stands, so it must have been filled for that same mode.
 */
#include "actions/listing/Dump.h"

#include <cerrno>
#include <cstring>

#include "index/EntryTable.h"
#include "rom/FileWriter.h"
#include "text/Decoder.h"

namespace qm {

const char* DumpFileName(ListingMode mode) {
    switch (mode) {
        case ListingMode::PointerTable:
            return "ptrlist.txt";
        case ListingMode::RawText:
            return "rawlist.txt";
        case ListingMode::ExpandedRom:
            return "explist.txt";
    }
    return "";
}

Result WriteDump(Session& session, std::FILE* out) {
    if (!out) return Result::Failed("no file to write to");
    if (session.image && session.image->IsOpen()) {
        char text[kEditTextSize];
        for (const TextEntry& entry : session.EntryTable.entries) {
            int32_t size = 0;
            const int length =
                session.Decode(SnesToFileOffset(entry.pointer), text, true, false, size);
            text[length] = '\n';  // the terminator's place; the line goes out in one write
            // Cleared first, so that a short write which sets no errno is not explained by a stale
            // one.
            errno = 0;
            if (std::fwrite(text, 1, static_cast<size_t>(length) + 1, out) !=
                static_cast<size_t>(length) + 1) {
                return Result::Failed(SystemReason(errno));
            }
        }
    }
    // Writes are buffered, so a full disk may show up only at the flush; ferror also catches an
    // error the stream already holds.
    errno = 0;
    if (std::fflush(out) != 0 || std::ferror(out)) return Result::Failed(SystemReason(errno));
    return Result::Done();
}

DumpResult DumpToTextFile(Session& session, ListingMode mode, const std::string& folder) {
    DumpResult result;
    result.fileName = DumpFileName(mode);
    if (result.fileName.empty()) {
        result.message = "There is no dump file for this listing.";
        result.caption = "Dump Failed";
        return result;
    }
    std::string path = result.fileName;
    // Both "out" and "out/" give "out/rawlist.txt"; an empty folder leaves the bare name, relative
    // to the working directory.
    if (!folder.empty()) path = folder + (folder.back() == '/' ? "" : "/") + result.fileName;

    FileWriterOptions options;
    options.image = session.image.get();
    FileWriter writer;
    FileWriteResult written = writer.Open(path, options);
    if (written.ok) {
        // Commit is reached only after a complete dump, so a failure halfway never passes for a
        // finished file.
        if (const Result dumped = WriteDump(session, writer.Stream()); !dumped.ok) {
            writer.Discard();
            written.ok = false;
            written.reason = dumped.message;
        } else {
            written = writer.Commit();
        }
    }
    if (!written.ok) {
        result.message = "The text could not be dumped to " + path + ".\n" +
                         (written.reason.empty() ? written.message : written.reason);
        result.caption = "Dump Failed";
        return result;
    }
    result.ok = true;
    result.message = "Text has been dumped to " + result.fileName + "!\nHave a nice day!";
    result.caption = "Text dumped";
    return result;
}

}  // namespace qm
