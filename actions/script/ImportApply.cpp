#include "actions/script/ImportApply.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "actions/fit/FreeSpace.h"
#include "actions/fit/Relocate.h"
#include "actions/history/Journal.h"
#include "actions/history/WriteHistory.h"
#include "index/EntryTable.h"
#include "text/CharTable.h"
#include "text/Encoder.h"
#include "text/Showable.h"

namespace qm {

namespace {

std::string WithoutFinalStop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// planned still waits for relocation, so its reason says how much too large it is.
void RefuseRelocation(ImportPlan& plan, PlannedEntry& planned, const std::string& why) {
    planned.reason = plan.AddNote(ImportReason(plan, planned) + "; " +
                                  WithoutFinalStop(why.substr(0, why.find('\n'))));
    planned.outcome = ImportOutcome::Refused;
}

}  // namespace

Result WriteInPlaceEntries(WriteTransaction& transaction, const ScriptTexts& file,
                           const ImportPlan& plan) {
    std::vector<size_t> order;
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        const PlannedEntry& p = plan.entries[i];
        if (p.outcome == ImportOutcome::InPlace && !p.sameWrite) order.push_back(i);
    }
    // File order: the image's blocks are then read and written front to back.
    const auto byOffset = [&](size_t a, size_t b) {
        return plan.entries[a].offset < plan.entries[b].offset;
    };
    if (!std::is_sorted(order.begin(), order.end(), byOffset))
        std::sort(order.begin(), order.end(), byOffset);
    // Neighbouring strings go as one run: one journal record and one write
    // for each, a system call or two per run instead of per string, the
    // same bytes at the same offsets.
    struct Run {
        size_t first, last;  // into order
        ByteRange range;
    };
    std::vector<Run> runs;
    for (size_t first = 0; first < order.size();) {
        const PlannedEntry& head = plan.entries[order[first]];
        size_t last = first + 1;
        int64_t end = head.offset + static_cast<int64_t>(head.bytesSize);
        while (last < order.size() && plan.entries[order[last]].offset == end) {
            end += static_cast<int64_t>(plan.entries[order[last]].bytesSize);
            ++last;
        }
        runs.push_back({first, last, {head.offset, static_cast<size_t>(end - head.offset)}});
        first = last;
    }
    // Every string's bytes go to the journal at once, before the first write.
    std::vector<ByteRange> ranges;
    ranges.reserve(runs.size());
    for (const Run& r : runs) ranges.push_back(r.range);
    if (const Result covered = transaction.Cover(ranges); !covered.ok)
        return Result::Failed(covered.message);
    std::vector<uint8_t> bytes;
    for (const Run& r : runs) {
        if (r.last - r.first > 1) {
            bytes.clear();
            bytes.reserve(r.range.count);
            for (size_t k = r.first; k < r.last; ++k) {
                const PlannedEntry& own = plan.entries[order[k]];
                bytes.insert(bytes.end(), plan.Bytes(own), plan.Bytes(own) + own.bytesSize);
            }
            // A failed run left nothing: its strings are tried one by one
            // then, so that the error names the one that fails.
            if (transaction.Write(r.range.offset, bytes).ok) continue;
        }
        for (size_t k = r.first; k < r.last; ++k) {
            const size_t i = order[k];
            if (const Result written =
                    transaction.Write(plan.entries[i].offset, plan.BytesOf(plan.entries[i]));
                !written.ok) {
                return Result::Failed(
                    "The write of " +
                    (i < file.size() ? std::string(file.Id(i)) : std::string("an entry")) +
                    " failed: " + written.message);
            }
        }
    }
    return Result::Done();
}

ImportApplyResult ApplyImport(RomImage& image, const ScriptTexts& file, const ImportPlan& plan) {
    ImportApplyResult result;
    WriteTransaction transaction(image);
    const Result written = WriteInPlaceEntries(transaction, file, plan);
    const std::string& error = written.message;
    if (written.ok) {
        result.ok = true;
        // Strings, not writes: neighbours share one.
        for (const PlannedEntry& p : plan.entries)
            if (p.outcome == ImportOutcome::InPlace && !p.sameWrite && p.bytesSize != 0)
                ++result.written;
        return result;
    }
    const Result rolledBack = transaction.RollBack();
    result.restored = rolledBack.ok;
    result.message = result.restored
                         ? error +
                               "\nNothing was imported: every byte the import had changed "
                               "was put back."
                         : error + "\nPutting the image back failed too: " + rolledBack.message +
                               "\nThe image may hold part of the import.";
    return result;
}

int FirstUnshownCharacter(std::string_view text) {
    // A prefix holds such a character exactly when it reaches that one, so
    // a bisection finds where it starts.
    if (!FindUnshowableChar(text).found) return -1;
    size_t low = 1, high = text.size();  // the shortest prefix that holds it is in [low, high]
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (FindUnshowableChar(text.substr(0, middle)).found)
            high = middle;
        else
            low = middle + 1;
    }
    return static_cast<int>(low - 1);
}

FindUnshownCharacter FirstUnwritableCharacter(const CharTable& table) {
    return [&table](std::string_view text) {
        // The first one's line and column, back to an index into the text.
        const UnwritableChars found = FindUnwritableChars(text, table, 1);
        if (found.found.empty()) return -1;
        int line = 1, column = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if ((c & 0xC0) == 0x80) continue;
            ++column;
            if (line == found.found[0].line && column == found.found[0].column)
                return static_cast<int>(i);
            if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
                ++line;
                column = 0;
            }
        }
        return static_cast<int>(text.size()) - 1;
    };
}

EncodeForImport TableEncoding(const CharTable& table) {
    return [&table](const std::string& text, std::vector<uint8_t>& bytes) {
        int32_t count = 0;
        EncodeText(text.c_str(), bytes, count, &table);
    };
}

void SetImportEncoding(ImportOptions& options, const CharTable* table,
                       const CompressionDictionary* compression) {
    options.utf8 = table != nullptr;
    options.table = table;
    options.findUnshown = table ? FirstUnwritableCharacter(*table) : FirstUnshownCharacter;
    if (compression)
        options.encode = CompressedEncoding(*compression);
    else if (table)
        options.encode = TableEncoding(*table);
}

EncodeForImport CompressedEncoding(const CompressionDictionary& dictionary) {
    return [&dictionary](const std::string& text, std::vector<uint8_t>& bytes) {
        int32_t count = 0;
        bytes.clear();
        EncodeCompressedText(dictionary, text.c_str(), bytes, count);
    };
}

namespace {

// The in-place entries in one transaction, then relocate, which makes the
// relocations through the same capture and says false when one failed or
// was stopped; then rolling back, or the outcome of the plan's entries.
ImportWriteOutcome WriteWith(RomImage& image, const ScriptTexts& file, ImportPlan& plan,
                             const std::function<bool(ImportWriteOutcome&)>& relocate) {
    ImportWriteOutcome outcome;
    // One journal for the whole import: the relocations' writes join it.
    JournaledWrite journal(image);
    // One capture watches every write the import makes, the relocations'
    // own included; when one fails, it puts back every byte changed.
    WriteCapture changed(image);
    ScopedWriteObserver watch(image, &changed);
    WriteTransaction transaction(image, changed);
    const Result written = WriteInPlaceEntries(transaction, file, plan);
    if (!written.ok) outcome.failure = written.message;
    const bool failed = !written.ok || !relocate(outcome);
    if (failed) {
        outcome.rolledBack = true;
        const Result rolledBack = changed.RollBack();
        const bool restored = rolledBack.ok;
        if (outcome.stopped) outcome.failure = "The import was stopped.";
        outcome.failure += restored ? "\nEvery byte was put back. Nothing was imported."
                                    : "\nNot every byte could be put back: " + rolledBack.message +
                                          "\nNothing was imported; the image may be damaged.";
        outcome.wrote = !restored;
        if (!restored) journal.KeepJournal();
    } else {
        outcome.wrote = transaction.writes() > 0 || !outcome.relocations.empty();
    }
    RefuseOversized(plan);
    SettleSameWrites(plan);
    return outcome;
}

}  // namespace

namespace {

// The expanded area and the pointer table, as far as the file holds them.
std::vector<ByteRange> RelocationPlaces(const RomImage& image) {
    const int64_t size = image.Size();
    std::vector<ByteRange> places;
    for (const auto& [first, end] :
         {std::pair<int64_t, int64_t>{TptRecord::kFirst, TptRecord::kEnd},
          {kFreeAreaFirst, kFreeAreaEnd}}) {
        const int64_t last = std::min(end, size);
        if (last > first) places.push_back({first, static_cast<size_t>(last - first)});
    }
    return places;
}

// Taken into the journal at once, before the first move: otherwise each
// move's text and records would cost a journal write flushed to disk.
bool CoverRelocationPlaces(RomImage& image, ImportWriteOutcome& outcome) {
    JournaledWrite cover(image);  // joins the import's journal
    const Result covered = cover.Cover(RelocationPlaces(image));
    if (!covered.ok) outcome.failure = covered.message;
    return covered.ok;
}

}  // namespace

namespace {

// WriteImportPlan, pointerOf giving the string's SNES address of a planned row.
ImportWriteOutcome WritePlan(RomImage& image, const ScriptTexts& file,
                             const std::function<SnesAddress(size_t row)>& pointerOf,
                             ImportPlan& plan, const CompressionDictionary* compression,
                             const KeepGoing& keepGoing, const CharTable* table) {
    return WriteWith(image, file, plan, [&](ImportWriteOutcome& outcome) {
        // Found once, after the in-place writes, and kept up to date as
        // each relocation writes.
        std::optional<RelocationScan> scan;
        size_t moves = 0;
        for (size_t i = 0; i < plan.entries.size(); ++i) {
            PlannedEntry& planned = plan.entries[i];
            // The entry it shares its string with moves it, and its records too.
            if (planned.outcome != ImportOutcome::NeedsRelocation || planned.sameWrite) continue;
            if (keepGoing && !keepGoing(moves)) {
                outcome.stopped = true;
                return false;
            }
            ++moves;
            if (!scan) {
                scan.emplace(image);
                if (!CoverRelocationPlaces(image, outcome)) return false;
            }
            RelocationPlan move =
                PlanRelocation(image, *scan, pointerOf(static_cast<size_t>(planned.row)),
                               std::string(file.Translation(i)).c_str(), compression, table);
            if (!move.ok) {
                RefuseRelocation(plan, planned, move.message);
                continue;
            }
            const RelocationResult moved = Relocate(image, move);
            if (!moved.ok) {
                outcome.failure = std::string(file.Id(i)) + ": " + moved.message;
                return false;
            }
            scan->Relocated(image, move);
            planned.outcome = ImportOutcome::Relocated;
            planned.relocatedTo = move.destination.value();
            outcome.relocations.push_back({i, std::move(move)});
        }
        return true;
    });
}

}  // namespace

ImportWriteOutcome WriteImportPlan(RomImage& image, const ScriptTexts& file, const Script& now,
                                   ImportPlan& plan, const CompressionDictionary* compression,
                                   const KeepGoing& keepGoing, const CharTable* table) {
    return WritePlan(
        image, file, [&now](size_t row) { return SnesAddress(now[row].pointer); }, plan,
        compression, keepGoing, table);
}

ImportWriteOutcome WriteImportPlan(RomImage& image, const ScriptTexts& file,
                                   const std::vector<TextEntry>& listing, ImportPlan& plan,
                                   const CompressionDictionary* compression,
                                   const KeepGoing& keepGoing, const CharTable* table) {
    return WritePlan(
        image, file, [&listing](size_t row) { return listing[row].pointer; }, plan, compression,
        keepGoing, table);
}

ImportWriteOutcome WritePreviewedImport(RomImage& image, const ScriptTexts& file,
                                        ImportPlan& previewed,
                                        const std::vector<ImportRelocation>& relocations,
                                        const KeepGoing& keepGoing) {
    return WriteWith(image, file, previewed, [&](ImportWriteOutcome& outcome) {
        if (!relocations.empty() && !CoverRelocationPlaces(image, outcome)) return false;
        for (size_t k = 0; k < relocations.size(); ++k) {
            if (keepGoing && !keepGoing(k)) {
                outcome.stopped = true;
                return false;
            }
            const ImportRelocation& made = relocations[k];
            const RelocationResult moved = Relocate(image, made.move);
            if (!moved.ok) {
                const std::string id = made.entry < file.size() ? std::string(file.Id(made.entry))
                                                                : std::string("an entry");
                outcome.failure = id + ": " + moved.message;
                return false;
            }
            outcome.relocations.push_back(made);
        }
        return true;
    });
}

namespace {

// PreviewImportPlan, write writing the plan on the copy.
ImportPreviewResult PreviewOnCopy(const RomImage& image,
                                  const std::function<ImportWriteOutcome(RomImage& copy)>& write) {
    namespace fs = std::filesystem;
    ImportPreviewResult result;
    std::string copy = (fs::temp_directory_path() / "quillmark-preview-XXXXXX").string();
    const int fd = mkstemp(copy.data());
    if (fd < 0) {
        result.message =
            "Cannot make a copy to preview the import on: " + std::string(std::strerror(errno));
        return result;
    }
    close(fd);
    std::error_code ec;
    fs::copy_file(image.Path(), copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(copy, ec);
        result.message = "Cannot make a copy to preview the import on: " + ec.message();
        return result;
    }
    OpenRomResult opened = OpenRom(copy, RomImage::Access::ReadWrite);
    if (!opened.ok) {
        fs::remove(copy, ec);
        result.message = "Cannot open the copy to preview the import on: " + opened.message;
        return result;
    }
    result.outcome = write(*opened.image);
    opened.image.reset();
    fs::remove(copy, ec);
    result.ok = true;
    return result;
}

}  // namespace

ImportPreviewResult PreviewImportPlan(const RomImage& image, const ScriptTexts& file,
                                      const Script& now, ImportPlan& plan,
                                      const CompressionDictionary* compression,
                                      const KeepGoing& keepGoing, const CharTable* table) {
    return PreviewOnCopy(image, [&](RomImage& copy) {
        return WriteImportPlan(copy, file, now, plan, compression, keepGoing, table);
    });
}

ImportPreviewResult PreviewImportPlan(const RomImage& image, const ScriptTexts& file,
                                      const std::vector<TextEntry>& listing, ImportPlan& plan,
                                      const CompressionDictionary* compression,
                                      const KeepGoing& keepGoing, const CharTable* table) {
    return PreviewOnCopy(image, [&](RomImage& copy) {
        return WriteImportPlan(copy, file, listing, plan, compression, keepGoing, table);
    });
}

}  // namespace qm
