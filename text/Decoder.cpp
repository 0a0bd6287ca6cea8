#include "text/Decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/CharTable.h"
#include "text/ControlCodes.h"

namespace qm {

namespace {

constexpr bool IsCharacter(unsigned b) { return b >= 0x50 && b <= 0xAA; }
constexpr char MapCharacter(uint8_t b) { return static_cast<char>(b - 0x30); }

constexpr std::array<ByteClass, 256> MakeByteClasses() {
    std::array<ByteClass, 256> classes{};
    for (unsigned b = 0; b < 256; ++b) {
        classes[b] = IsCharacter(b)             ? ByteClass::Character
                     : (b >= 0x15 && b <= 0x17) ? ByteClass::DictionaryRef
                                                : ByteClass::ControlCode;
    }
    return classes;
}
// The class of every byte value, looked up once per item.
constexpr std::array<ByteClass, 256> kByteClasses = MakeByteClasses();

constexpr size_t kWordLength = kDictionaryWordSize - 1;  // characters of a word at most

// Characters in blocks of 32 bytes: a run shorter than a block, which is most
// runs, costs one block and no branch per byte.
constexpr size_t kBlock = 32;

// The number of characters the 32 bytes at in start with (0 to 32); all 32
// bytes are written to out mapped, characters or not.
inline size_t CharacterBlock(const uint8_t* in, char* out) {
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi8(0x50);
    const __m128i span = _mm_set1_epi8(0xAA - 0x50);
    const __m128i map = _mm_set1_epi8(0x30);
    unsigned characters = 0;
    for (int half = 0; half < 2; ++half) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + half);
        const __m128i above = _mm_sub_epi8(bytes, low);
        const __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(above, span), above);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + half, _mm_sub_epi8(bytes, map));
        characters |= static_cast<unsigned>(_mm_movemask_epi8(inside)) << (16 * half);
    }
    const uint64_t stops = ~static_cast<uint64_t>(characters);  // bit 32 always set
    return static_cast<size_t>(__builtin_ctzll(stops));
#else
    size_t run = 0;
    while (run < kBlock && IsCharacter(in[run])) {
        out[run] = MapCharacter(in[run]);
        ++run;
    }
    return run;
#endif
}

// A character byte outside the ranges a table overrides (CharTable's
// OverriddenFirst and OverriddenSpan).
inline bool IsPlain(uint8_t b, const uint8_t* first, const uint8_t* span) {
    if (!IsCharacter(b)) return false;
    for (int k = 0; k < CharTable::kStretches; ++k)
        // NOLINTNEXTLINE(bugprone-implicit-widening-of-multiplication-result): k < kStretches
        if (static_cast<uint8_t>(b - first[16 * k]) <= span[16 * k]) return false;
    return true;
}

#if defined(__SSE2__)
// IsPlain for 16 bytes: all ones in the lanes that are.
inline __m128i PlainLanes(__m128i bytes, const uint8_t* first, const uint8_t* span) {
    const __m128i above = _mm_sub_epi8(bytes, _mm_set1_epi8(0x50));
    __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(above, _mm_set1_epi8(0xAA - 0x50)), above);
    for (int k = 0; k < CharTable::kStretches; ++k) {
        const __m128i start = _mm_load_si128(reinterpret_cast<const __m128i*>(first) + k);
        const __m128i width = _mm_load_si128(reinterpret_cast<const __m128i*>(span) + k);
        const __m128i into = _mm_sub_epi8(bytes, start);
        inside = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_min_epu8(into, width), into), inside);
    }
    return inside;
}
#endif

// Whether the first length characters of a dictionary word (stored mapped)
// are all plain character bytes, so that the word is copied as it stands.
inline bool WordIsPlain(const char* word, size_t length, const uint8_t* first,
                        const uint8_t* span) {
#if defined(__SSE2__)
    const __m128i map = _mm_set1_epi8(0x30);
    const __m128i head = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(word)), map);
    const __m128i tail =
        _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(word + 8)), map);
    const unsigned plain = static_cast<unsigned>(_mm_movemask_epi8(PlainLanes(head, first, span))) |
                           static_cast<unsigned>(_mm_movemask_epi8(PlainLanes(tail, first, span)))
                               << 8;
    const unsigned wanted = (1u << length) - 1;
    return (plain & wanted) == wanted;
#else
    for (size_t i = 0; i < length; ++i)
        if (!IsPlain(static_cast<uint8_t>(static_cast<unsigned char>(word[i]) + 0x30), first, span))
            return false;
    return true;
#endif
}

// CharacterBlock for a table: the run stops also at a byte inside the
// ranges the table overrides (first[k] to first[k] + span[k]).
inline size_t TableBlock(const uint8_t* in, char* out, const uint8_t* first, const uint8_t* span) {
#if defined(__SSE2__)
    const __m128i map = _mm_set1_epi8(0x30);
    unsigned characters = 0;
    for (int half = 0; half < 2; ++half) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + half);
        characters |= static_cast<unsigned>(_mm_movemask_epi8(PlainLanes(bytes, first, span)))
                      << (16 * half);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + half, _mm_sub_epi8(bytes, map));
    }
    const uint64_t stops = ~static_cast<uint64_t>(characters);  // bit 32 always set
    return static_cast<size_t>(__builtin_ctzll(stops));
#else
    size_t run = 0;
    for (; run < kBlock && IsPlain(in[run], first, span); ++run) out[run] = MapCharacter(in[run]);
    return run;
#endif
}

// strnlen(word, kWordLength) without a call and without a branch per length.
inline size_t WordLength(const char* word) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word + 8));
    const unsigned head = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, zero)));
    const unsigned tail = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(last, zero)));
    const unsigned zeros = head | (tail << 8) | (1u << kWordLength);  // bytes 0-15, 8-23, 24
    return static_cast<size_t>(__builtin_ctz(zeros));
#else
    return strnlen(word, kWordLength);
#endif
}

}  // namespace

ByteClass ClassifyByte(uint8_t b) { return kByteClasses[b]; }

void TextSink::Append(const char* text) {
    while (*text && length + 1 < capacity) buffer[length++] = *text++;
    if (*text) cut = true;
    if (capacity > 0) buffer[length] = 0;
}

void TextSink::Append(const char* text, size_t count) {
    const size_t room = capacity > length ? static_cast<size_t>(capacity - 1 - length) : 0;
    const size_t kept = std::min(count, room);
    if (kept < count) cut = true;
    if (kept > 0) std::memcpy(buffer + length, text, kept);
    length += static_cast<int>(kept);
    if (capacity > 0) buffer[length] = 0;
}

Dictionary LoadDictionary(const RomImage& image) {
    Dictionary dictionary;
    ImageReader reader(image, kDictionaryOffset);
    bool atEnd = false;
    for (int entry = 1; entry < kDictionaryEntries; ++entry) {
        char* word = dictionary[static_cast<size_t>(entry)];
        int length = 0;
        while (!atEnd) {
            const int b = reader.Get();
            if (b < 0) {
                atEnd = true;  // the end of the image ends this word and the table
                break;
            }
            if (b == 0) break;
            // Past 24 characters the word is cut, but reading goes on to its zero.
            if (length < kDictionaryWordSize - 1) word[length++] = static_cast<char>(b - 0x30);
        }
        word[length] = 0;
    }
    return dictionary;
}

// ---- StringDecoder ----

namespace {

// The image's bytes from the reader's position on, as ImageReader::Peek hands
// them out.
struct Window {
    const uint8_t* bytes;
    size_t available;
};

inline Window Refill(ImageReader& reader, size_t used) {
    reader.Skip(used);
    Window window{};  // Peek leaves bytes unset at the end of the file
    window.available = reader.Peek(&window.bytes);
    return window;
}

// What a byte begins, for the decoder's dispatch. A code that never takes
// bytes after it is told apart: consuming it then waits on no lookup of its
// length, which keeps runs of such codes (the expanded area's filler) fast.
enum class Item : uint8_t { Characters, Word, Code, LoneCode };

void FillItems(const ByteClass* classes, Item* items) {
    for (unsigned b = 0; b < 256; ++b) {
        const uint8_t code = static_cast<uint8_t>(b);
        const ControlCodeRow* row = HasSubCode(code) ? nullptr : FindControlCode(code, kNoSubCode);
        switch (classes[b]) {
            case ByteClass::Character:
                items[b] = Item::Characters;
                break;
            case ByteClass::DictionaryRef:
                items[b] = Item::Word;
                break;
            case ByteClass::ControlCode:
                items[b] = !HasSubCode(code) && (!row || row->n == 0) ? Item::LoneCode : Item::Code;
                break;
        }
    }
}

struct ItemTable {
    uint8_t items[256];
    ItemTable() {
        Item made[256];
        FillItems(kByteClasses.data(), made);
        for (unsigned b = 0; b < 256; ++b) items[b] = static_cast<uint8_t>(made[b]);
    }
};

}  // namespace

void MakeDecoderItems(const ByteClass* classes, bool lineBreaks, uint8_t* items) {
    Item made[256];
    FillItems(classes, made);
    // Under *00 the line break leaves the lone codes: Code tells it apart.
    if (lineBreaks) made[0] = Item::Code;
    for (unsigned b = 0; b < 256; ++b) items[b] = static_cast<uint8_t>(made[b]);
}

namespace {

// Built on first use, after the control-code rows it reads.
inline const ItemTable& Items() {
    static const ItemTable table;
    return table;
}

struct Source {
    ImageReader& reader;
    const Dictionary& dictionary;
};

// One decode's state and its steps. It lives on the stack of one call, its
// steps are inlined there and nothing takes its address, so the compiler
// keeps the text's length, the size and the buffer position in registers
// although every step stores characters through a char pointer.
// kTable: through a character table, whose classes and letters replace the
// character mapping; a decode without one never looks at it.
template <bool kCodes, bool kLog, bool kTable = false>
class Steps {
public:
    // source: the reader and the dictionary, which only a refill and a word
    // read, behind one pointer so that the hot loops keep a register free.
    Steps(const Source& source, InterpreterLogState& log, TextSink& out, int32_t size,
          const CharTable* table = nullptr)
        : source_(source),
          table_(table),
          log_(log.sink),
          out_(out.buffer),
          capacity_(out.capacity),
          length_(out.length),
          size_(size),
          logFlags_(static_cast<uint8_t>((log.FirstLogItem ? kFirstItem : 0) |
                                         (log.PrevCodeKnown ? kCodeKnown : 0))) {}

    // Items until END OF STRING, or until the size reaches the limit.
    [[gnu::always_inline]] void Run() {
        const uint8_t* const items = kTable ? table_->DecoderItems() : Items().items;
        while (size_ < kEditTextSize) {
            const uint8_t b = Take();
            switch (static_cast<Item>(items[b])) {
                case Item::Characters:
                    Characters();
                    break;
                case Item::Word:
                    Word(b);
                    break;
                case Item::Code:
                    if (kTable && b == 0) {
                        LineBreak();
                        break;
                    }
                    if (Code(b, false)) return;
                    break;
                case Item::LoneCode:
                    if (LoneCodes(b, items)) return;
                    break;
            }
        }
    }

    // The rest of a code whose byte was taken, counted and grouped already.
    [[gnu::always_inline]] bool CodeBytes(uint8_t code) {
        const ControlCodeRow* row = FindControlCode(code, HasSubCode(code) ? Look() : kNoSubCode);
        return Consume(code, row, row ? static_cast<size_t>(row->n) : 0);
    }

    // Back into the reader, the text, the size and the log state.
    [[gnu::always_inline]] void Finish(TextSink& out, InterpreterLogState& log, int32_t& size) {
        source_.reader.Skip(used_);
        if (kCodes && groupOpen_) Put(']');
        if (capacity_ > 0) out_[length_] = 0;
        out.length = length_;
        if (cut_) out.cut = true;
        size = size_;
        log.FirstLogItem = (logFlags_ & kFirstItem) != 0;
        log.PrevCodeKnown = (logFlags_ & kCodeKnown) != 0;
    }

private:
    // The one way a code is consumed, whether the decoder met it or
    // InterpretControlCode was handed it: its n bytes after the code byte
    // into the group and the size, its log line and both flags. True when
    // the code ends the string.
    [[gnu::always_inline]] bool Consume(uint8_t code, const ControlCodeRow* row, size_t n) {
        uint8_t bytes[8] = {};
        if (available_ - used_ >= n) {
            if (kCodes || kLog) std::copy(buffered_ + used_, buffered_ + used_ + n, bytes);
            used_ += n;
        } else {
            for (size_t i = 0; i < n; ++i) bytes[i] = Take();
        }
        if (kCodes) {
            for (size_t i = 0; i < n; ++i) PutHexByte(' ', bytes[i]);
        }
        size_ += static_cast<int32_t>(n);
        if (kLog) {
            // Each listed code on a line of its own; a run of unlisted ones on one.
            if (!(logFlags_ & kFirstItem) && (row || (logFlags_ & kCodeKnown))) log_.Append("\r\n");
            if (row) {
                DescribeControlCode(*row, bytes + (row->subCode == kNoSubCode ? 0 : 1), log_);
            } else {
                log_.AppendHex(code, "");
                log_.Append(' ');
            }
        }
        logFlags_ = row ? kCodeKnown : 0;  // no longer the first item
        return code == 0x02;
    }

    // A byte past the end of the file reads as 0xFF and the position moves
    // on, as ImageReader::Get does.
    [[gnu::always_inline]] uint8_t Take() {
        if (used_ == available_) {
            Fetch();
            if (available_ == 0) {
                source_.reader.Skip(1);
                return 0xFF;
            }
        }
        return buffered_[used_++];
    }
    // The next byte without taking it: a code's sub-code picks its row.
    [[gnu::always_inline]] uint8_t Look() {
        if (used_ == available_) {
            Fetch();
            if (available_ == 0) return 0xFF;
        }
        return buffered_[used_];
    }
    [[gnu::always_inline]] void Fetch() {
        const Window window = Refill(source_.reader, used_);
        buffered_ = window.bytes;
        available_ = window.available;
        used_ = 0;
    }

    [[gnu::always_inline]] void Put(char c) {
        if (length_ + 1 < capacity_)
            out_[length_++] = c;
        else
            cut_ = true;
    }
    [[gnu::always_inline]] void PutHexByte(char prefix, uint8_t byte) {
        if (length_ + 3 < capacity_) {
            out_[length_] = prefix;
            PutHex(out_ + length_ + 1, byte);
            length_ += 3;
            return;
        }
        Put(prefix);
        Put(HexDigit(byte >> 4));
        Put(HexDigit(byte));
    }

    // Text after a code starts a new log line and closes the code's group.
    [[gnu::always_inline]] void BeginText() {
        if (kLog && previous_ == ByteClass::ControlCode) log_.Append("\r\n");
        if (kCodes && groupOpen_) {
            Put(']');
            groupOpen_ = false;
        }
    }

    // The character just taken and every character after it in the buffered
    // bytes, up to the size limit; a run that reaches the end of the buffer
    // goes on as the next item.
    [[gnu::always_inline]] void Characters() {
        if (kTable) return TableCharacters();
        BeginText();
        const uint8_t* const first = buffered_ + used_ - 1;  // never read past the end
        const size_t limit =
            std::min(available_ - used_ + 1, static_cast<size_t>(kEditTextSize - size_));
        const size_t room = capacity_ > length_ ? static_cast<size_t>(capacity_ - 1 - length_) : 0;
        char* const out = out_ + length_;
        // Whole blocks while they lie inside both; then byte by byte, counted
        // up to the limit and kept while there is room.
        const size_t blocks = std::min(limit, room);
        size_t run = 0;
        bool ended = false;
        while (!ended && run + kBlock <= blocks) {
            const size_t block = CharacterBlock(first + run, out + run);
            run += block;
            ended = block < kBlock;
        }
        while (!ended && run < limit && IsCharacter(first[run])) {
            if (run < room) out[run] = MapCharacter(first[run]);
            ++run;
        }
        length_ += static_cast<int>(std::min(run, room));
        if (run > room) cut_ = true;
        if (kLog) {
            for (size_t i = 0; i < run; ++i) log_.Append(MapCharacter(first[i]));
        }
        used_ += run - 1;
        size_ += static_cast<int32_t>(run);
        logFlags_ &= kCodeKnown;  // no longer the first item
        previous_ = ByteClass::Character;
    }

    // An entry's text whole, or nothing and the text is cut.
    [[gnu::always_inline]] void PutShown(uint8_t byte) {
        const CharTable::Shown& shown = table_->ShownAs(byte);
        const char* text = table_->Pool() + shown.offset;
        if (shown.length <= 16 && length_ + 16 < capacity_) {
            std::memcpy(out_ + length_, text, 16);  // the pool is padded for it
            length_ += static_cast<int>(shown.length);
        } else if (length_ + static_cast<int64_t>(shown.length) < capacity_) {
            std::memcpy(out_ + length_, text, shown.length);
            length_ += static_cast<int>(shown.length);
        } else {
            cut_ = true;
        }
    }

    // Characters() through the table: a byte it overrides (or adds) alone,
    // else a run of those it leaves as they are, by the block as without
    // one; the byte that ends the run is the next item.
    [[gnu::always_inline]] void TableCharacters() {
        BeginText();
        const uint8_t* const first = buffered_ + used_ - 1;
        const uint8_t* const starts = table_->OverriddenFirst();
        const uint8_t* const spans = table_->OverriddenSpan();
        size_t run = 1;
        if (!IsPlain(first[0], starts, spans)) {
            PutShown(first[0]);
        } else {
            const size_t limit =
                std::min(available_ - used_ + 1, static_cast<size_t>(kEditTextSize - size_));
            const size_t room =
                capacity_ > length_ ? static_cast<size_t>(capacity_ - 1 - length_) : 0;
            char* const out = out_ + length_;
            const size_t blocks = std::min(limit, room);
            run = 0;
            bool ended = false;
            while (!ended && run + kBlock <= blocks) {
                const size_t block = TableBlock(first + run, out + run, starts, spans);
                run += block;
                ended = block < kBlock;
            }
            while (!ended && run < limit && IsPlain(first[run], starts, spans)) {
                if (run < room) out[run] = MapCharacter(first[run]);
                ++run;
            }
            length_ += static_cast<int>(std::min(run, room));
            if (run > room) cut_ = true;
        }
        if (kLog) {
            for (size_t i = 0; i < run; ++i) log_.Append(MapCharacter(first[i]));
        }
        used_ += run - 1;
        size_ += static_cast<int32_t>(run);
        logFlags_ &= kCodeKnown;  // no longer the first item
        previous_ = ByteClass::Character;
    }

    // A line-break code under *00: CR LF in the text, the code in the log.
    [[gnu::always_inline]] void LineBreak() {
        size_ += 1;
        if (groupOpen_) {
            Put(']');
            groupOpen_ = false;
        }
        Put('\r');
        Put('\n');
        previous_ = ByteClass::ControlCode;
        (void)Consume(0, FindControlCode(0, kNoSubCode), 0);  // 00 never ends the string
    }

    [[gnu::always_inline]] void Word(uint8_t first) {
        BeginText();
        const uint8_t second = Take();
        // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): first is 15 to 17, the index under 768
        const char* word = source_.dictionary[static_cast<size_t>((first - 0x15) * 256 + second)];
        const size_t length = WordLength(word);
        if (kTable &&
            !WordIsPlain(word, length, table_->OverriddenFirst(), table_->OverriddenSpan())) {
            for (size_t i = 0; i < length; ++i)
                PutShown(static_cast<uint8_t>(static_cast<unsigned char>(word[i]) + 0x30));
        } else if (static_cast<size_t>(length_) + kWordLength < static_cast<size_t>(capacity_)) {
            std::memcpy(out_ + length_, word, kWordLength);  // the whole entry in one copy
            length_ += static_cast<int>(length);
        } else {
            for (size_t i = 0; i < length; ++i) Put(word[i]);
        }
        if (kLog) log_.Append(word, length);
        size_ += 2;
        logFlags_ &= kCodeKnown;  // no longer the first item
        previous_ = ByteClass::DictionaryRef;
    }

    // A lone code just taken, and the lone codes after it in the buffered
    // bytes: runs of them need no dispatch per byte.
    [[gnu::always_inline]] bool LoneCodes(uint8_t code, const uint8_t* items) {
        for (;;) {
            if (Code(code, true)) return true;
            if (used_ == available_ || size_ >= kEditTextSize) return false;
            code = buffered_[used_];
            if (static_cast<Item>(items[code]) != Item::LoneCode) return false;
            ++used_;
        }
    }

    // A code byte just taken; a lone code takes no bytes after it.
    [[gnu::always_inline]] bool Code(uint8_t code, bool lone) {
        size_ += 1;
        if (kCodes) {
            PutHexByte(groupOpen_ ? ' ' : '[', code);
            groupOpen_ = true;
        }
        previous_ = ByteClass::ControlCode;
        if (lone) return Consume(code, FindControlCode(code, kNoSubCode), 0);
        return CodeBytes(code);
    }

    const Source& source_;
    const CharTable* const table_;
    TextSink& log_;
    char* const out_;
    const int capacity_;
    int length_;
    int32_t size_;
    const uint8_t* buffered_ = nullptr;  // the image's bytes from the reader's position
    size_t used_ = 0;
    size_t available_ = 0;
    bool groupOpen_ = false;
    bool cut_ = false;  // some text did not fit out
    // FirstLogItem and PrevCodeKnown in one byte: a code sets both at once,
    // and the loops keep one register fewer.
    static constexpr uint8_t kFirstItem = 1;
    static constexpr uint8_t kCodeKnown = 2;
    uint8_t logFlags_;
    ByteClass previous_ = ByteClass::Character;
};

template <bool kCodes, bool kLog, bool kTable>
int32_t DecodeWith(ImageReader& reader, const Dictionary& dictionary, InterpreterLogState& log,
                   TextSink& out, int32_t offset, const CharTable* table) {
    reader.Seek(offset);
    log.sink.Clear();
    log.FirstLogItem = true;
    const Source source{reader, dictionary};
    Steps<kCodes, kLog, kTable> steps(source, log, out, 0, table);
    steps.Run();
    int32_t size = 0;
    steps.Finish(out, log, size);
    return size;
}

template <bool kCodes, bool kLog>
bool ConsumeCodeWith(ImageReader& reader, const Dictionary& dictionary, InterpreterLogState& log,
                     TextSink& out, uint8_t code, int32_t& size) {
    const Source source{reader, dictionary};
    Steps<kCodes, kLog> steps(source, log, out, size);
    const bool stop = steps.CodeBytes(code);
    steps.Finish(out, log, size);
    return stop;
}

template <bool kTable>
// NOLINTNEXTLINE(readability-function-size): the decoder keeps no state; all it reads is passed
int32_t DecodeAt(ImageReader& reader, const Dictionary& dictionary, InterpreterLogState& log,
                 TextSink& out, int32_t offset, bool codes, bool logging, const CharTable* table) {
    if (codes) {
        return logging
                   ? DecodeWith<true, true, kTable>(reader, dictionary, log, out, offset, table)
                   : DecodeWith<true, false, kTable>(reader, dictionary, log, out, offset, table);
    }
    return logging ? DecodeWith<false, true, kTable>(reader, dictionary, log, out, offset, table)
                   : DecodeWith<false, false, kTable>(reader, dictionary, log, out, offset, table);
}

// NOLINTNEXTLINE(readability-function-size): the decoder keeps no state; all it reads is passed
int32_t DecodeAt(ImageReader& reader, const Dictionary& dictionary, InterpreterLogState& log,
                 TextSink& out, int32_t offset, bool codes, bool logging, const CharTable* table) {
    if (table) return DecodeAt<true>(reader, dictionary, log, out, offset, codes, logging, table);
    return DecodeAt<false>(reader, dictionary, log, out, offset, codes, logging, nullptr);
}

}  // namespace

int32_t StringDecoder::Decode(int32_t offset) {
    return DecodeAt(reader_, dictionary_, log_, out_, offset, codes_, logging_, table_);
}

bool StringDecoder::ConsumeCode(uint8_t code, int32_t& size) {
    if (codes_) {
        return logging_
                   ? ConsumeCodeWith<true, true>(reader_, dictionary_, log_, out_, code, size)
                   : ConsumeCodeWith<true, false>(reader_, dictionary_, log_, out_, code, size);
    }
    return logging_ ? ConsumeCodeWith<false, true>(reader_, dictionary_, log_, out_, code, size)
                    : ConsumeCodeWith<false, false>(reader_, dictionary_, log_, out_, code, size);
}

// ---- the functions ----

// NOLINTNEXTLINE(readability-function-size): the decoder keeps no state; all it reads is passed
int DecodeString(const RomImage& image, const Dictionary& dictionary, InterpreterLogState& state,
                 int32_t offset, char* out, bool codes, bool log, int32_t& size, bool* cut,
                 const CharTable* table) {
    TextSink text(out, kEditTextSize);
    ImageReader reader(image);
    size = DecodeAt(reader, dictionary, state, text, offset, codes, log, table);
    if (cut) *cut = text.cut;
    return text.length;
}

std::string DecodeText(const RomImage& image, const Dictionary& dictionary, int32_t offset,
                       bool codes, int32_t* size, const CharTable* table) {
    char buffer[kEditTextSize];
    int32_t measured = 0;
    InterpreterLogState own;
    DecodeString(image, dictionary, own, offset, buffer, codes, false, measured, nullptr, table);
    if (size) *size = measured;
    return std::string(buffer);
}

void RenderCodesOnly(const RomImage& image, int32_t offset, int32_t count, char* out, bool* cut) {
    // "[" + three characters a byte, the last blank becoming "]": whole bytes
    // only, as many as fit (1332), so the text stays a well-formed group.
    constexpr int32_t kMaxBytes = (kEditTextSize - 2) / 3;
    TextSink text(out, kEditTextSize);
    ImageReader reader(image, offset);
    text.Append('[');
    const int32_t shown = count < kMaxBytes ? count : kMaxBytes;
    for (int32_t i = 0; i < shown; ++i) {
        text.AppendHex(static_cast<uint8_t>(reader.Get()), "");
        text.Append(' ');
    }
    out[text.length - 1] = ']';
    if (cut) *cut = count > kMaxBytes;
}

}  // namespace qm
