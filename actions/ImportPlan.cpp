/*
 * Decides, without writing to the image, what becomes of each script entry, and reports it.
 * PlanImport matches entries to the image's strings by id, runs the refusal checks, encodes the
 * text and sorts it into in-place, relocation or refused; WrittenRanges catches in-place writes
 * that collide. RefuseOversized closes entries still waiting for relocation, and ImportReason,
 * CountImport and FormatImportReport turn outcomes into text and totals. plan.entries runs
 * parallel to the file, so one index serves both.
 */
#include "actions/ImportPlan.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <unordered_map>

#include "text/Encoder.h"

namespace qm {

namespace {

// An entry takes part only with a non-empty translation that is not fuzzy and differs from its
// original; with originalForeign set, that comparison is skipped.
bool Counts(const ScriptEntry& entry) {
    return !entry.fuzzy && !entry.translation.empty() &&
           (entry.originalForeign || entry.translation != entry.original);
}

// Clears the bytes too, so a refused entry carries nothing to write. A reason built from their
// size has to be ready before the call.
void Refuse(PlannedEntry& planned, std::string reason) {
    planned.outcome = ImportOutcome::Refused;
    planned.reason = std::move(reason);
    planned.bytes.clear();
}

// Accepted in-place writes by offset, so two entries that would write over
// the same bytes are caught: the first one in the file keeps them.
class WrittenRanges {
public:
    // -1 when [offset, offset + count) is free (and now taken); else the
    // plan index of the write it meets. sameBytes tells whether that write
    // is exactly this one.
    long Take(int32_t offset, const std::vector<uint8_t>& bytes, size_t index,
              const ImportPlan& plan, bool* sameBytes) {
        *sameBytes = false;
        if (bytes.empty()) return -1;
        const int64_t end = static_cast<int64_t>(offset) + static_cast<int64_t>(bytes.size());
        // Recorded ranges never overlap, so only the nearest one on each side needs a look. With
        // [100, 110) taken, a write at 105 finds no next range, but the previous one ends past 105
        // and is met; a write at 110 is free.
        auto next = ranges_.lower_bound(offset);
        if (next != ranges_.end() && next->first < end)
            return Meet(next->second, offset, bytes, plan, sameBytes);
        if (next != ranges_.begin()) {
            const auto previous = std::prev(next);
            const PlannedEntry& p = plan.entries[previous->second];
            if (previous->first + static_cast<int64_t>(p.bytes.size()) > offset)
                return Meet(previous->second, offset, bytes, plan, sameBytes);
        }
        // Only the index is kept and the length comes from plan.entries, so an entry's bytes must
        // stay as they are once recorded.
        ranges_.emplace(offset, index);
        return -1;
    }

private:
    static long Meet(size_t other, int32_t offset, const std::vector<uint8_t>& bytes,
                     const ImportPlan& plan, bool* sameBytes) {
        const PlannedEntry& p = plan.entries[other];
        *sameBytes = p.offset == offset && p.bytes == bytes;
        return static_cast<long>(other);
    }
    std::map<int32_t, size_t> ranges_;
};

}  // namespace

std::string CharacterRefusal(uint32_t codePoint, int32_t column) {
    std::string shown;
    // Control characters would be invisible or break the one-line report, so they appear as a
    // code: a tab at column 5 gives "refused: character U+0009 at column 5".
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) {
        char text[16];
        std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
        shown = text;
    } else {
        shown = "'";
        AppendCodePointUtf8(codePoint, shown);
        shown += "'";
    }
    return "refused: character " + shown + " at column " + std::to_string(column);
}

ImportPlan PlanImport(const Script& file, const Script& image, int64_t imageSize,
                      const ImportOptions& options) {
    std::unordered_map<std::string_view, size_t> byId;
    byId.reserve(image.size());
    // The keys are views of the ids, not copies, so the ids must stay unchanged while the map is
    // in use. emplace keeps the first of two equal ids.
    for (size_t i = 0; i < image.size(); ++i) byId.emplace(image[i].id, i);

    ImportPlan plan;
    plan.entries.resize(file.size());
    WrittenRanges written;
    for (size_t i = 0; i < file.size(); ++i) {
        if (options.keepGoing && !options.keepGoing(i)) {
            plan.stopped = true;
            break;
        }
        const ScriptEntry& entry = file[i];
        PlannedEntry& planned = plan.entries[i];
        if (!Counts(entry)) continue;
        const auto found = byId.find(entry.id);
        if (found == byId.end()) {
            planned.outcome = ImportOutcome::NotFound;
            continue;
        }
        const ScriptEntry& now = image[found->second];
        planned.row = now.row;
        planned.offset = SnesToFileOffset(now.pointer);
        planned.oldSize = now.size;
        // A file imported a second time finds its translations there already.
        if (entry.translation == now.original) continue;
        if (planned.offset < 0 || planned.offset >= imageSize) {
            Refuse(planned, "refused: the string lies past the end of the image");
            continue;
        }
        // Apply Changes refuses a cut text too: written back, it would cut the string short.
        if (now.cut) {
            Refuse(planned, "refused: text cut");
            continue;
        }
        // force lifts only this refusal; the checks before and after it still apply.
        if ((entry.originalForeign || entry.original != now.original) && !options.force) {
            planned.outcome = ImportOutcome::ChangedSinceExport;
            continue;
        }
        if (entry.foreignColumn != 0) {
            Refuse(planned, CharacterRefusal(entry.foreignCodePoint, entry.foreignColumn));
            continue;
        }
        if (MeasureEditText(entry.translation.c_str()) == -1) {
            Refuse(planned, "refused: bracket error");
            continue;
        }
        if (options.findUnshown) {
            const int at = options.findUnshown(entry.translation);
            if (at >= 0 && static_cast<size_t>(at) < entry.translation.size()) {
                // The index counts from 0 and the column from 1. The unsigned char cast keeps a
                // byte above 0x7F from turning into a huge code point.
                Refuse(planned,
                       CharacterRefusal(static_cast<unsigned char>(entry.translation[at]), at + 1));
                continue;
            }
        }
        if (options.encode) {
            options.encode(entry.translation, planned.bytes);
        } else {
            int32_t count = 0;
            EncodeText(entry.translation.c_str(), planned.bytes, count);
        }
        // The bytes are kept here, because ImportReason works out the excess from them: 50 bytes
        // against an old size of 45 are too large by 5.
        if (static_cast<int64_t>(planned.bytes.size()) > planned.oldSize) {
            planned.outcome = ImportOutcome::NeedsRelocation;
            continue;
        }
        // Fitting the old size is not enough: 12 bytes at offset 990 of a 1000-byte image would
        // end at 1002 and are refused.
        if (planned.offset + static_cast<int64_t>(planned.bytes.size()) > imageSize) {
            Refuse(planned, "refused: the string lies past the end of the image");
            continue;
        }
        planned.outcome = ImportOutcome::InPlace;
        bool sameBytes = false;
        // The first entry in file order keeps the range. An identical write stays InPlace, marked
        // sameWrite, so it counts as imported but is written once; a differing one is refused.
        const long other = written.Take(planned.offset, planned.bytes, i, plan, &sameBytes);
        if (other >= 0 && sameBytes) {
            planned.sameWrite = true;
        } else if (other >= 0) {
            Refuse(planned, "refused: shares bytes with " + file[static_cast<size_t>(other)].id);
        }
    }
    return plan;
}

void RefuseOversized(ImportPlan& plan) {
    // ImportReason runs before Refuse changes the outcome and clears the bytes it needs.
    for (PlannedEntry& planned : plan.entries)
        if (planned.outcome == ImportOutcome::NeedsRelocation)
            Refuse(planned, ImportReason(planned));
}

ImportTotals CountImport(const ImportPlan& plan, bool rolledBack) {
    ImportTotals totals;
    for (const PlannedEntry& planned : plan.entries) {
        switch (planned.outcome) {
            case ImportOutcome::Unchanged:
                ++totals.unchanged;
                break;
            case ImportOutcome::InPlace:
                // After a rollback the entry counts as refused, though its own outcome still says
                // InPlace.
                ++(rolledBack ? totals.refused : totals.imported);
                break;
            case ImportOutcome::Relocated:
                if (rolledBack) {
                    ++totals.refused;
                } else {
                    ++totals.imported;
                    ++totals.relocated;
                }
                break;
            // NeedsRelocation, NotFound and ChangedSinceExport land here along with Refused, so
            // each entry adds to exactly one of unchanged, imported and refused; relocated is a
            // part of imported.
            default:
                ++totals.refused;
        }
    }
    return totals;
}

std::string ImportReason(const PlannedEntry& planned) {
    switch (planned.outcome) {
        case ImportOutcome::Unchanged:
        case ImportOutcome::InPlace:
            // An empty reason keeps the entry out of the report's lines, so it shows only in the
            // totals.
            return {};
        case ImportOutcome::NeedsRelocation:
            return "refused: too large by " +
                   std::to_string(static_cast<int64_t>(planned.bytes.size()) - planned.oldSize) +
                   " bytes";
        case ImportOutcome::Relocated: {
            char text[32];
            std::snprintf(text, sizeof text, "relocated to $%06X",
                          static_cast<unsigned>(planned.relocatedTo));
            return text;
        }
        case ImportOutcome::NotFound:
            return "not found";
        case ImportOutcome::ChangedSinceExport:
            return "changed since export";
        case ImportOutcome::Refused:
            return planned.reason;
    }
    return {};
}

std::string FormatImportReport(const Script& file, const ImportPlan& plan, bool rolledBack) {
    std::string report;
    for (size_t i = 0; i < plan.entries.size() && i < file.size(); ++i) {
        const std::string reason = ImportReason(plan.entries[i]);
        if (reason.empty()) continue;
        report += file[i].id;
        report += '\t';
        report += reason;
        report += '\n';
    }
    const ImportTotals t = CountImport(plan, rolledBack);
    report += "imported " + std::to_string(t.imported) + ", relocated " +
              std::to_string(t.relocated) + ", refused " + std::to_string(t.refused) +
              ", unchanged " + std::to_string(t.unchanged) + "\n";
    return report;
}

}  // namespace qm
