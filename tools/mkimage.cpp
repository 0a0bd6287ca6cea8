// quillmark-mkimage: writes a synthetic image for tests, benchmarks and the demo.

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/ImageBuilder.h"

namespace {

// Turns the command line into an ImageOptions and hands it to WriteImage, which builds the image
// and writes it to the output path. Arguments are read left to right, and a repeated option
// overwrites its earlier value. Nothing is written until the whole line has been accepted. The
// exit status is 0 for success or help, 2 for a bad command line and 1 when WriteImage fails.
const char kUsage[] =
    "Usage: quillmark-mkimage --output FILE [--seed N] [--title TEXT] [--expanded]\n"
    "                         [--stress N] [--truncate N] [--pad N] [--no-header]\n"
    "Numbers are decimal or hexadecimal with 0x in front.\n";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "quillmark-mkimage: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Whole text as a non-negative number, or false.
bool ParseNumber(const char* text, int64_t max, int64_t* value) {
    // The base is fixed here, not left to strtoull, so a leading zero does not mean octal: 010 is
    // ten.
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    // strtoull would skip leading blanks and accept a sign, wrapping -1 to a huge value, so the
    // first character must be a digit. A letter passes here even in base 10, but then strtoull
    // stops on it and the end check refuses it.
    if (!std::isxdigit(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, base);
    if (errno != 0 || *end != 0 || parsed > static_cast<unsigned long long>(max)) return false;
    *value = static_cast<int64_t>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qm::build::ImageOptions options;
    options.fonts = true;  // the demo shows its text as the game would draw it
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--expanded") {
            options.expanded = true;
            continue;
        }
        if (arg == "--no-header") {
            options.withHeader = false;
            continue;
        }

        const bool takesValue = arg == "--output" || arg == "--title" || arg == "--seed" ||
                                arg == "--stress" || arg == "--truncate" || arg == "--pad";
        if (!takesValue) return UsageError("unknown option " + arg);
        if (i + 1 >= argc) return UsageError(arg + " needs a value");
        // The next argument is taken as it stands, even when it starts with dashes.
        const char* value = argv[++i];
        if (arg == "--output") {
            output = value;
            continue;
        }
        if (arg == "--title") {
            options.title = value;
            continue;
        }

        int64_t number = 0;
        // The stress limit is 0x400200 - 0x300200 = 1048576, one byte per string across the
        // expanded area.
        const int64_t max = arg == "--seed"     ? UINT32_MAX
                            : arg == "--stress" ? qm::build::kMaxStressStrings
                                                : qm::build::kMaxImageBytes;
        if (!ParseNumber(value, max, &number))
            return UsageError("bad number for " + arg + ": " + value + " (0 to " +
                              std::to_string(max) + ")");
        if (arg == "--seed")
            options.seed = static_cast<uint32_t>(number);
        else if (arg == "--stress")
            options.stressStrings = number;
        else if (arg == "--truncate")
            options.truncateTo = number;
        else
            options.padTo = number;
    }
    if (output.empty()) return UsageError("--output FILE is required");

    std::string error;
    if (!qm::build::WriteImage(output, options, &error)) {
        std::fprintf(stderr, "quillmark-mkimage: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
