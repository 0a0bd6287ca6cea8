// quillmark-bench-window: the editor window from Open to the filled list
// shown, on the offscreen platform, next to the core fill of the same image
// measured afterwards in the same process.
//   quillmark-bench-window IMAGE-NAME [--repeat N]
// IMAGE-NAME is one of realistic, expanded, stress-512K, stress-1M. One image
// per process, so the peak memory printed is that image's.

#include <sys/resource.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "actions/listing/Listing.h"
#include "app/CEditorDlg.h"
#include "dialogs/Prompt.h"
#include "index/EntryTable.h"

namespace {

using Clock = std::chrono::steady_clock;
using qm::gui::Prompt;

// Both limits are judged for stress-1M alone. A miss is printed but does not change the exit
// status.
constexpr double kWindowOverCoreLimit = 2.0;
constexpr double kPeakMegabytesLimit = 300.0;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Takes a copy because sorting reorders it. With an even count the upper middle value is returned:
// 1, 2, 3, 4 gives index 2, so 3. No values give 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The highest resident size since the process began. It never falls again, so it has to be read
// before any other work that should not count.
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "bench-window: %s\n", message.c_str());
    std::exit(2);
}

// Lets the view lay out and paint the rows that the fill just put in.
void LetTheListShow() {
    // Handling one round of events can post new ones, such as a paint after a layout, which a
    // later round then handles.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// One listing with its samples: each repeat adds one time in seconds to window and one to core,
// while rows is overwritten by the latest check.
struct Step {
    Step(const char* listingName, qm::ListingMode listingMode)
        : listing(listingName), mode(listingMode) {}
    const char* listing;
    qm::ListingMode mode;
    std::vector<double> window;
    std::vector<double> core;
    int rows = 0;
};

// Runs after the clock has been read, so it costs no measured time. It makes sure that the time
// belongs to a complete list and that no message came up on the way; otherwise the whole run ends.
void CheckShown(CEditorDlg& dlg, Step& step) {
    // Whatever view the window uses for its list, found by its control id.
    auto* list = dlg.findChild<QAbstractItemView*>(QString::number(IDC_LIST));
    if (!list) Fail("the window has no list");
    step.rows = list->model()->rowCount();
    const int entries = dlg.GetSession().EntryTable.count();
    if (step.rows != entries)
        Fail(std::string(step.listing) + ": the list shows " + std::to_string(step.rows) +
             " rows for " + std::to_string(entries) + " entries");
    // The file prompt is the one that opening the image brings up. Any other prompt means that the
    // action did not go as expected.
    for (const Prompt::Shown& shown : Prompt::TakeShown())
        if (shown.kind != Prompt::Shown::Kind::OpenFile)
            Fail(std::string(step.listing) + ": the window showed \"" + shown.text.toStdString() +
                 "\"");
}

// Open (which fills the pointer table listing), then each other listing.
void MeasureWindow(CEditorDlg& dlg, const std::string& path, std::vector<Step>& steps) {
    // The pointer step has to come first, because it opens the image that the other listings are
    // then filled from.
    for (Step& step : steps) {
        const Clock::time_point start = Clock::now();
        switch (step.mode) {
            case qm::ListingMode::PointerTable:
                // The name is queued before the action is triggered, as the scripted prompt
                // answers with it while the action runs.
                Prompt::SetNextFileName(QString::fromStdString(path));
                dlg.Action(ID_FILE_OPEN)->trigger();
                break;
            case qm::ListingMode::RawText:
                dlg.Action(ID_RAW_TEXT_LISTING)->trigger();
                break;
            case qm::ListingMode::ExpandedRom:
                dlg.Action(ID_EXPANDED_ROM_LISTING)->trigger();
                break;
        }
        LetTheListShow();
        step.window.push_back(Seconds(start));
        CheckShown(dlg, step);
    }
}

// The image is opened before the clock starts, so the core times hold the fill alone, whereas the
// window's pointer time includes opening the file.
void MeasureCore(const std::string& path, std::vector<Step>& steps) {
    qm::Valued<std::unique_ptr<qm::RomImage>> opened =
        qm::RomImage::Open(path, qm::RomImage::Access::ReadWrite);
    if (!opened.ok) Fail(opened.message);
    qm::Session session(std::move(opened.value));
    qm::LabelList labels;
    for (Step& step : steps) {
        const Clock::time_point start = Clock::now();
        qm::FillListing(session, step.mode, labels);
        step.core.push_back(Seconds(start));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) Fail("usage: quillmark-bench-window IMAGE-NAME [--repeat N]");
    const std::string name = argv[1];
    int repeat = 5;
    // The loop stops one short of the end, so a last --repeat without a number is ignored. atoi
    // gives 0 for text that is no number, and max raises that to 1.
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
    // QApplication picks its platform when it is constructed, so the variable is set before that.
    // A platform chosen by the caller is kept.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");

    const qm::bench::BenchImages images({name});
    const std::string path = images.Get(name).path;
    std::vector<Step> steps = {{"pointer", qm::ListingMode::PointerTable},
                               {"raw", qm::ListingMode::RawText}};
    // The realistic image is measured without the expanded listing.
    if (name != "realistic") steps.push_back({"expanded", qm::ListingMode::ExpandedRom});

    QApplication app(argc, argv);
    // Set before the window exists, so that no prompt can wait for a user.
    Prompt::SetScripted(true);
    double peak = 0;
    {
        CEditorDlg dlg;
        dlg.show();
        LetTheListShow();
        for (int r = 0; r < repeat; ++r) {
            MeasureWindow(dlg, path, steps);
            // Closing lets each repeat start from a window without an image, as the first one
            // does.
            dlg.Action(ID_FILE_CLOSE)->trigger();
            LetTheListShow();
        }
        peak = PeakMegabytes();
    }
    // After the window, so the peak above is the window's alone.
    for (int r = 0; r < repeat; ++r) MeasureCore(path, steps);

    std::printf("Window on %s (%s platform), median of %d\n", name.c_str(),
                qgetenv("QT_QPA_PLATFORM").constData(), repeat);
    std::printf("  %-10s %10s %12s %12s %8s\n", "listing", "rows", "window", "core fill", "x core");
    for (const Step& step : steps) {
        const double window = Median(step.window);
        const double core = Median(step.core);
        const double ratio = core > 0 ? window / core : 0;
        std::printf("  %-10s %10d %9.2f ms %9.2f ms %7.2fx\n", step.listing, step.rows,
                    window * 1e3, core * 1e3, ratio);
        if (name == "stress-1M" && step.mode == qm::ListingMode::ExpandedRom) {
            const bool ok = ratio <= kWindowOverCoreLimit;
            std::printf("  target: the window shows it filled within %gx the core fill: %s\n",
                        kWindowOverCoreLimit, ok ? "met" : "MISSED");
            // Seconds times 1e9 over the rows: 0.25 s for 1,000,000 rows is 250 ns per string.
            std::printf("  time per string: window %.1f ns, core %.1f ns\n",
                        window * 1e9 / step.rows, core * 1e9 / step.rows);
        }
    }
    std::printf("  peak RSS of the window process: %.1f MB\n", peak);
    if (name == "stress-1M") {
        const bool ok = peak <= kPeakMegabytesLimit;
        std::printf("  target: at most %g MB: %s\n", kPeakMegabytesLimit, ok ? "met" : "MISSED");
    }
    std::fflush(stdout);
    return 0;
}
