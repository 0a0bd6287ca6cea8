#include "actions/script/ScriptPo.h"

#include <gettext-po.h>
#include <iconv.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "rom/FileReader.h"

// What libgettextpo itself keeps and never frees is in the leak checker's
// suppressions (scripts/lsan-suppressions.txt); everything the library hands
// us is freed (PoFile, the header copies).

namespace qm {

namespace {

// libgettextpo reports through callbacks, and a fatal one must not return:
// it jumps back to the guarded call. Only one call runs at a time.
struct PoProblems {
    std::vector<std::string> errors;
    jmp_buf fatal;
};
PoProblems* gProblems = nullptr;

void Record(const char* filename, size_t lineno, const char* text) {
    std::string line;
    if (filename && lineno != static_cast<size_t>(-1))
        line = "line " + std::to_string(lineno) + ": ";
    line += text ? text : "unknown problem";
    while (!line.empty() && line.back() == '\n') line.pop_back();
    gProblems->errors.push_back(std::move(line));
}

// Whether a problem is recorded. Warnings ("\r" in a text and the like) are
// the translator's business.
bool Keeps(int severity) {
    if (severity == PO_SEVERITY_WARNING) return false;
    if (!gProblems && severity == PO_SEVERITY_FATAL_ERROR) std::abort();  // outside a guarded call
    return gProblems != nullptr;
}

void XError(int severity, po_message_t, const char* filename, size_t lineno, size_t, int,
            const char* text) {
    if (!Keeps(severity)) return;
    Record(filename, lineno, text);
    if (severity == PO_SEVERITY_FATAL_ERROR) longjmp(gProblems->fatal, 1);
}

// NOLINTNEXTLINE(readability-function-size): libgettextpo's xerror2 callback
void XError2(int severity, po_message_t, const char* filename1, size_t lineno1, size_t, int,
             const char* text1, po_message_t, const char*, size_t, size_t, int, const char* text2) {
    if (!Keeps(severity)) return;
    {  // destroyed before the jump
        const std::string both = std::string(text1 ? text1 : "") + " " + (text2 ? text2 : "");
        Record(filename1, lineno1, both.c_str());
    }
    if (severity == PO_SEVERITY_FATAL_ERROR) longjmp(gProblems->fatal, 1);
}

const po_xerror_handler kHandler = {XError, XError2};

// Runs a library call; false when it reported a fatal problem. The call's
// own frame holds nothing that needs destroying, so the jump may skip it.
template <typename Call>
bool Guarded(PoProblems& problems, Call call) {
    gProblems = &problems;
    volatile bool finished = false;
    if (setjmp(problems.fatal) == 0) {
        call();
        finished = true;
    }
    gProblems = nullptr;
    return finished;
}

// A PO text cannot hold U+0004, gettext's context separator, which an edit
// text may (from a dictionary word); it goes out as a private-use character
// no edit text holds, U+E004, and comes back as 04. 07, 08, 0B and 0C go the
// same way, U+E000 plus the byte: gettext writes them as \a \b \v \f, which
// other PO readers take as two characters.
constexpr char kStandInLead[] = "\xEE\x80";  // U+E000 to U+E03F, then 0x80 | byte

constexpr char kStandInBytes[] = "\x04\x07\x08\x0B\x0C";

bool HasStandIn(unsigned char byte) {
    return byte != 0 && std::strchr(kStandInBytes, byte) != nullptr;
}

std::string ToPoText(std::string_view text, bool utf8) {
    std::string out = ScriptFileText(text, utf8);
    for (size_t at = 0; (at = out.find_first_of(kStandInBytes, at)) != std::string::npos; at += 3) {
        const char last = static_cast<char>(0x80 | static_cast<unsigned char>(out[at]));
        out.replace(at, 1, kStandInLead);
        out.insert(at + 2, 1, last);
    }
    return out;
}

void FromPoText(std::string& utf8) {
    for (size_t at = 0; (at = utf8.find(kStandInLead, at)) != std::string::npos; ++at) {
        if (at + 2 >= utf8.size()) break;
        const unsigned char last = static_cast<unsigned char>(utf8[at + 2]);
        if ((last & 0xC0) == 0x80 && HasStandIn(last & 0x3F))
            utf8.replace(at, 3, 1, static_cast<char>(last & 0x3F));
    }
}

// The header is UTF-8 like every text of the file; a file name the system
// spells otherwise goes in with "?" for each byte past ASCII.
std::string Utf8Field(const std::string& field) {
    std::string scratch;
    ForeignCharacter foreign;
    if (Utf8ToEightBit(field, &scratch, &foreign)) return field;
    std::string out = field;
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return out;
}

struct PoFileFree {
    void operator()(po_file_t f) const {
        // libgettextpo 0.21 frees a message without its msgctxt; setting
        // it to none frees it.
        const char* const* domains = po_file_domains(f);
        for (const char* const* domain = domains; domain && *domain; ++domain) {
            po_message_iterator_t it = po_message_iterator(f, *domain);
            for (po_message_t m; (m = po_next_message(it)) != nullptr;)
                po_message_set_msgctxt(m, nullptr);
            po_message_iterator_free(it);
        }
        po_file_free(f);
    }
};
using PoFile = std::unique_ptr<std::remove_pointer_t<po_file_t>, PoFileFree>;

std::string Now() {
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M+0000", &utc);
    return text;
}

std::string HeaderText(const PoHeader& header) {
    const std::string date = header.date.empty() ? Now() : header.date;
    return "Project-Id-Version: " + Utf8Field(header.project) +
           "\n"
           "Report-Msgid-Bugs-To: \n"
           "POT-Creation-Date: " +
           date +
           "\n"
           "PO-Revision-Date: " +
           date +
           "\n"
           "Last-Translator: \n"
           "Language-Team: \n"
           "Language: " +
           header.language +
           "\n"
           "MIME-Version: 1.0\n"
           "Content-Type: text/plain; charset=UTF-8\n"
           "Content-Transfer-Encoding: 8bit\n"
           "X-Generator: Quillmark\n" +
           (header.characterTable.empty() ? std::string()
                                          : "X-Character-Table: " + header.characterTable + "\n");
}

bool ReadAll(int fd, std::string* out, std::string* error) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = std::string("Cannot read the PO text back: ") + std::strerror(errno);
        return false;
    }
    out->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out->size()) {
        const ssize_t n = pread(fd, &(*out)[done], out->size() - done, static_cast<off_t>(done));
        if (n <= 0) {
            *error = std::string("Cannot read the PO text back: ") +
                     (n < 0 ? std::strerror(errno) : "it ended early");
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string FirstError(const std::string& path, const PoProblems& problems) {
    return "Cannot read " + path + ": " +
           (problems.errors.empty() ? std::string("the PO library gave up")
                                    : problems.errors.front()) +
           (problems.errors.size() > 1
                ? " (and " + std::to_string(problems.errors.size() - 1) + " more problems)"
                : "");
}

bool IsUtf8Charset(const std::string& charset) {
    // "CHARSET" is a template's placeholder; gettext reads such texts as they stand.
    return strcasecmp(charset.c_str(), "UTF-8") == 0 || strcasecmp(charset.c_str(), "ASCII") == 0 ||
           charset == "CHARSET";
}

// Texts of a file in another charset, made UTF-8.
class ToUtf8 {
public:
    explicit ToUtf8(const std::string& charset) {
        if (!IsUtf8Charset(charset)) cd_ = iconv_open("UTF-8", charset.c_str());
        ok_ = IsUtf8Charset(charset) || cd_ != kNone;
    }
    ~ToUtf8() {
        if (cd_ != kNone) iconv_close(cd_);
    }
    ToUtf8(const ToUtf8&) = delete;
    ToUtf8& operator=(const ToUtf8&) = delete;

    bool ok() const { return ok_; }
    bool Convert(const char* text, std::string* out) {
        if (cd_ == kNone) {
            out->assign(text);
            return true;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        size_t inLeft = std::strlen(text);
        char* in = const_cast<char*>(text);
        out->assign(inLeft * 4 + 8, '\0');
        char* to = out->data();
        size_t outLeft = out->size();
        if (iconv(cd_, &in, &inLeft, &to, &outLeft) == static_cast<size_t>(-1)) return false;
        out->resize(out->size() - outLeft);
        return true;
    }

private:
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    iconv_t cd_ = kNone;
    bool ok_ = false;
};

std::string CharsetOf(const char* header) {
    if (!header) return "UTF-8";  // no header: gettext reads the texts as they stand
    char* field = po_header_field(header, "Content-Type");
    std::string charset = "UTF-8";
    if (field) {
        const char* at = std::strstr(field, "charset=");
        if (at) {
            at += 8;
            size_t n = 0;
            while (at[n] && at[n] != ';' && at[n] != ' ' && at[n] != '\n') ++n;
            charset.assign(at, n);
        }
        std::free(field);
    }
    return charset;
}

// One message of the file as an entry; false with *error set.
bool TakeMessage(po_message_t message, ToUtf8& convert, bool keepUtf8, Script* script,
                 std::string* error) {
    const char* context = po_message_msgctxt(message);
    const char* msgid = po_message_msgid(message);
    if (!context) {
        *error = "the message with msgid \"" + std::string(msgid).substr(0, 60) +
                 "\" has no msgctxt, so it names no string";
        return false;
    }
    ScriptEntry entry;
    std::string id, original, translation;
    if (!convert.Convert(context, &id) || !convert.Convert(msgid, &original) ||
        !convert.Convert(po_message_msgstr(message), &translation)) {
        *error = "a text of \"" + std::string(context) + "\" is not in the file's charset";
        return false;
    }
    FromPoText(original);
    FromPoText(translation);
    ForeignCharacter foreign;
    if (!Utf8ToEightBit(id, &entry.id, &foreign)) {
        *error = "the msgctxt \"" + std::string(context) + "\" is not UTF-8";
        return false;
    }
    entry.id = std::move(id);  // kept as written, for the report
    if (!ReadScriptText(original, &entry.original, &foreign, keepUtf8)) {
        *error = "the msgid of \"" + entry.id + "\" is not UTF-8";
        return false;
    }
    entry.originalForeign = foreign.column != 0;
    if (!ReadScriptText(translation, &entry.translation, &foreign, keepUtf8)) {
        *error = "the msgstr of \"" + entry.id + "\" is not UTF-8";
        return false;
    }
    entry.foreignColumn = foreign.column;
    entry.foreignCodePoint = foreign.codePoint;
    entry.fuzzy = po_message_is_fuzzy(message) != 0;
    entry.plural = po_message_msgid_plural(message) != nullptr;
    entry.utf8 = keepUtf8;
    script->push_back(std::move(entry));
    return true;
}

}  // namespace

std::string PoComment(const ScriptEntry& entry) {
    std::string comment = "row " + std::to_string(entry.row) + ", " + std::to_string(entry.size) +
                          (entry.size == 1 ? " byte" : " bytes");
    if (entry.record)
        comment += ", sprite " + std::to_string(entry.sprite) + ", movement " +
                   std::to_string(entry.movement);
    if (entry.cut) comment += ", text cut to the edit box's 4000 characters";
    return comment;
}

Valued<std::string> FormatPo(const Script& script, const PoHeader& header) {
    Valued<std::string> made;
    // The library writes only to a named file, and a failed write is fatal
    // to it; writing into memory leaves the real write, and its errors, to us.
    const int fd = memfd_create("quillmark-po", MFD_CLOEXEC);
    if (fd < 0) {
        made.message = std::string("Cannot make room for the PO text: ") + std::strerror(errno);
        return made;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    PoFile file(po_file_create());
    po_message_iterator_t it = po_message_iterator(file.get(), nullptr);
    po_message_t head = po_message_create();
    po_message_set_msgid(head, "");
    po_message_set_msgstr(head, HeaderText(header).c_str());
    po_message_insert(it, head);
    std::string comment;
    for (const ScriptEntry& entry : script) {
        po_message_t m = po_message_create();
        po_message_set_msgctxt(m, entry.id.c_str());
        po_message_set_msgid(m, ToPoText(entry.original, entry.utf8).c_str());
        po_message_set_msgstr(m, ToPoText(entry.translation, entry.utf8).c_str());
        comment = PoComment(entry);
        comment += '\n';
        po_message_set_extracted_comments(m, comment.c_str());
        po_message_insert(it, m);
    }
    po_message_iterator_free(it);

    PoProblems problems;
    po_file_t target = file.get();
    const char* name = path.c_str();
    const bool finished =
        Guarded(problems, [target, name] { po_file_write(target, name, &kHandler); });
    made.ok = finished && problems.errors.empty();
    if (!made.ok)
        made.message = "Cannot write the PO file: " + (problems.errors.empty()
                                                           ? std::string("the PO library gave up")
                                                           : problems.errors.front());
    else
        made.ok = ReadAll(fd, &made.value, &made.message);
    close(fd);
    return made;
}

ScriptRead ReadPo(const std::string& path, bool keepUtf8) {
    ScriptRead read;
    Script* script = &read.value;
    std::string* characterTable = &read.characterTable;
    const auto fail = [&read](std::string message) {
        read.value.clear();
        read.characterTable.clear();
        read.message = std::move(message);
        return std::move(read);
    };
    // The library opens the file by name and reads it whole, so it is
    // checked first the way every file read is: a FIFO or device would
    // block it, a folder or a huge file is refused before it gets one.
    ReadableFile checked;
    if (const Result opened = checked.Open(path, kScriptFileLimit); !opened.ok) {
        return fail(opened.message);
    }
    // The library is given the file just checked, not whatever the path
    // names by the time it opens it.
    std::string name = "/proc/self/fd/" + std::to_string(checked.Descriptor());
    if (access(name.c_str(), R_OK) != 0) name = path;

    PoProblems problems;
    po_file_t raw = nullptr;
    const char* library = name.c_str();
    errno = 0;
    const bool finished =
        Guarded(problems, [&raw, library] { raw = po_file_read(library, &kHandler); });
    PoFile file(raw);
    if (name != path)  // what the library says names the file as the user does
        for (std::string& problem : problems.errors)
            for (size_t at = 0; (at = problem.find(name, at)) != std::string::npos;
                 at += path.size())
                problem.replace(at, name.size(), path);
    if (!finished || !file || !problems.errors.empty()) {
        return fail(file || !finished ? FirstError(path, problems)
                                      : "Cannot read " + path + ": " + SystemReason(errno));
    }

    const char* const* domains = po_file_domains(file.get());
    for (const char* const* domain = domains; domain && *domain; ++domain) {
        char* header = const_cast<char*>(po_file_domain_header(file.get(), *domain));  // a copy
        const std::string charset = CharsetOf(header);
        if (char* field = header ? po_header_field(header, "X-Character-Table") : nullptr) {
            *characterTable = field;
            std::free(field);
        }
        std::free(header);
        ToUtf8 convert(charset);
        if (!convert.ok()) {
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once, leaving the loop
            return fail("Cannot read " + path + ": its charset \"" + charset + "\" is not known");
        }
        po_message_iterator_t it = po_message_iterator(file.get(), *domain);
        std::string problem;
        for (po_message_t m; (m = po_next_message(it)) != nullptr;) {
            if (po_message_is_obsolete(m)) continue;
            if (!po_message_msgctxt(m) && !*po_message_msgid(m)) continue;  // the header
            if (!TakeMessage(m, convert, keepUtf8, script, &problem)) break;
        }
        po_message_iterator_free(it);
        if (!problem.empty()) {
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once, leaving the loop
            return fail("Cannot read " + path + ": " + problem + ".");
        }
    }
    if (const Result once = FindRepeatedId(*script); !once.ok)
        return fail("Cannot read " + path + ": " + once.message);
    read.ok = true;
    return read;
}

}  // namespace qm
