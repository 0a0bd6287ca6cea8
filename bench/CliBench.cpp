// quillmark-cli's list beside its dump of the same listing, each a whole run
// of the built program with its standard output going to /dev/null: the
// process start, the fill, and then the rows printed or the strings decoded
// again and written.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "BenchContext.h"
#include "index/EntryTable.h"

extern char** environ;

namespace qm::bench {
namespace {

#ifdef QUILLMARK_CLI
constexpr ListingCase kCases[] = {
    {"realistic", ListingMode::PointerTable},
    {"stress-1M", ListingMode::ExpandedRom},
};

// Exit status of the tool, or -1 when it could not be run.
int RunTool(std::vector<std::string> args) {
    args.insert(args.begin(), QUILLMARK_CLI);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void Command(benchmark::State& state, const std::vector<std::string>& args) {
    for (auto _ : state) {
        if (RunTool(args) != 0) {
            state.SkipWithError("quillmark-cli failed");
            break;
        }
    }
}
#endif

}  // namespace

void RegisterCliBenchmarks(const BenchContext& context) {
#ifdef QUILLMARK_CLI
    for (const ListingCase& c : kCases) {
        const std::string path = context.images.Get(c.image).path;
        const std::string suffix = std::string(c.image) + "/" + ListingName(c.mode);
        const std::vector<std::string> list = {"list", path, "--mode", ListingName(c.mode)};
        const std::vector<std::string> dump = {"dump", path, "--mode", ListingName(c.mode)};
        Add(context, "CliList/" + suffix, [list](benchmark::State& s) { Command(s, list); });
        Add(context, "CliDump/" + suffix, [dump](benchmark::State& s) { Command(s, dump); });
        std::vector<std::string> json = list;
        json.push_back("--json");
        Add(context, "CliListJson/" + suffix, [json](benchmark::State& s) { Command(s, json); });
    }
    context.reporter.AddTarget(
        {"CliListJson/stress-1M/expanded", "CliDump/stress-1M/expanded", 5, "the dump"});
    context.reporter.AddTarget(
        {"CliList/stress-1M/expanded", "CliDump/stress-1M/expanded", 1.5, "the dump"});
#else
    (void)context;
#endif
}

}  // namespace qm::bench
