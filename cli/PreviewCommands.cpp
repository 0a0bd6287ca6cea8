/*
 * Runs the preview, fit-check and font commands on an open session. Preview and fit-check share
 * LoadAndFill, which loads fonts and windows and fills the listing before any row is laid out.
 * Results go to standard output as tab-separated lines or one JSON document, while notes and
 * refusals go to standard error. Each step's failure ends the command at once through Report,
 * whose exit status is wrapped in the Outcome.
 */
#include "cli/PreviewCommands.h"

#include <string>
#include <utility>
#include <vector>

#include "actions/listing/Listing.h"
#include "actions/preview/FontFiles.h"
#include "actions/preview/Preview.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "rom/FileWriter.h"

namespace qm::cli {
namespace {

const char* KindName(LayoutProblem::Kind kind) {
    // Every kind other than WordTooWide is printed as "line", so a new kind needs its own case
    // here.
    return kind == LayoutProblem::Kind::WordTooWide ? "word" : "line";
}

std::string ProblemLine(int row, const LayoutProblem& p) {
    return std::to_string(row) + "\t" + std::to_string(p.line) + "\t" + std::to_string(p.pixels) +
           "\t" + std::to_string(p.limit);
}

JsonObject ProblemJson(int row, const LayoutProblem& p) {
    // The chained calls return a reference and JsonObject can't be copied, so a named local is
    // returned instead of the chain.
    JsonObject o;
    o.Number("row", row)
        .Number("line", p.line)
        .Number("pixels", p.pixels)
        .Number("limit", p.limit)
        .Text("kind", KindName(p.kind))
        .Text("message", p.Describe());
    return o;
}

// The preview's fonts and windows, --window checked against the table, and
// the listing filled as the window fills it. The session holds IMAGE.
Result LoadAndFill(Session& session, const Invocation& inv, PreviewData& data,
                   std::vector<int32_t>* sizes = nullptr) {
    Valued<PreviewData> loaded = LoadPreviewData(*session.image);
    if (!loaded.ok) return Result::Failed(loaded.message, loaded.caption);
    data = std::move(loaded.value);
    // In a table of 8 windows, 7 passes and 8 is refused. The cast turns a negative number into a
    // huge one, so that is refused too. Checking before the fill avoids reading the listing for
    // nothing.
    if (static_cast<size_t>(inv.window) >= data.windows.size())
        return Result::Failed("--window: window " + std::to_string(inv.window) +
                              " is not in the window table (0 to " +
                              std::to_string(data.windows.size() - 1) + ").");
    LabelList labels;
    // sizes is null for preview; fit-check passes a vector here and hands the same one to
    // CheckListingFit.
    FillAndShow(session, inv.listingMode, labels, sizes);
    return Result::Done();
}

LayoutOptions OptionsOf(const Invocation& inv) {
    LayoutOptions options;
    options.window = inv.window;
    options.placeholderWidth = inv.placeholderWidth;
    return options;
}

void PrintPreview(const Invocation& inv, const TextLayout& layout, const Picture& picture) {
    if (!inv.json) {
        // Without --json a text that fits prints nothing at all; with it a document is printed
        // even when problems is empty.
        for (const LayoutProblem& p : layout.problems) OutLine(ProblemLine(inv.index, p));
        return;
    }
    JsonArray problems;
    for (const LayoutProblem& p : layout.problems) problems.Append(ProblemJson(inv.index, p));
    JsonObject doc;
    doc.Number("row", inv.index)
        .Number("window", inv.window)
        .Number("lines", static_cast<int64_t>(layout.lines.size()))
        .Number("frames", static_cast<int64_t>(layout.frames.size()))
        .Number("width", picture.width)
        .Number("height", picture.height)
        .Text("output", inv.output)
        .Array("problems", std::move(problems));
    Out(doc.Document());
}

void SayUnreadable(const std::vector<int>& rows) {
    // Goes to standard error, so the tab-separated rows or the JSON on standard output stay clear
    // of it.
    if (rows.empty()) return;
    Message(rows.size() == 1
                ? "Row " + std::to_string(rows.front()) +
                      " was left out: its string lies outside the image."
                : std::to_string(rows.size()) +
                      " rows were left out: their strings lie outside the image (the first is "
                      "row " +
                      std::to_string(rows.front()) + ").");
}

}  // namespace

Outcome RunPreview(Session& session, const Invocation& inv) {
    PreviewData data;
    if (const Result loaded = LoadAndFill(session, inv, data); !loaded.ok)
        return Status(Report(loaded));
    // Has to follow LoadAndFill, since the row is looked up in the listing that it fills.
    if (const Result row = CheckRow(session, inv.index); !row.ok) return Status(Report(row));
    const Valued<TextLayout> layout = LayOutRow(session, data, inv.index, OptionsOf(inv));
    if (!layout.ok) return Status(Report(layout));
    const Valued<Picture> picture = DrawPreview(layout.value, data, inv.window);
    if (!picture.ok) return Status(Report(picture));
    FileWriterOptions options;
    options.image = session.image.get();
    // The picture is written before anything is printed, so a failed write leaves no report on
    // standard output.
    if (const Result written = WritePng(picture.value, inv.output, options); !written.ok)
        return Status(Report(written));
    // A message on a successful picture is a note and doesn't change the exit status.
    if (!picture.message.empty()) Message(picture.message);
    PrintPreview(inv, layout.value, picture.value);
    // Lines that run too wide don't fail a preview; fit-check is the command that reports them
    // through its status.
    return Status(kExitDone);
}

Outcome RunFitCheck(Session& session, const Invocation& inv) {
    PreviewData data;
    std::vector<int32_t> sizes;
    if (const Result loaded = LoadAndFill(session, inv, data, &sizes); !loaded.ok)
        return Status(Report(loaded));
    const FitCheck check = CheckListingFit(session, data, OptionsOf(inv), &sizes);
    SayUnreadable(check.unreadable);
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
        // Gathered into one write; when there are no problems the text is empty and Out returns
        // without writing.
        std::string text;
        for (const FitProblem& p : check.problems) text += ProblemLine(p.row, p.problem) + "\n";
        Out(text);
    }
    // Unreadable rows alone leave the status at done; only lines that don't fit make it fail, with
    // or without --json.
    return Status(check.problems.empty() ? kExitDone : kExitFailed);
}

// RunCommand opened IMAGE for writing only with --import, and then made the
// journal check and --backup.
Outcome RunFont(Session& session, const Invocation& inv) {
    RomImage& image = *session.image;
    if (!inv.importFont) {
        const Result exported = ExportFont(image, inv.font, inv.fontFolder);
        if (!exported.ok) return Status(Report(exported));
        OutLine(exported.message);
        return Status(kExitDone);
    }
    const FontImportResult imported = ImportFont(image, inv.font, inv.fontFolder);
    if (!imported.ok) return Status(Report(imported));
    OutLine(imported.message);
    // Passes on whether the import wrote to the image, which the plain Status used on the other
    // paths doesn't carry.
    return Outcome{kExitDone, imported.written};
}

}  // namespace qm::cli
