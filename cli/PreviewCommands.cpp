#include "cli/PreviewCommands.h"

#include "actions/Session.h"
#include "actions/history/Backup.h"
#include "actions/history/Journal.h"
#include "actions/listing/Listing.h"
#include "actions/preview/FontFiles.h"
#include "actions/preview/Preview.h"
#include "cli/FitCommands.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Sharing.h"
#include "text/CharTable.h"

namespace qm::cli {
namespace {

const char* KindName(LayoutProblem::Kind kind) {
    return kind == LayoutProblem::Kind::WordTooWide ? "word" : "line";
}

std::string ProblemLine(int row, const LayoutProblem& p) {
    return std::to_string(row) + "\t" + std::to_string(p.line) + "\t" + std::to_string(p.pixels) +
           "\t" + std::to_string(p.limit);
}

JsonObject ProblemJson(int row, const LayoutProblem& p) {
    JsonObject o;
    o.Number("row", row)
        .Number("line", p.line)
        .Number("pixels", p.pixels)
        .Number("limit", p.limit)
        .Text("kind", KindName(p.kind))
        .Text("message", p.Describe());
    return o;
}

// The session as the read-only commands have it: the table, the image, the
// listing filled as the window fills it, and the preview's fonts and windows.
Result OpenFilled(const PreviewInvocation& inv, Session& session, PreviewData& data,
                  std::vector<int32_t>* sizes = nullptr) {
    if (inv.hasTable) {
        CharTableResult read = LoadCharTable(inv.table);
        if (!read.ok) return Result::Failed(read.message);
        session.Table = std::move(read.table);
    }
    OpenRomResult open = OpenCommandImage(inv.image, false);
    if (!open.ok) return std::move(open);
    session.image = std::move(open.image);
    Valued<PreviewData> loaded = LoadPreviewData(*session.image);
    if (!loaded.ok) return Result::Failed(loaded.message, loaded.caption);
    data = std::move(loaded.value);
    if (static_cast<size_t>(inv.window) >= data.windows.size())
        return Result::Failed("--window: window " + std::to_string(inv.window) +
                              " is not in the window table (0 to " +
                              std::to_string(data.windows.size() - 1) + ").");
    LabelList labels;
    FillAndShow(session, inv.listingMode, labels, sizes);
    return Result::Done();
}

LayoutOptions OptionsOf(const PreviewInvocation& inv) {
    LayoutOptions options;
    options.window = inv.window;
    options.placeholderWidth = inv.placeholderWidth;
    return options;
}

}  // namespace

int PreviewCommand(const PreviewInvocation& inv) {
    Session session;
    PreviewData data;
    if (const Result opened = OpenFilled(inv, session, data); !opened.ok) return Report(opened);
    if (const Result row = CheckRow(session, inv.index); !row.ok) return Report(row);
    const Valued<TextLayout> layout = LayOutRow(session, data, inv.index, OptionsOf(inv));
    if (!layout.ok) return Report(layout);
    const Valued<Picture> picture = DrawPreview(layout.value, data, inv.window);
    if (!picture.ok) return Report(picture);
    FileWriterOptions options;
    options.image = session.image.get();
    if (const Result written = WritePng(picture.value, inv.output, options); !written.ok)
        return Report(written);
    if (!picture.message.empty()) Message(picture.message);
    if (inv.json) {
        JsonArray problems;
        for (const LayoutProblem& p : layout.value.problems)
            problems.Append(ProblemJson(inv.index, p));
        JsonObject doc;
        doc.Number("row", inv.index)
            .Number("window", inv.window)
            .Number("lines", static_cast<int64_t>(layout.value.lines.size()))
            .Number("frames", static_cast<int64_t>(layout.value.frames.size()))
            .Number("width", picture.value.width)
            .Number("height", picture.value.height)
            .Text("output", inv.output)
            .Array("problems", std::move(problems));
        Out(doc.Document());
    } else {
        for (const LayoutProblem& p : layout.value.problems) OutLine(ProblemLine(inv.index, p));
    }
    return kExitDone;
}

int FitCheckCommand(const PreviewInvocation& inv) {
    Session session;
    PreviewData data;
    std::vector<int32_t> sizes;
    if (const Result opened = OpenFilled(inv, session, data, &sizes); !opened.ok)
        return Report(opened);
    const FitCheck check = CheckListingFit(session, data, OptionsOf(inv), &sizes);
    if (!check.unreadable.empty())
        Message(check.unreadable.size() == 1
                    ? "Row " + std::to_string(check.unreadable.front()) +
                          " was left out: its string lies outside the image."
                    : std::to_string(check.unreadable.size()) +
                          " rows were left out: their strings lie outside the image (the first "
                          "is row " +
                          std::to_string(check.unreadable.front()) + ").");
    if (inv.json) {
        JsonArray problems;
        for (const FitProblem& p : check.problems) problems.Append(ProblemJson(p.row, p.problem));
        JsonObject doc;
        doc.Text("listing", ListingName(inv.listingMode))
            .Number("window", inv.window)
            .Number("rows", check.rows)
            .Numbers("unreadable", check.unreadable)
            .Array("problems", std::move(problems));
        Out(doc.Document());
    } else {
        std::string text;
        for (const FitProblem& p : check.problems) text += ProblemLine(p.row, p.problem) + "\n";
        Out(text);
    }
    return check.problems.empty() ? kExitDone : kExitFailed;
}

int FontCommand(const PreviewInvocation& inv, bool* wrote) {
    OpenRomResult open = OpenCommandImage(inv.image, !inv.exportFont);
    if (!open.ok) return Report(open);
    RomImage& image = *open.image;
    if (inv.exportFont) {
        const Result exported = ExportFont(image, inv.font, inv.folder);
        if (!exported.ok) return Report(exported);
        OutLine(exported.message);
        return kExitDone;
    }
    if (const Result free = CheckNoJournal(image); !free.ok) return Report(free);
    if (inv.backup) {
        const BackupResult backup = BackUpImage(inv.image);
        if (!backup.ok) return Report(Result::Failed(backup.message + " Nothing was written."));
    }
    const FontImportResult imported = ImportFont(image, inv.font, inv.folder);
    if (!imported.ok) return Report(imported);
    *wrote = imported.written;
    OutLine(imported.message);
    return kExitDone;
}

int RunPreviewCommand(const PreviewInvocation& inv, bool* wrote) {
    *wrote = false;
    switch (inv.kind) {
        case PreviewInvocation::Kind::Preview:
            return PreviewCommand(inv);
        case PreviewInvocation::Kind::FitCheck:
            return FitCheckCommand(inv);
        case PreviewInvocation::Kind::Font:
            return FontCommand(inv, wrote);
    }
    return kExitFailed;
}

}  // namespace qm::cli
