#include "actions/script/ImportPlan.h"

#include <algorithm>
#include <string>
#include <type_traits>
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

void Refuse(ImportPlan& plan, PlannedEntry& planned, std::string reason) {
    planned.outcome = ImportOutcome::Refused;
    planned.reason = plan.AddNote(std::move(reason));
    planned.bytesSize = 0;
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
void SettleSharedStrings(const ScriptTexts& file, std::vector<size_t> order, ImportPlan& plan) {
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
               file.Translation(a) == file.Translation(b);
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
                planned.sameAs = static_cast<uint32_t>(group[0]);
            }
            continue;
        }
        for (const size_t i : group) {
            const size_t other =
                *std::find_if(group.begin(), group.end(), [&](size_t k) { return !alike(k, i); });
            const size_t a = std::min(i, other), b = std::max(i, other);
            Refuse(plan, plan.entries[i],
                   "refused: " + std::string(file.Id(a)) + " and " + std::string(file.Id(b)) +
                       " share one string and have different translations");
        }
    }
}

// The first entry of the image's script with an id (idAt(i): entry i's,
// a std::string or a reference to one). A listing's ids come in a strictly
// rising order (shorter first, then by their bytes), so they are found by
// where they stand, or a bisection, without a table of a million ids; any
// other script gets the table.
template <typename IdAt>
class IdLookup {
public:
    IdLookup(size_t count, IdAt idAt) : count_(count), idAt_(std::move(idAt)) {
        for (size_t i = 1; i < count && ordered_; ++i) ordered_ = Before(idAt_(i - 1), idAt_(i));
        if (ordered_) return;
        byId_.reserve(count);
        for (size_t i = 0; i < count; ++i) byId_.emplace(idAt_(i), i);
    }

    // The entry's index, or the count when none has the id.
    size_t Find(std::string_view id) {
        if (!ordered_) {
            const auto found = byId_.find(Key(id));
            return found == byId_.end() ? count_ : found->second;
        }
        // A file in the image's order names the entry after the last one found.
        if (next_ < count_ && idAt_(next_) == id) return next_++;
        size_t low = 0, high = count_;  // the first id not before id is in [low, high]
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (Before(idAt_(middle), id))
                low = middle + 1;
            else
                high = middle;
        }
        if (low == count_ || idAt_(low) != id) return count_;
        next_ = low + 1;
        return low;
    }

private:
    // Ids the script holds are looked up in place; made ones are kept.
    using Key = std::conditional_t<std::is_reference_v<std::invoke_result_t<IdAt, size_t>>,
                                   std::string_view, std::string>;

    static bool Before(std::string_view a, std::string_view b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }

    size_t count_;
    IdAt idAt_;
    bool ordered_ = true;
    size_t next_ = 0;
    std::unordered_map<Key, size_t> byId_;
};

template <typename IdAt>
IdLookup<IdAt> MakeIdLookup(size_t count, IdAt idAt) {
    return IdLookup<IdAt>(count, std::move(idAt));
}

}  // namespace

void ImportPlan::SetBytes(PlannedEntry& planned, const std::vector<uint8_t>& bytes) {
    planned.bytesAt = static_cast<uint32_t>(bytes_.size());
    planned.bytesSize = static_cast<uint32_t>(bytes.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

uint32_t ImportPlan::AddNote(std::string text) {
    if (text.empty()) return 0;
    const auto [at, added] =
        noteOf_.try_emplace(std::move(text), static_cast<uint32_t>(notes_.size()));
    if (added) notes_.push_back(at->first);
    return at->second;
}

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

namespace {

// The part of planning one entry that needs no image entry: its row, for
// the entries written in no case, from found (the image's row of its id,
// the script's size when none has it). False when that settled it; true
// when it counts and its id was found, to be planned against that entry.
template <typename Find>
bool PlanById(const ScriptEntry& entry, ImportPlan& plan, PlannedEntry& planned, size_t count,
              Find find, size_t* found) {
    // Neither is written, but the preview shows their rows.
    if (entry.fuzzy || entry.plural) {
        if (const size_t at = find(entry.id); at != count) planned.row = static_cast<int32_t>(at);
        if (entry.fuzzy)
            planned.outcome = ImportOutcome::Fuzzy;
        else  // read as its first form, it would lose the others unseen
            Refuse(plan, planned, "refused: the entry has plural forms; the script has none");
        return false;
    }
    if (!Counts(entry)) return false;
    *found = find(entry.id);
    if (*found == count) {
        planned.outcome = ImportOutcome::NotFound;
        return false;
    }
    return true;
}

// An entry that counts against the image's entry of its id; true when it
// writes its string, or finds it written.
bool PlanAgainst(const ScriptEntry& entry, const ScriptEntry& now, ImportPlan& plan,
                 PlannedEntry& planned, int64_t imageSize, const ImportOptions& options) {
    planned.row = now.row;
    planned.offset = SnesToFileOffset(now.pointer);
    planned.oldSize = now.size;
    // A file imported a second time finds its translations there already.
    if (entry.translation == now.original) return true;
    if (planned.offset < 0 || planned.offset >= imageSize) {
        Refuse(plan, planned, "refused: the string lies past the end of the image");
        return false;
    }
    // Apply Changes refuses a cut text too: written back, it would cut the string short.
    if (now.cut) {
        Refuse(plan, planned, "refused: text cut");
        return false;
    }
    if ((entry.originalForeign || entry.original != now.original) && !options.force) {
        planned.outcome = ImportOutcome::ChangedSinceExport;
        return false;
    }
    // What the edit box could never hold is no translation of one string:
    // moved to free space, it would take the room of many.
    if (entry.translation.size() > kEditBoxMaxChars) {
        Refuse(plan, planned,
               "refused: longer than " + std::to_string(kEditBoxMaxChars) + " characters");
        return false;
    }
    if (entry.foreignColumn != 0) {
        Refuse(plan, planned, CharacterRefusal(entry.foreignCodePoint, entry.foreignColumn));
        return false;
    }
    if (MeasureEditText(entry.translation.c_str()) == -1) {
        Refuse(plan, planned, "refused: bracket error");
        return false;
    }
    if (options.findUnshown) {
        const int at = options.findUnshown(entry.translation);
        if (at >= 0 && static_cast<size_t>(at) < entry.translation.size()) {
            Refuse(plan, planned,
                   options.utf8 ? Utf8CharacterRefusal(entry.translation, at)
                                : CharacterRefusal(
                                      static_cast<unsigned char>(entry.translation[at]), at + 1));
            return false;
        }
    }
    const PreWriteCheck check = CheckBeforeWriting(now.original, entry.translation, options.table);
    if (options.checks && !check.Passed()) {
        Refuse(plan, planned, PreWriteRefusal(check.finding));
        return false;
    }
    planned.warning = plan.AddNote(CodeChangeWarning(check.codes));
    std::vector<uint8_t> bytes;
    if (options.encode) {
        options.encode(entry.translation, bytes);
    } else {
        int32_t count = 0;
        EncodeText(entry.translation.c_str(), bytes, count);
    }
    plan.SetBytes(planned, bytes);
    if (static_cast<int64_t>(planned.bytesSize) > planned.oldSize) {
        planned.outcome = ImportOutcome::NeedsRelocation;
        return true;
    }
    if (planned.offset + static_cast<int64_t>(planned.bytesSize) > imageSize) {
        Refuse(plan, planned, "refused: the string lies past the end of the image");
        return false;
    }
    planned.outcome = ImportOutcome::InPlace;
    return true;
}

}  // namespace

ImportPlan PlanImport(const Script& file, const Script& image, int64_t imageSize,
                      const ImportOptions& options) {
    auto byId = MakeIdLookup(image.size(),
                             [&image](size_t i) -> const std::string& { return image[i].id; });
    const auto find = [&byId](std::string_view id) { return byId.Find(id); };

    ImportPlan plan;
    plan.entries.resize(file.size());
    std::vector<size_t> claims;  // entries that write their string, or find it written
    for (size_t i = 0; i < file.size(); ++i) {
        if (options.keepGoing && !options.keepGoing(i)) {
            plan.stopped = true;
            break;
        }
        PlannedEntry& planned = plan.entries[i];
        size_t found = 0;
        if (!PlanById(file[i], plan, planned, image.size(), find, &found)) {
            // The image's row, not its index: a script of part of a listing.
            if (planned.row >= 0) planned.row = image[static_cast<size_t>(planned.row)].row;
            continue;
        }
        if (PlanAgainst(file[i], image[found], plan, planned, imageSize, options))
            claims.push_back(i);
    }
    SettleSharedStrings(file, std::move(claims), plan);
    return plan;
}

struct ListingPlanner::State {
    using IdAt = std::function<std::string(size_t)>;
    State(Session& s, ListingMode m, int64_t size, const ImportOptions& o)
        : session(s),
          mode(m),
          imageSize(size),
          options(o),
          byId(s.EntryTable.entries.size(), [&listing = s.EntryTable.entries, m](size_t row) {
              return ScriptId(m, listing[row]);
          }) {}

    Session& session;
    ListingMode mode;
    int64_t imageSize;
    ImportOptions options;
    IdLookup<IdAt> byId;
    ImportPlan plan;
    std::vector<size_t> claims;  // entries that write their string, or find it written
    ScriptEntry now;             // the image's entry of the row planned against
    char text[kEditTextSize];
};

ListingPlanner::ListingPlanner(Session& session, ListingMode mode, int64_t imageSize,
                               const ImportOptions& options)
    : state_(std::make_unique<State>(session, mode, imageSize, options)) {}

ListingPlanner::~ListingPlanner() = default;

bool ListingPlanner::Add(const ScriptEntry& entry) {
    State& s = *state_;
    ImportPlan& plan = s.plan;
    const size_t i = plan.entries.size();
    if (plan.stopped || (s.options.keepGoing && !s.options.keepGoing(i))) {
        plan.stopped = true;
        return false;
    }
    const std::vector<TextEntry>& listing = s.session.EntryTable.entries;
    PlannedEntry& planned = plan.entries.emplace_back();
    size_t found = 0;
    if (PlanById(
            entry, plan, planned, listing.size(),
            [&s](std::string_view id) { return s.byId.Find(id); }, &found)) {
        MakeScriptEntry(s.session, s.mode, listing, found, s.now, s.text);
        if (PlanAgainst(entry, s.now, plan, planned, s.imageSize, s.options)) s.claims.push_back(i);
    }
    return true;
}

ImportPlan ListingPlanner::Finish(const ScriptTexts& file) {
    State& s = *state_;
    if (!s.plan.stopped) SettleSharedStrings(file, std::move(s.claims), s.plan);
    return std::move(s.plan);
}

void RefuseOversized(ImportPlan& plan) {
    for (PlannedEntry& planned : plan.entries)
        if (planned.outcome == ImportOutcome::NeedsRelocation)
            Refuse(plan, planned, ImportReason(plan, planned));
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
                if (!rolledBack && planned.warning != 0) ++totals.warned;
                break;
            case ImportOutcome::Relocated:
                if (rolledBack) {
                    ++totals.refused;
                } else {
                    ++totals.imported;
                    ++totals.relocated;
                    if (planned.warning != 0) ++totals.warned;
                }
                break;
            default:
                ++totals.refused;
        }
    }
    return totals;
}

std::string ImportReason(const ImportPlan& plan, const PlannedEntry& planned) {
    switch (planned.outcome) {
        case ImportOutcome::Unchanged:
        case ImportOutcome::InPlace:
        case ImportOutcome::Fuzzy:  // counted in the totals, not entry by entry
            return {};
        case ImportOutcome::NeedsRelocation:
            return "refused: too large by " +
                   std::to_string(static_cast<int64_t>(planned.bytesSize) - planned.oldSize) +
                   " bytes";
        case ImportOutcome::Relocated:
            return Format("relocated to $%06X", static_cast<unsigned>(planned.relocatedTo));
        case ImportOutcome::NotFound:
            return "not found";
        case ImportOutcome::ChangedSinceExport:
            return "changed since export";
        case ImportOutcome::Refused:
            return plan.Reason(planned);
    }
    return {};
}

namespace {

// Each entry's lines of the report, to visit(id, what), in file order.
template <typename Visit>
void ReportLines(const ScriptTexts& file, const ImportPlan& plan, bool rolledBack,
                 const Visit& visit) {
    for (size_t i = 0; i < plan.entries.size() && i < file.size(); ++i) {
        const PlannedEntry& planned = plan.entries[i];
        const std::string reason = ImportReason(plan, planned);
        const bool written = !rolledBack && (planned.outcome == ImportOutcome::InPlace ||
                                             planned.outcome == ImportOutcome::Relocated);
        for (const std::string* line : {&reason, written ? &plan.Warning(planned) : nullptr})
            if (line && !line->empty()) visit(file.Id(i), *line);
    }
}

}  // namespace

std::string FormatImportReport(const ScriptTexts& file, const ImportPlan& plan, bool rolledBack) {
    // The lines measured first, then written into a report of that size
    // (and room for the totals), which a million refusals would otherwise
    // grow by copies to twice over.
    size_t size = 128;
    ReportLines(file, plan, rolledBack, [&size](std::string_view id, const std::string& what) {
        size += id.size() + what.size() + 2;
    });
    std::string report;
    report.reserve(size);
    WriteImportReport(file, plan, rolledBack,
                      [&report](std::string_view piece) { report += piece; });
    return report;
}

void WriteImportReport(const ScriptTexts& file, const ImportPlan& plan, bool rolledBack,
                       const std::function<void(std::string_view piece)>& write) {
    std::string line;
    ReportLines(file, plan, rolledBack, [&](std::string_view id, const std::string& what) {
        line.assign(id).append(1, '\t').append(what).append(1, '\n');
        write(line);
    });
    write(FormatImportTotals(CountImport(plan, rolledBack)) + "\n");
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
