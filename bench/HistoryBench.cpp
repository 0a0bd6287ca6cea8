// The safety net: Undo Write and Redo Write of one large write (every string
// of the pointer table listing changed, as an import of the whole script
// leaves it), and the backup made before the first write.
//
// The floor of an undo and redo is the same bytes written back and forth
// through the image without the history's check of what the file holds; of
// the backup, a plain read of the image and a write of its copy, flushed to
// the disk as the backup is before it replaces an older one.

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "BenchContext.h"
#include "actions/history/Backup.h"
#include "actions/history/WriteHistory.h"
#include "actions/listing/Listing.h"

namespace qm::bench {
namespace {

// Every listed string's first byte raised by one, watched by a capture: the
// step a whole-script import records.
WriteStep ChangeEveryString(Session& session) {
    RomImage& image = *session.image;
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    WriteCapture capture(image);
    ScopedWriteObserver watch(image, &capture);
    std::string error;
    for (const TextEntry& entry : session.EntryTable.entries) {
        const int64_t at = SnesToFileOffset(entry.pointer);
        uint8_t byte = 0;
        if (!ReadImageBytes(image, at, 1, &byte)) continue;
        byte = static_cast<uint8_t>(byte + 1);
        if (const Result written = image.Write(at, &byte, 1); !written.ok) {
            std::fprintf(stderr, "bench: %s\n", written.message.c_str());
            std::exit(2);
        }
    }
    return capture.Finish("Import Script");
}

size_t BytesOf(const WriteStep& step) {
    size_t bytes = 0;
    for (const ChangedBytes& run : step.changes) bytes += run.before.size();
    return bytes;
}

void UndoRedo(benchmark::State& state, const std::string& source, const std::string& copy) {
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    Session session(OpenImage(copy));
    WriteHistory history;
    history.Record(ChangeEveryString(session));
    const size_t bytes = history.NextUndo() ? BytesOf(*history.NextUndo()) : 0;
    for (auto _ : state) {
        const HistoryResult undone = history.Undo(*session.image);
        const HistoryResult redone = history.Redo(*session.image);
        if (!undone.ok || !redone.ok) state.SkipWithError("the history refused");
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void UndoRedoFloor(benchmark::State& state, const std::string& source, const std::string& copy) {
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    Session session(OpenImage(copy));
    const WriteStep step = ChangeEveryString(session);
    RomImage& image = *session.image;
    std::string error;
    for (auto _ : state) {
        for (bool back : {true, false})
            for (const ChangedBytes& run : step.changes) {
                const std::vector<uint8_t>& bytes = back ? run.before : run.after;
                if (const Result written = image.Write(run.offset, bytes.data(), bytes.size());
                    !written.ok)
                    state.SkipWithError(written.message.c_str());
            }
    }
}

void Backup(benchmark::State& state, const std::string& source, const std::string& copy) {
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    auto image = OpenImage(copy);  // the window's backup, from the open image
    for (auto _ : state) {
        const BackupResult made = BackUpImage(*image);
        if (!made.ok) state.SkipWithError(made.message.c_str());
    }
}

void BackupFloor(benchmark::State& state, const std::string& source, const std::string& copy) {
    std::vector<char> bytes(std::filesystem::file_size(source));
    const std::string out = copy + ".floor";
    for (auto _ : state) {
        std::FILE* in = std::fopen(source.c_str(), "rb");
        std::FILE* to = std::fopen(out.c_str(), "wb");
        if (!in || !to || std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size() ||
            std::fwrite(bytes.data(), 1, bytes.size(), to) != bytes.size() ||
            std::fflush(to) != 0 || fsync(fileno(to)) != 0)
            state.SkipWithError("the plain copy failed");
        if (in) std::fclose(in);
        if (to) std::fclose(to);
    }
}

}  // namespace

void RegisterHistoryBenchmarks(const BenchContext& context) {
    const std::string realistic = context.images.Get("realistic").path;
    const std::string expanded = context.images.Get("expanded").path;
    const std::filesystem::path& folder = context.images.Folder();
    const std::string undoCopy = (folder / "undo-copy.smc").string();
    const std::string backupCopy = (folder / "backup-copy.smc").string();

    const std::string undo = "UndoRedo/realistic/pointer";
    Add(context, undo, [=](benchmark::State& s) { UndoRedo(s, realistic, undoCopy); });
    Add(context, undo + "/floor",
        [=](benchmark::State& s) { UndoRedoFloor(s, realistic, undoCopy); });
    context.reporter.AddTarget({undo, undo + "/floor", 3, "its floor"});

    const std::string backup = "Backup/expanded";
    Add(context, backup, [=](benchmark::State& s) { Backup(s, expanded, backupCopy); });
    Add(context, backup + "/floor",
        [=](benchmark::State& s) { BackupFloor(s, expanded, backupCopy); });
    context.reporter.AddTarget({backup, backup + "/floor", 2, "its floor"});
}

}  // namespace qm::bench
