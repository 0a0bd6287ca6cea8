#include "text/StringWalk.h"

#include <algorithm>
#include <cstring>

#include "text/ControlCodes.h"
#include "text/Decoder.h"

namespace qm {
namespace {

// What a byte at the start of an item makes of it, looked up once per byte
// value, so that runs of one-byte items (characters, NEWLINE, the expanded
// area's zeros) are stepped over in a tight loop.
enum class Kind : uint8_t { Single, End, Reference, Code, SubCode };

struct ItemTable {
    Kind kind[256];
    uint8_t taken[256] = {};    // Code: n
    uint8_t address[256] = {};  // Code: the row's address argument
    bool zeroIsSingle = false;
    ItemTable() {
        for (int b = 0; b < 256; ++b) {
            const uint8_t byte = static_cast<uint8_t>(b);
            switch (ClassifyByte(byte)) {
                case ByteClass::Character:
                    kind[b] = Kind::Single;
                    break;
                case ByteClass::DictionaryRef:
                    kind[b] = Kind::Reference;
                    break;
                case ByteClass::ControlCode: {
                    if (byte == 0x02) {
                        kind[b] = Kind::End;
                        break;
                    }
                    if (HasSubCode(byte)) {
                        kind[b] = Kind::SubCode;
                        break;
                    }
                    const ControlCodeRow* row = FindControlCode(byte, kNoSubCode);
                    const int n = row ? row->n : 0;
                    kind[b] = n == 0 ? Kind::Single : Kind::Code;
                    taken[b] = static_cast<uint8_t>(n);
                    address[b] = static_cast<uint8_t>(row ? row->address : 0);
                    break;
                }
            }
        }
        zeroIsSingle = kind[0] == Kind::Single;
    }
};

const ItemTable& Items() {
    static const ItemTable table;
    return table;
}

// The longest item: a code byte and six bytes after it.
constexpr size_t kLongestItem = 7;

// Where a walk stands after an item: on, at END OF STRING, or on but with
// the buffered bytes it walks gone, since onCode read elsewhere.
enum class Walking : uint8_t { On, End, Moved };

// The buffered bytes a walk steps through: bytes, which Peek handed out at
// offset (null when the item was copied out of them).
struct Buffered {
    const ImageReader* reader;
    int64_t offset;
    const uint8_t* bytes;
};

// The item that starts at b (kLongestItem bytes readable) at file offset at;
// returns its length and sets state for END OF STRING, or when onCode's
// reads took the place of the buffered bytes.
int Step(const ItemTable& items, const uint8_t* b, int32_t at, Walking& state,
         const std::function<void(const AddressCode&)>* onCode, const Buffered& from) {
    int n = 0;
    int address = 0;
    int argumentsFrom = 1;  // the sub-code comes before a family's arguments
    switch (items.kind[b[0]]) {
        case Kind::Single:
            return 1;
        case Kind::End:
            state = Walking::End;
            return 1;
        case Kind::Reference:
            return 2;
        case Kind::Code:
            n = items.taken[b[0]];
            address = items.address[b[0]];
            break;
        case Kind::SubCode: {
            const ControlCodeRow* row = FindControlCode(b[0], b[1]);
            if (!row) return 1;
            n = row->n;
            address = row->address;
            argumentsFrom = 2;
            break;
        }
    }
    if (address > 0 && onCode) {
        AddressCode code;
        code.offset = at;
        code.length = 1 + n;
        std::copy(b, b + code.length, code.bytes);
        const int first = argumentsFrom + address - 1;
        code.addressOffset = at + first;
        code.address = static_cast<int32_t>(
            static_cast<uint32_t>(b[first]) | static_cast<uint32_t>(b[first + 1]) << 8 |
            static_cast<uint32_t>(b[first + 2]) << 16 | static_cast<uint32_t>(b[first + 3]) << 24);
        (*onCode)(code);
        if (from.reader && !from.reader->StillBuffered(from.offset, from.bytes))
            state = Walking::Moved;
    }
    return 1 + n;
}

}  // namespace

int32_t WalkString(const RomImage& image, int32_t offset,
                   const std::function<void(const AddressCode&)>* onCode) {
    const ItemTable& items = Items();
    ImageReader reader(image, offset);
    int32_t size = 0;
    Walking state = Walking::On;
    while (state != Walking::End && size < kEditTextSize) {
        // The buffered bytes, as long as a whole item surely lies in them.
        state = Walking::On;
        const int64_t base = reader.Tell();
        const uint8_t* p = nullptr;
        const size_t available = reader.Peek(&p);
        const Buffered from{&reader, base, p};
        size_t used = 0;
        while (state == Walking::On && size < kEditTextSize) {
            const size_t room =
                std::min(available - used, static_cast<size_t>(kEditTextSize - size));
            const uint8_t* q = p + used;
            const uint8_t* const stop = q + room;
            for (;;) {
                // The expanded area's filler is zeros, NEWLINE codes that take
                // nothing: eight at a time.
                uint64_t block;
                while (items.zeroIsSingle && stop - q >= 8 &&
                       (std::memcpy(&block, q, 8), block == 0))
                    q += 8;
                if (q == stop || items.kind[*q] != Kind::Single) break;
                ++q;
            }
            size += static_cast<int32_t>(q - (p + used));
            used = static_cast<size_t>(q - p);
            if (size >= kEditTextSize || available - used < kLongestItem) break;
            const int length =
                Step(items, p + used, static_cast<int32_t>(base + used), state, onCode, from);
            size += length;
            used += static_cast<size_t>(length);
        }
        reader.Skip(used);
        if (state == Walking::End || size >= kEditTextSize) break;
        if (state == Walking::Moved) continue;  // looked up again

        // An item at the end of the buffered bytes or of the file: read it
        // byte by byte, 0xFF past the end as the decoder reads it.
        const int64_t at = reader.Tell();
        uint8_t bytes[kLongestItem];
        for (uint8_t& b : bytes) {
            const int v = reader.Get();
            b = static_cast<uint8_t>(v < 0 ? 0xFF : v);
        }
        const int length = Step(items, bytes, static_cast<int32_t>(at), state, onCode,
                                Buffered{nullptr, 0, nullptr});
        size += length;
        reader.Seek(at + length);
    }
    return size;
}

}  // namespace qm
