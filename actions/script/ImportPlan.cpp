#include "actions/script/ImportPlan.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "actions/Format.h"
#include "actions/edit/Apply.h"
#include "actions/edit/PreWriteCheck.h"
#include "text/Encoder.h"

namespace qm {

namespace {

bool Counts(const ScriptEntry& entry) {
    return !entry.translation.empty() &&
           (entry.originalForeign || entry.translation != entry.original);
}

void Refuse(PlannedEntry& planned, std::string reason) {
    planned.outcome = ImportOutcome::Refused;
    planned.reason = std::move(reason);
    planned.bytes.clear();
}

bool Writes(const PlannedEntry& planned) {
    return planned.outcome == ImportOutcome::InPlace ||
           planned.outcome == ImportOutcome::NeedsRelocation;
}

// Entries whose strings share bytes are one string with one text. A group
// of them that agree (one offset, one translation) is written once, by the
// first in the file; one that disagrees is refused whole, since whichever
// text went there every other entry of the group would show it too, or a
// relocated copy of one would take the others' records along.
void SettleSharedStrings(const Script& file, std::vector<size_t> order, ImportPlan& plan) {
    const auto byOffset = [&](size_t a, size_t b) {
        const int32_t x = plan.entries[a].offset, y = plan.entries[b].offset;
        return x != y ? x < y : a < b;
    };
    // A file in the image's order is in offset order already.
    if (!std::is_sorted(order.begin(), order.end(), byOffset))
        std::sort(order.begin(), order.end(), byOffset);
    const auto endOf = [&](size_t i) {
        const PlannedEntry& p = plan.entries[i];
        return static_cast<int64_t>(p.offset) + std::max<int32_t>(p.oldSize, 1);
    };
    const auto alike = [&](size_t a, size_t b) {
        return plan.entries[a].offset == plan.entries[b].offset &&
               file[a].translation == file[b].translation;
    };
    for (size_t first = 0; first < order.size();) {
        size_t last = first + 1;
        int64_t end = endOf(order[first]);
        while (last < order.size() && plan.entries[order[last]].offset < end)
            end = std::max(end, endOf(order[last++]));
        const auto from = order.begin() + static_cast<long>(first);
        const auto to = order.begin() + static_cast<long>(last);
        first = last;
        if (to - from < 2 ||
            std::none_of(from, to, [&](size_t i) { return Writes(plan.entries[i]); }))
            continue;
        std::vector<size_t> group(from, to);
        std::sort(group.begin(), group.end());  // file order
        const bool agree =
            std::all_of(group.begin(), group.end(), [&](size_t i) { return alike(i, group[0]); });
        if (agree) {
            for (size_t k = 1; k < group.size(); ++k) {
                PlannedEntry& planned = plan.entries[group[k]];
                planned.sameWrite = Writes(planned);
                planned.sameAs = group[0];
            }
            continue;
        }
        for (const size_t i : group) {
            const size_t other =
                *std::find_if(group.begin(), group.end(), [&](size_t k) { return !alike(k, i); });
            const size_t a = std::min(i, other), b = std::max(i, other);
            Refuse(plan.entries[i], "refused: " + file[a].id + " and " + file[b].id +
                                        " share one string and have different translations");
        }
    }
}

// The first entry of the image's script with an id. A listing's ids come
// in a strictly rising order (shorter first, then by their bytes), so they
// are found by where they stand, or a bisection, without a table of a
// million ids; any other script gets the table.
class IdLookup {
public:
    explicit IdLookup(const Script& image) : image_(image) {
        for (size_t i = 1; i < image.size() && ordered_; ++i)
            ordered_ = Before(image[i - 1].id, image[i].id);
        if (ordered_) return;
        byId_.reserve(image.size());
        for (size_t i = 0; i < image.size(); ++i) byId_.emplace(image[i].id, i);
    }

    // The entry's index, or the script's size when none has the id.
    size_t Find(std::string_view id) {
        if (!ordered_) {
            const auto found = byId_.find(id);
            return found == byId_.end() ? image_.size() : found->second;
        }
        // A file in the image's order names the entry after the last one found.
        if (next_ < image_.size() && image_[next_].id == id) return next_++;
        const auto at = std::lower_bound(
            image_.begin(), image_.end(), id,
            [](const ScriptEntry& e, std::string_view wanted) { return Before(e.id, wanted); });
        if (at == image_.end() || at->id != id) return image_.size();
        next_ = static_cast<size_t>(at - image_.begin()) + 1;
        return next_ - 1;
    }

private:
    static bool Before(std::string_view a, std::string_view b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }

    const Script& image_;
    bool ordered_ = true;
    size_t next_ = 0;
    std::unordered_map<std::string_view, size_t> byId_;
};

}  // namespace

std::string CharacterRefusal(uint32_t codePoint, int32_t column) {
    std::string shown;
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) {
        shown = Format("U+%04X", static_cast<unsigned>(codePoint));
    } else {
        shown = "'";
        AppendCodePointUtf8(codePoint, shown);
        shown += "'";
    }
    return "refused: character " + shown + " at column " + std::to_string(column);
}

namespace {

// The character that starts at byte at of a UTF-8 text, its column counted
// in characters.
std::string Utf8CharacterRefusal(const std::string& text, int at) {
    int32_t column = 0;
    for (int i = 0; i <= at; ++i) column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    std::string one;
    ForeignCharacter none;
    size_t end = static_cast<size_t>(at) + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    uint32_t code = static_cast<unsigned char>(text[static_cast<size_t>(at)]);
    if (Utf8ToEightBit(std::string_view(text).substr(static_cast<size_t>(at), end - at), &one,
                       &none) &&
        none.column == 0 && one.size() == 1)
        code = static_cast<unsigned char>(one[0]);
    else if (none.column != 0)
        code = none.codePoint;
    return CharacterRefusal(code, column);
}

}  // namespace

ImportPlan PlanImport(const Script& file, const Script& image, int64_t imageSize,
                      const ImportOptions& options) {
    IdLookup byId(image);

    ImportPlan plan;
    plan.entries.resize(file.size());
    std::vector<size_t> claims;  // entries that write their string, or find it written
    for (size_t i = 0; i < file.size(); ++i) {
        if (options.keepGoing && !options.keepGoing(i)) {
            plan.stopped = true;
            break;
        }
        const ScriptEntry& entry = file[i];
        PlannedEntry& planned = plan.entries[i];
        // Neither is written, but the preview shows their rows.
        if (entry.fuzzy || entry.plural) {
            if (const size_t found = byId.Find(entry.id); found != image.size())
                planned.row = image[found].row;
            if (entry.fuzzy)
                planned.outcome = ImportOutcome::Fuzzy;
            else  // read as its first form, it would lose the others unseen
                Refuse(planned, "refused: the entry has plural forms; the script has none");
            continue;
        }
        if (!Counts(entry)) continue;
        const size_t found = byId.Find(entry.id);
        if (found == image.size()) {
            planned.outcome = ImportOutcome::NotFound;
            continue;
        }
        const ScriptEntry& now = image[found];
        planned.row = now.row;
        planned.offset = SnesToFileOffset(now.pointer);
        planned.oldSize = now.size;
        // A file imported a second time finds its translations there already.
        if (entry.translation == now.original) {
            claims.push_back(i);
            continue;
        }
        if (planned.offset < 0 || planned.offset >= imageSize) {
            Refuse(planned, "refused: the string lies past the end of the image");
            continue;
        }
        // Apply Changes refuses a cut text too: written back, it would cut the string short.
        if (now.cut) {
            Refuse(planned, "refused: text cut");
            continue;
        }
        if ((entry.originalForeign || entry.original != now.original) && !options.force) {
            planned.outcome = ImportOutcome::ChangedSinceExport;
            continue;
        }
        // What the edit box could never hold is no translation of one string:
        // moved to free space, it would take the room of many.
        if (entry.translation.size() > kEditBoxMaxChars) {
            Refuse(planned,
                   "refused: longer than " + std::to_string(kEditBoxMaxChars) + " characters");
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
                Refuse(planned,
                       options.utf8
                           ? Utf8CharacterRefusal(entry.translation, at)
                           : CharacterRefusal(static_cast<unsigned char>(entry.translation[at]),
                                              at + 1));
                continue;
            }
        }
        const PreWriteCheck check =
            CheckBeforeWriting(now.original, entry.translation, options.table);
        if (options.checks && !check.Passed()) {
            Refuse(planned, PreWriteRefusal(check.finding));
            continue;
        }
        planned.warning = CodeChangeWarning(check.codes);
        if (options.encode) {
            options.encode(entry.translation, planned.bytes);
        } else {
            int32_t count = 0;
            EncodeText(entry.translation.c_str(), planned.bytes, count);
        }
        if (static_cast<int64_t>(planned.bytes.size()) > planned.oldSize) {
            planned.outcome = ImportOutcome::NeedsRelocation;
            claims.push_back(i);
            continue;
        }
        if (planned.offset + static_cast<int64_t>(planned.bytes.size()) > imageSize) {
            Refuse(planned, "refused: the string lies past the end of the image");
            continue;
        }
        planned.outcome = ImportOutcome::InPlace;
        claims.push_back(i);
    }
    SettleSharedStrings(file, std::move(claims), plan);
    return plan;
}

void RefuseOversized(ImportPlan& plan) {
    for (PlannedEntry& planned : plan.entries)
        if (planned.outcome == ImportOutcome::NeedsRelocation)
            Refuse(planned, ImportReason(planned));
}

void SettleSameWrites(ImportPlan& plan) {
    for (PlannedEntry& planned : plan.entries) {
        if (!planned.sameWrite || planned.sameAs >= plan.entries.size()) continue;
        const PlannedEntry& writer = plan.entries[planned.sameAs];
        planned.outcome = writer.outcome;
        planned.reason = writer.reason;
        planned.relocatedTo = writer.relocatedTo;
    }
}

ImportTotals CountImport(const ImportPlan& plan, bool rolledBack) {
    ImportTotals totals;
    for (const PlannedEntry& planned : plan.entries) {
        switch (planned.outcome) {
            case ImportOutcome::Unchanged:
                ++totals.unchanged;
                break;
            case ImportOutcome::Fuzzy:
                ++totals.fuzzy;
                break;
            case ImportOutcome::InPlace:
                ++(rolledBack ? totals.refused : totals.imported);
                if (!rolledBack && !planned.warning.empty()) ++totals.warned;
                break;
            case ImportOutcome::Relocated:
                if (rolledBack) {
                    ++totals.refused;
                } else {
                    ++totals.imported;
                    ++totals.relocated;
                    if (!planned.warning.empty()) ++totals.warned;
                }
                break;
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
        case ImportOutcome::Fuzzy:  // counted in the totals, not entry by entry
            return {};
        case ImportOutcome::NeedsRelocation:
            return "refused: too large by " +
                   std::to_string(static_cast<int64_t>(planned.bytes.size()) - planned.oldSize) +
                   " bytes";
        case ImportOutcome::Relocated:
            return Format("relocated to $%06X", static_cast<unsigned>(planned.relocatedTo));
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
        const PlannedEntry& planned = plan.entries[i];
        const std::string reason = ImportReason(planned);
        const bool written = !rolledBack && (planned.outcome == ImportOutcome::InPlace ||
                                             planned.outcome == ImportOutcome::Relocated);
        for (const std::string* line : {&reason, written ? &planned.warning : nullptr}) {
            if (!line || line->empty()) continue;
            report += file[i].id;
            report += '\t';
            report += *line;
            report += '\n';
        }
    }
    report += FormatImportTotals(CountImport(plan, rolledBack));
    report += '\n';
    return report;
}

std::string FormatImportTotals(const ImportTotals& t) {
    std::string line = "imported " + std::to_string(t.imported) + ", relocated " +
                       std::to_string(t.relocated) + ", warned " + std::to_string(t.warned) +
                       ", refused " + std::to_string(t.refused) + ", unchanged " +
                       std::to_string(t.unchanged);
    if (t.fuzzy > 0) line += "; fuzzy, not imported: " + std::to_string(t.fuzzy);
    return line;
}

}  // namespace qm
