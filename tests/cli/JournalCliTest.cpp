// An import cut short in the tool: SIGINT, SIGTERM and a file size limit
// put back every byte and exit 1; a kill leaves a journal that refuses
// every write until recover settles it, putting the bytes back or keeping
// the file as it is.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/TempFiles.h"
#include "CliRunner.h"
#include "actions/Session.h"
#include "actions/history/Journal.h"
#include "actions/listing/Listing.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"
#include "rom/RomImage.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs the tool in a forked child that is set up to be stopped mid-import, then looks at the image
// and its journal from outside. SetUp writes an image and a script that retranslates its strings;
// Import passes both through RunFaulty with a Fault, and the Ended it returns tells an exit from a
// death by signal. KilledImport builds on the same fixture: SIGKILL leaves the journal, the
// refusals are checked against it, and only then does recover run.
struct Ended {
    int exitCode = -1;  // -1: ended by a signal
    int signal = 0;
    std::string err;
};

// The defaults mean no fault: signal 0 sets up no shim and a negative sizeLimit sets no limit, so
// a limit of 0 is still a real one.
struct Fault {
    int signal = 0;          // raised after `after` writes to the image
    int after = 0;           //
    int64_t sizeLimit = -1;  // RLIMIT_FSIZE, SIGXFSZ as the tool leaves it
};

// The tool with the signal shim preloaded, or under a file size limit.
Ended RunFaulty(const std::vector<std::string>& args, const std::string& folder,
                const std::string& image, const Fault& fault) {
    Ended ended;
    const std::string errPath = folder + "/cli.err";
    // argv owns the strings and pointers only aims into them, so argv must be complete before the
    // first data() is taken.
    std::vector<std::string> argv{QUILLMARK_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open("/dev/null", O_WRONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child leaves by _exit, which skips the exit handlers and buffered output it copied
        // from the test process. 125, 126 and 127 tell a failed limit, redirection and exec apart.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (fault.signal) {
            // Set after the fork, so the test process keeps its own environment; the preload takes
            // effect at execv.
            setenv("LD_PRELOAD", QUILLMARK_SIGNAL_SHIM, 1);
            setenv("QM_TEST_SIGNAL", std::to_string(fault.signal).c_str(), 1);
            setenv("QM_TEST_SIGNAL_AFTER", std::to_string(fault.after).c_str(), 1);
            setenv("QM_TEST_SIGNAL_FILE", image.c_str(), 1);
            // A sanitizer build wants its runtime first; the shim comes first here.
            const char* asan = std::getenv("ASAN_OPTIONS");
            // Options already there stay in front: "a=1" becomes "a=1:verify_asan_link_order=0".
            // Unset or empty, no colon is put in.
            const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                        "verify_asan_link_order=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
        }
        if (fault.sizeLimit >= 0) {
            // An ignored signal stays ignored across execv. With the default action back, which
            // ends the process, surviving the limit is up to the tool.
            signal(SIGXFSZ, SIG_DFL);
            rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(fault.sizeLimit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // At most one of these two holds, so after a death by signal exitCode stays -1.
    if (WIFEXITED(status)) ended.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
    ended.err = Slurp(errPath);
    return ended;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A generated image and a script that changes every string of it in place.
class JournalCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(build::WriteImage(image, build::ImageOptions{}, &error)) << error;
        original = ReadBytes(image);
        OpenRomResult open = OpenRom(image, RomImage::Access::ReadOnly);
        ASSERT_TRUE(open.ok) << open.message;
        Session session(std::move(open.image));
        LabelList labels;
        FillListing(session, ListingMode::PointerTable, labels);
        ReplayShownDecodes(session, 0);
        Script file = BuildScript(session, ListingMode::PointerTable, session.EntryTable.entries);
        for (ScriptEntry& e : file) {
            // "X[02]" takes two bytes, the letter and the end code, so shorter strings are passed
            // over, as are cut ones and those that start past the image's end.
            if (e.size < 2 || e.cut || SnesToFileOffset(e.pointer) >= session.image->Size())
                continue;
            e.translation = "X[02]";
            ++translated;
            offsets.push_back(SnesToFileOffset(e.pointer));
        }
        const Valued<std::string> text = FormatScript(file, ScriptFormat::Po, PoHeader{});
        ASSERT_TRUE(text.ok) << text.message;
        const Result saved = SaveScriptFile(script, text.value);
        ASSERT_TRUE(saved.ok) << saved.message;
        // The signals come after 300 writes to the image, so there must be clearly more strings
        // than that for them to land mid-import.
        ASSERT_GT(translated, 600);
    }

    Ended Import(const Fault& fault = {}) {
        return RunFaulty({"import", image, script}, dir.path(), image, fault);
    }

    // Declared first: the paths below are initialised from it, and journal from image, in this
    // order.
    TempDir dir;
    const std::string image = dir.File("game.smc");
    const std::string journal = JournalPath(image);
    const std::string script = dir.File("game.po");
    Bytes original;
    int translated = 0;
    std::vector<int32_t> offsets;  // of the strings translated
};

TEST_F(JournalCli, SigintAndSigtermMidImportPutBackEveryByteAndExit1) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const Ended run = Import({signal, 300});
        EXPECT_EQ(run.exitCode, 1) << "ended by signal " << run.signal;
        EXPECT_EQ(run.err, Err("The write to " + image +
                               " was interrupted; every byte it had changed was put back."));
        EXPECT_EQ(ReadBytes(image), original);
        EXPECT_FALSE(Exists(journal));
    }
}

// Past the limit a write fails instead of ending the tool, and the import
// takes back the writes before it.
TEST_F(JournalCli, FileSizeLimitMidImportPutsBackEveryByte) {
    // Listing order need not be file order. Once sorted, the middle string has about half of the
    // others below it, still within the limit. With the middle at offset 1000 the limit is 1001:
    // byte 1000 may be written, byte 1001 may not.
    std::sort(offsets.begin(), offsets.end());
    Fault fault;
    fault.sizeLimit = offsets[offsets.size() / 2] + 1;
    const Ended run = Import(fault);
    EXPECT_EQ(run.exitCode, 1) << "ended by signal " << run.signal;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Every byte was put back. Nothing was imported."), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(image), original);
    EXPECT_FALSE(Exists(journal));
}

struct Settle {
    const char* name;
    bool keep;
};

void PrintTo(const Settle& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// beside JournalCli's.
class KilledImport : public JournalCli, public ::testing::WithParamInterface<Settle> {};

TEST_P(KilledImport, LeavesAJournalThatRefusesWritesUntilRecoverSettlesIt) {
    const Ended killed = Import({SIGKILL, 300});
    ASSERT_EQ(killed.signal, SIGKILL);
    const Bytes cut = ReadBytes(image);
    ASSERT_NE(cut, original);
    ASSERT_TRUE(Exists(journal));
    const Bytes kept = ReadBytes(journal);

    const std::string refusal =
        Err("A write to " + image + " was interrupted, and " + journal +
            " still holds the bytes it had before. Nothing was written: settle it first (open the "
            "image in the editor, or run quillmark-cli recover " +
            image + ", with --keep to keep the file as it is).");
    // The refusal has to win over a command's own complaints: the font row points at a folder
    // where no font was exported and must still get the journal's message.
    for (const std::vector<std::string>& write :
         {std::vector<std::string>{"import", image, script},
          std::vector<std::string>{"checksum", image, "--fix"},
          std::vector<std::string>{"apply", image, "0", "--text", "Y[02]"},
          std::vector<std::string>{"expand", image},
          std::vector<std::string>{"font", image, "main", "--import", dir.path()}}) {
        SCOPED_TRACE(write[0]);
        const CliRun refused = RunCli(write, dir.path());
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, refusal);
        EXPECT_EQ(ReadBytes(image), cut);
        EXPECT_EQ(ReadBytes(journal), kept);
    }

    std::vector<std::string> recover{"recover", image};
    if (GetParam().keep) recover.push_back("--keep");
    const CliRun settled = RunCli(recover, dir.path());
    EXPECT_EQ(settled.exitCode, 0) << settled.err;
    EXPECT_EQ(ReadBytes(image), GetParam().keep ? cut : original);
    EXPECT_FALSE(Exists(journal));

    // Settled, the image takes writes again.
    const CliRun again = RunCli({"import", image, script}, dir.path());
    // After --keep the image still holds the strings the killed import wrote, so this import meets
    // translated and untouched strings side by side and must accept both.
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_FALSE(Exists(journal));
}

const Settle kSettles[] = {{"PutBack", false}, {"Keep", true}};
INSTANTIATE_TEST_SUITE_P(Recover, KilledImport, ::testing::ValuesIn(kSettles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalCli, RecoverLeavesADamagedJournalAloneAndSaysWhenThereIsNone) {
    const CliRun none = RunCli({"recover", image}, dir.path());
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err,
              Err("No write to " + image + " was interrupted: there is no " + journal + "."));

    Bytes damaged = JournalHeader(static_cast<int64_t>(original.size()));
    damaged[10] ^= 1;  // the version: the header no longer checks
    ASSERT_TRUE(WriteBytes(journal, damaged));
    // --keep is no way round the damage: with or without it, journal and image stay as they are.
    for (const char* keep : {"", "--keep"}) {
        std::vector<std::string> args{"recover", image};
        if (*keep) args.push_back(keep);
        const CliRun run = RunCli(args, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(journal + " is damaged"), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(journal), damaged);
        EXPECT_EQ(ReadBytes(image), original);
    }
}

}  // namespace
}  // namespace qm::test
