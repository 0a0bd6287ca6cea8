// quillmark-cli's list beside its dump of the same listing, each a whole run
// of the built program with its standard output going to /dev/null: the
// process start, the fill, and then the rows printed or the strings decoded
// again and written.

#include <string>
#include <vector>

#include "BenchContext.h"
#include "Spawn.h"
#include "index/EntryTable.h"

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
    return SpawnQuiet(std::move(args));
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
