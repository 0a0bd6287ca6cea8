#pragma once
// Runs quillmark-cli with exact argument bytes and collects what it printed.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace qm::test {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string Slurp(const std::string& path) {
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// How standard output reaches a file the caller names.
enum class StdoutTo { Replace, Append };

// stdout and stderr go to files in folder, so large outputs cannot block;
// stdout to stdoutPath instead when one is given (such as /dev/full), or
// appended to it (">> IMAGE").
inline CliRun RunCli(const std::vector<std::string>& args, const std::string& folder,
                     const std::string& stdoutPath = "", StdoutTo to = StdoutTo::Replace) {
    CliRun run;
    const std::string outPath = stdoutPath.empty() ? folder + "/cli.out" : stdoutPath;
    const int outFlags =
        O_WRONLY | O_CREAT | (to == StdoutTo::Append && !stdoutPath.empty() ? O_APPEND : O_TRUNC);
    const std::string errPath = folder + "/cli.err";
    std::vector<std::string> argv{QUILLMARK_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), outFlags, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (stdoutPath.empty()) run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    return run;
}

// A message as the tool prints it on standard error: every line after the
// program's name.
inline std::string Err(const std::string& message) {
    std::string text;
    size_t begin = 0;
    for (size_t end; (end = message.find('\n', begin)) != std::string::npos; begin = end + 1)
        text += "quillmark-cli: " + message.substr(begin, end - begin) + "\n";
    return text + "quillmark-cli: " + message.substr(begin) + "\n";
}

}  // namespace qm::test
