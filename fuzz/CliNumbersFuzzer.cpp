// quillmark-cli's command line, through ParseCommandLine: the INDEX and
// OFFSET arguments and --after, each against the rule that a number is
// decimal (OFFSET also hexadecimal after 0x or $) from 0 to 2^31 - 1; and any
// argument list at all.
//
// Input: a selector byte, then arguments separated by zero bytes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ScratchImage.h"
#include "cli/Invocation.h"

namespace {

// The value of a number argument, or -1 when it is not one.
int64_t Reference(const std::string& text, bool allowHex) {
    size_t i = 0;
    int base = 10;
    if (allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (allowHex && !text.empty() && text[0] == '$') {
        base = 16;
        i = 1;
    }
    if (i == text.size()) return -1;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return -1;
        v = v * base + d;
        if (v > INT32_MAX) return -1;
    }
    return v;
}

// The parser prints a usage message for almost every input, some 1.4 MB/s
// that nobody reads. glibc's stdout and stderr are plain variables: pointed
// at /dev/null while the parser runs, they take its output, and libFuzzer's
// own lines and sanitizer reports, which do not go through them, still
// reach the log.
class QuietParser {
public:
    QuietParser() : out_(stdout), err_(stderr) {
        if (std::FILE* null = Null()) {
            stdout = null;
            stderr = null;
        }
    }
    ~QuietParser() {
        stdout = out_;
        stderr = err_;
    }
    QuietParser(const QuietParser&) = delete;
    QuietParser& operator=(const QuietParser&) = delete;

private:
    static std::FILE* Null() {
        static std::FILE* const null = std::fopen("/dev/null", "w");
        return null;
    }
    std::FILE* const out_;
    std::FILE* const err_;
};

qm::cli::ParseResult QuietParse(const std::vector<std::string>& args) {
    QuietParser quiet;
    return qm::cli::ParseCommandLine(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qm::cli;
    if (size < 1 || size > 4096) return 0;
    std::vector<std::string> parts;
    std::string current;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            parts.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    parts.push_back(current);

    std::vector<std::string> args{"quillmark-cli"};
    const std::string& number = parts[0];
    const int which = data[0] % 4;
    switch (which) {
        case 0:
            args.insert(args.end(), {"decode", "image.smc", number});
            break;
        case 1:
            args.insert(args.end(), {"show", "image.smc", number});
            break;
        case 2:
            args.insert(args.end(), {"search", "image.smc", "a", "--after", number});
            break;
        default:
            args.insert(args.end(), parts.begin(), parts.end());
            break;
    }
    const ParseResult result = QuietParse(args);
    if (result.run) FUZZ_CHECK(result.exitCode == kExitDone);
    if (which == 3) return 0;
    // A leading "-" makes it an option, and an option is a usage error here.
    if (!number.empty() && number[0] == '-') {
        FUZZ_CHECK(!result.run);
        return 0;
    }
    const int64_t expected = Reference(number, which == 0);
    FUZZ_CHECK(result.run == (expected >= 0));
    FUZZ_CHECK(result.run || result.exitCode == kExitUsage);
    if (result.run) {
        const Invocation& inv = result.invocation;
        const int32_t got = which == 0 ? inv.offset : which == 1 ? inv.index : inv.after;
        FUZZ_CHECK(got == expected);
    }
    return 0;
}
