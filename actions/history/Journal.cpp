#include "actions/history/Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "actions/patch/FileBytes.h"
#include "rom/FileWriter.h"

namespace qm {

const char* const kJournalCaption = "Interrupted Write";

namespace {

constexpr char kMagic[8] = {'Q', 'M', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr uint32_t kVersion = 1;
constexpr size_t kJournalHeadSize = 8 + 4 + 8 + 4;
constexpr size_t kRecordHead = 8 + 4;  // offset, length; then the bytes and the CRC

void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t Get(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t{in[i]} << (8 * i);
    return value;
}

uint32_t Crc(const uint8_t* data, size_t count) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (count > 0) {
        const uInt n = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
        crc = crc32(crc, data, n);
        data += n;
        count -= n;
    }
    return static_cast<uint32_t>(crc);
}

// A file system that keeps nothing to sync says so with these.
bool SyncFailed(int fd) { return fsync(fd) != 0 && errno != EINVAL && errno != EROFS; }

// The bytes the file holds now, short where it ends.
bool ReadAt(int fd, int64_t offset, size_t count, std::vector<uint8_t>* out) {
    out->resize(count);
    size_t done = 0;
    while (done < count) {
        const ssize_t n =
            pread(fd, out->data() + done, count - done, static_cast<off_t>(offset) + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    out->resize(done);
    return true;
}

// The image's own file, opened again beside its stream: read from the file
// itself (not the read cache) and synced. -1 when it cannot be.
int OpenImageFile(const RomImage& image) {
    const int fd = open(image.Path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (!image.IsSameFile(fd)) {
        close(fd);
        errno = ESTALE;
        return -1;
    }
    return fd;
}

// The write scopes that keep a journal now, one per image.
std::vector<JournaledWrite*>& Roots() {
    static std::vector<JournaledWrite*> roots;
    return roots;
}

volatile std::sig_atomic_t g_interrupted = 0;
InterruptedWriteAction g_action = nullptr;

extern "C" void NoteInterrupt(int signal) { g_interrupted = signal; }

// The handlers while journaled writes are made; the ones before, to put back.
struct SignalState {
    int depth = 0;
    struct sigaction interrupt, terminate, fileSize;
};
SignalState& Signals() {
    static SignalState state;
    return state;
}

void CatchSignals() {
    SignalState& s = Signals();
    if (s.depth++ > 0) return;
    g_interrupted = 0;
    struct sigaction note {};
    note.sa_handler = NoteInterrupt;
    sigemptyset(&note.sa_mask);
    note.sa_flags = SA_RESTART;
    sigaction(SIGINT, &note, &s.interrupt);
    sigaction(SIGTERM, &note, &s.terminate);
    // Past a file size limit the write then fails with EFBIG and is taken back.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &s.fileSize);
}

void ReleaseSignals() {
    SignalState& s = Signals();
    if (s.depth == 0 || --s.depth > 0) return;
    sigaction(SIGINT, &s.interrupt, nullptr);
    sigaction(SIGTERM, &s.terminate, nullptr);
    sigaction(SIGXFSZ, &s.fileSize, nullptr);
}

std::string Runs(size_t count) { return std::to_string(count) + (count == 1 ? " run" : " runs"); }

// Writes every record back, the last first, so each byte ends as it was
// before the first write; then syncs. Stops at the first failure.
Result PutBack(RomImage& image, int fd, const std::vector<JournalRecord>& records) {
    // The put-back is no write of a command: nobody watches it.
    WriteObserver* const observer = image.GetWriteObserver();
    image.SetWriteObserver(nullptr);
    std::string error;
    bool ok = true;
    for (auto it = records.rbegin(); ok && it != records.rend(); ++it) {
        const Result written = image.Write(it->offset, it->bytes.data(), it->bytes.size());
        if (!(ok = written.ok)) error = written.message;
    }
    image.SetWriteObserver(observer);
    if (!ok) return Result::Failed(error);
    if (fd >= 0 && SyncFailed(fd))
        return Result::Failed("Cannot flush " + image.Path() + " to disk: " + SystemReason(errno));
    return Result::Done();
}

}  // namespace

std::string JournalPath(const std::string& imagePath) { return imagePath + ".journal"; }

std::vector<uint8_t> JournalHeader(int64_t imageSize) {
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    Put(out, kVersion, 4);
    Put(out, static_cast<uint64_t>(imageSize), 8);
    Put(out, Crc(out.data(), out.size()), 4);
    return out;
}

std::vector<uint8_t> JournalRecordBytes(const JournalRecord& record) {
    std::vector<uint8_t> out;
    out.reserve(kRecordHead + record.bytes.size() + 4);
    Put(out, static_cast<uint64_t>(record.offset), 8);
    Put(out, record.bytes.size(), 4);
    out.insert(out.end(), record.bytes.begin(), record.bytes.end());
    Put(out, Crc(out.data(), out.size()), 4);
    return out;
}

namespace {

// "IMAGE is being written by another program."
std::string InUseMessage(const std::string& imagePath) {
    return imagePath + " is being written by another program.";
}

// Reads the journal under a lock of its own (lock: LOCK_SH or LOCK_EX): the
// program whose write is in progress holds it, so that write's journal is
// never taken for an interrupted one. *fd gets the journal, open and
// locked, for the caller to close; -1 when it was not opened.
JournalReadResult ReadLocked(const std::string& imagePath, int64_t imageSize, int lock, int* fd) {
    JournalReadResult result;
    result.caption = kJournalCaption;
    const std::string path = JournalPath(imagePath);
    *fd = -1;
    auto damaged = [&](const std::string& why) {
        result.state = JournalReadResult::State::Damaged;
        result.records.clear();
        result.message = path + " is damaged (" + why + "). It is left as it is, and " + imagePath +
                         " is not written while it lies there.";
        return result;
    };
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            result.message =
                "No write to " + imagePath + " was interrupted: there is no " + path + ".";
            return result;
        }
        return damaged(SystemReason(errno));
    }
    // A journal is never a link, a folder or a device: none is read.
    if (!S_ISREG(st.st_mode)) return damaged("it is not a regular file");
    const int opened = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (opened < 0) return damaged("it cannot be read: " + SystemReason(errno));
    if (flock(opened, lock | LOCK_NB) != 0) {
        const int err = errno;
        close(opened);
        if (err != EWOULDBLOCK) return damaged("it cannot be locked: " + SystemReason(err));
        result.state = JournalReadResult::State::InUse;
        result.message = InUseMessage(imagePath);
        return result;
    }
    *fd = opened;
    // A writer removes its journal before it lets the lock go: one that is
    // gone once the lock is had was no interrupted write's.
    struct stat held;
    if (fstat(opened, &held) != 0 || lstat(path.c_str(), &st) != 0 || held.st_dev != st.st_dev ||
        held.st_ino != st.st_ino) {
        result.message = "No write to " + imagePath + " was interrupted: there is no " + path + ".";
        return result;
    }
    std::vector<uint8_t> bytes;
    if (fstat(opened, &st) != 0 || !ReadAt(opened, 0, static_cast<size_t>(st.st_size), &bytes))
        return damaged("it cannot be read: " + SystemReason(errno));
    if (bytes.size() < kJournalHeadSize ||
        !std::equal(kMagic, kMagic + sizeof kMagic, bytes.begin()))
        return damaged("it is not a journal of this program");
    if (Get(bytes.data() + 8, 4) != kVersion) return damaged("it is of an unknown version");
    if (Get(bytes.data() + 20, 4) != Crc(bytes.data(), 20))
        return damaged("its header does not match its checksum");
    result.imageSize = static_cast<int64_t>(Get(bytes.data() + 12, 8));

    size_t at = kJournalHeadSize;
    while (at < bytes.size()) {
        const size_t left = bytes.size() - at;
        if (left < kRecordHead) break;  // cut off before its write was made
        const uint64_t offset = Get(bytes.data() + at, 8);
        const uint64_t length = Get(bytes.data() + at + 8, 4);
        if (left - kRecordHead < length + 4) break;
        const size_t size = kRecordHead + static_cast<size_t>(length);
        if (Get(bytes.data() + at + size, 4) != Crc(bytes.data() + at, size)) {
            // The last record may be cut mid-way; one before another is damage.
            if (at + size + 4 == bytes.size()) break;
            return damaged("a record at byte " + std::to_string(at) +
                           " does not match its checksum");
        }
        if (offset > static_cast<uint64_t>(result.imageSize) ||
            length > static_cast<uint64_t>(result.imageSize) - offset)
            return damaged("a record lies past the end of the image");
        JournalRecord record;
        record.offset = static_cast<int64_t>(offset);
        record.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + kRecordHead),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        result.records.push_back(std::move(record));
        at += size + 4;
    }
    if (result.imageSize != imageSize) {
        result.state = JournalReadResult::State::Mismatched;
        result.records.clear();
        result.message = path + " was kept for a file of " + std::to_string(result.imageSize) +
                         " bytes, and " + imagePath + " has " + std::to_string(imageSize) +
                         ": it is not this image's. It is left as it is, and " + imagePath +
                         " is not written while it lies there.";
        return result;
    }
    result.state = JournalReadResult::State::Ready;
    result.ok = true;
    return result;
}

}  // namespace

JournalReadResult ReadJournal(const std::string& imagePath, int64_t imageSize) {
    int fd = -1;
    JournalReadResult result = ReadLocked(imagePath, imageSize, LOCK_SH, &fd);
    if (fd >= 0) close(fd);
    return result;
}

std::string InterruptedWriteQuestion(const std::string& imagePath) {
    return "A write to " + imagePath + " was interrupted. Put back the bytes it had before?";
}

namespace {

// The refusal while the journal of an interrupted write lies beside the image.
Result JournalRefusal(const RomImage& image) {
    const std::string path = JournalPath(image.Path());
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return Result::Done();
    // A journal its writer still holds is of a write in progress.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    const bool inUse = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0) close(fd);
    if (inUse) return Result::Failed(InUseMessage(image.Path()), kJournalCaption);
    return Result::Failed("A write to " + image.Path() + " was interrupted, and " + path +
                              " still holds the bytes it had before. Nothing was written: "
                              "settle it first (open the image in the editor, or run "
                              "quillmark-cli recover " +
                              image.Path() + ", with --keep to keep the file as it is).",
                          kJournalCaption);
}

}  // namespace

Result CheckNoJournal(const RomImage& image) {
    for (const JournaledWrite* root : Roots())
        if (&root->Image() == &image) return Result::Done();
    return JournalRefusal(image);
}

SettleResult SettleJournal(RomImage& image, bool putBack) {
    SettleResult result;
    result.caption = kJournalCaption;
    std::string error;
    const Valued<int64_t> sizeNow = image.SizeNow();
    if (!sizeNow.ok) {
        result.message = sizeNow.message;
        return result;
    }
    const int64_t size = sizeNow.value;
    // The image's write lock too: no other program writes it while its
    // bytes are put back.
    const ImageWriteLock imageLock(image);
    if (!imageLock.result().ok) {
        result.message = imageLock.result().message;
        return result;
    }
    // Locked for the whole of it: no other program settles it meanwhile.
    int locked = -1;
    const JournalReadResult journal = ReadLocked(image.Path(), size, LOCK_EX, &locked);
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) close(fd);
        }
    } unlock{locked};
    if (!journal.ok) {
        result.message = journal.message;
        return result;
    }
    const std::string path = JournalPath(image.Path());
    if (putBack) {
        const int fd = OpenImageFile(image);
        if (fd < 0) {
            result.message = "Cannot open " + image.Path() +
                             " to flush it: " + SystemReason(errno) + ". " + path + " is kept.";
            return result;
        }
        const Result putBackBytes = PutBack(image, fd, journal.records);
        close(fd);
        if (!putBackBytes.ok) {
            result.message = "The bytes of the interrupted write cannot all be put back: " +
                             putBackBytes.message + ". " + path + " is kept.";
            return result;
        }
        result.records = journal.records.size();
    }
    if (unlink(path.c_str()) != 0) {
        result.message = "Cannot remove " + path + ": " + SystemReason(errno) + ".";
        return result;
    }
    SyncFolderOf(path);
    result.removed = true;
    result.ok = true;
    result.message = putBack ? "Put back " + Runs(result.records) + " of bytes in " + image.Path() +
                                   " as they were before the interrupted write, and removed " +
                                   path + "."
                             : "Kept " + image.Path() + " as it is, and removed " + path + ".";
    return result;
}

void SetInterruptedWriteAction(InterruptedWriteAction action) { g_action = action; }

JournaledWrite::JournaledWrite(RomImage& image) : image_(image), root_(this) {
    for (JournaledWrite* root : Roots())
        if (&root->image_ == &image) root_ = root;
    if (root_ != this) return;
    Roots().push_back(this);
    journalPath_ = JournalPath(image.Path());
    previous_ = image.GetWriteObserver();
    image.SetWriteObserver(this);
    CatchSignals();
}

JournaledWrite::~JournaledWrite() { Finish(); }

const RomImage& JournaledWrite::Image() const { return image_; }

void JournaledWrite::KeepJournal() {
    if (root_ == this) keep_ = true;
}

bool JournaledWrite::Covered(int64_t offset, size_t count) const {
    auto it = covered_.upper_bound(offset);
    if (it == covered_.begin()) return false;
    --it;
    return it->first <= offset && it->second >= offset + static_cast<int64_t>(count);
}

void JournaledWrite::MarkCovered(int64_t offset, size_t count) {
    int64_t lo = offset, hi = offset + static_cast<int64_t>(count);
    auto it = covered_.upper_bound(lo);
    if (it != covered_.begin() && std::prev(it)->second >= lo) --it;
    while (it != covered_.end() && it->first <= hi) {
        lo = std::min(lo, it->first);
        hi = std::max(hi, it->second);
        it = covered_.erase(it);
    }
    covered_.emplace(lo, hi);
}

Result JournaledWrite::Cover(const std::vector<ByteRange>& ranges) {
    if (root_ != this) return root_->Cover(ranges);
    if (finished_) return Result::Failed("The write to " + image_.Path() + " is over.");
    auto failed = [&](std::string why) {
        if (!why.empty() && why.back() == '.') why.pop_back();
        return Result::Failed("Cannot keep the bytes about to be written in " + journalPath_ +
                                  ": " + why + ". Nothing more was written.",
                              kJournalCaption);
    };
    if (imageFd_ < 0) {
        // The journal of an interrupted write is settled first, never replaced.
        if (Result free = JournalRefusal(image_); !free.ok) return free;
        imageFd_ = OpenImageFile(image_);
        if (imageFd_ < 0)
            return failed("cannot open " + image_.Path() + ": " + SystemReason(errno));
    }
    std::vector<JournalRecord> taken;
    for (const ByteRange& range : ranges) {
        if (range.count == 0 || range.offset < 0 || Covered(range.offset, range.count)) continue;
        JournalRecord record;
        record.offset = range.offset;
        if (!ReadAt(imageFd_, range.offset, range.count, &record.bytes))
            return failed("cannot read " + image_.Path() + ": " + SystemReason(errno));
        if (!record.bytes.empty()) taken.push_back(std::move(record));  // else past the end
    }
    const Result appended = Append(taken);
    if (!appended.ok) return failed(appended.message);
    // Covered only once on disk: a write over bytes not kept is never let through.
    for (const JournalRecord& record : taken) MarkCovered(record.offset, record.bytes.size());
    return Result::Done();
}

Result JournaledWrite::Append(const std::vector<JournalRecord>& records) {
    std::vector<uint8_t> bytes;
    for (const JournalRecord& record : records) {
        const std::vector<uint8_t> one = JournalRecordBytes(record);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    if (journalFd_ < 0) {
        // The first part through the one writer: made exclusively, never
        // through a link, flushed to disk before any byte of the image changes.
        struct stat st;
        if (fstat(imageFd_, &st) != 0) return Result::Failed(SystemReason(errno));
        std::vector<uint8_t> file = JournalHeader(st.st_size);
        file.insert(file.end(), bytes.begin(), bytes.end());
        FileWriterOptions options;
        options.image = &image_;
        options.mayReplace = false;
        if (FileWriteResult written = WriteWholeFile(journalPath_, file, options); !written.ok)
            return std::move(written);
        // Held locked while the write lasts, so that no other program takes
        // it for an interrupted write's; the lock goes with this program.
        journalFd_ = open(journalPath_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        struct stat there;
        const bool ours = journalFd_ >= 0 && flock(journalFd_, LOCK_EX | LOCK_NB) == 0 &&
                          fstat(journalFd_, &st) == 0 && S_ISREG(st.st_mode) &&
                          st.st_size == static_cast<off_t>(file.size()) &&
                          lstat(journalPath_.c_str(), &there) == 0 && there.st_dev == st.st_dev &&
                          there.st_ino == st.st_ino;
        if (!ours) {
            // Taken or replaced meanwhile by another program: nothing of
            // the image changed yet, and what lies there is not ours to remove.
            const int err = journalFd_ < 0 ? errno : EBUSY;
            if (journalFd_ >= 0) close(journalFd_);
            journalFd_ = -1;
            return Result::Failed(SystemReason(err));
        }
    } else if (!bytes.empty()) {
        if (!WriteAllTo(journalFd_, bytes.data(), bytes.size()) || SyncFailed(journalFd_))
            return Result::Failed(SystemReason(errno));
    }
    for (const JournalRecord& record : records) records_.push_back(record);
    return Result::Done();
}

Result JournaledWrite::BeforeWrite(RomImage& image, int64_t offset, size_t count) {
    if (previous_) {
        Result allowed = previous_->BeforeWrite(image, offset, count);
        if (!allowed.ok) return allowed;
    }
    if (&image != &image_ || finished_) return Result::Done();
    if (g_interrupted) PutBackAndExit();
    if (Covered(offset, count)) return Result::Done();
    return Cover({{offset, count}});
}

void JournaledWrite::AfterWrite(RomImage& image, int64_t offset, const uint8_t* data,
                                size_t count) {
    if (previous_) previous_->AfterWrite(image, offset, data, count);
}

void JournaledWrite::Finish() {
    if (root_ != this || finished_) return;
    if (g_interrupted) PutBackAndExit();
    finished_ = true;
    if (image_.GetWriteObserver() == this) image_.SetWriteObserver(previous_);
    if (journalFd_ >= 0) {
        // Only once every write is on disk may the bytes before them go,
        // and only then the lock that says the write is at work.
        const bool synced = !SyncFailed(imageFd_);
        if (synced && !keep_) {
            unlink(journalPath_.c_str());
            SyncFolderOf(journalPath_);
        }
        close(journalFd_);
        journalFd_ = -1;
    }
    if (imageFd_ >= 0) close(imageFd_);
    imageFd_ = -1;
    auto& roots = Roots();
    roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
    ReleaseSignals();
}

void JournaledWrite::PutBackAndExit() {
    const Result putBack = imageFd_ < 0 ? Result::Done() : PutBack(image_, imageFd_, records_);
    const bool restored = putBack.ok;
    if (journalFd_ >= 0 && restored) {
        unlink(journalPath_.c_str());
        SyncFolderOf(journalPath_);
    }
    const Result what = Result::Failed(
        restored ? "The write to " + image_.Path() +
                       " was interrupted; every byte it had changed was put back."
                 : "The write to " + image_.Path() +
                       " was interrupted, and its bytes cannot all be put back: " +
                       putBack.message + "\n" + journalPath_ +
                       " keeps them: quillmark-cli recover " + image_.Path() + " puts them back.",
        kJournalCaption);
    if (g_action)
        g_action(what);
    else
        std::fprintf(stderr, "%s\n", what.message.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace qm
