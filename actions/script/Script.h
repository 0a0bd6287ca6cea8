#pragma once
// The translator's script: one entry per listed string, with an identifier
// that survives edits, the text as the edit box shows it and a translation.
// Texts are 8-bit, as in the edit box; files hold them as UTF-8, byte b
// being the character U+00bb.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/Session.h"
#include "index/EntryTable.h"
#include "rom/Result.h"

namespace qm {

struct ScriptEntry {
    // "tpt 0F8BA3": the pointer-table record's file offset; "raw $C51B12",
    // "exp $F00000": the string's SNES address in the raw and expanded listings.
    // ASCII when built from an image; UTF-8 as a file gave it.
    std::string id;
    int32_t row = -1;   // listing row, from 0 as quillmark-cli numbers them; -1 unknown
    int32_t size = -1;  // bytes the string occupies, END OF STRING included; -1 unknown
    int32_t sprite = 0;
    int32_t movement = 0;
    int32_t pointer = 0;  // SNES address of the string; 0 for an entry read from a file
    // The flags side by side, between the numbers and the texts: a million
    // entries then take no padding after each of them.
    bool record =
        false;  // listed through a pointer-table record: sprite and movement mean something
    // The string's text is longer than the edit box holds, so original is
    // only its start: a translation of it would cut the string short.
    bool cut = false;
    // Marked fuzzy in a PO file: gettext's own tools do not use such a
    // translation, and neither does an import.
    bool fuzzy = false;
    // A PO message with msgid_plural: the script's strings have one form.
    bool plural = false;
    // A character of the file that no 8-bit text can hold (beyond U+00FF).
    bool originalForeign = false;
    std::string original;
    std::string translation;    // empty: not translated
    int32_t foreignColumn = 0;  // in the translation, from 1; 0 when there is none
    uint32_t foreignCodePoint = 0;
    // original and translation are UTF-8, as a character table shows them,
    // line breaks CR LF; else 8-bit.
    bool utf8 = false;
};
using Script = std::vector<ScriptEntry>;
// Given each entry of a file as it is read; may take its texts.
using ScriptVisit = std::function<void(ScriptEntry& entry)>;
// Checks a file's ids once it is read, as FindRepeatedId does.
using RepeatCheck = std::function<Result()>;

// The identifier of one listed entry in a listing mode.
std::string ScriptId(ListingMode mode, const TextEntry& entry);
// The listing an identifier belongs to, or none.
std::optional<ListingMode> ListingModeOfId(std::string_view id);
// The one listing all the entries' identifiers belong to; not ok, with the
// reason, when they name none, or more than one.
struct [[nodiscard]] ListingModeResult : Result {
    ListingMode mode = ListingMode::PointerTable;
};
[[nodiscard]] ListingModeResult ListingModeOfScript(const Script& script);
// The same an entry at a time, for a file read entry by entry.
class ListingModeCheck {
public:
    // Failed, as ListingModeOfScript says it, when id names no listing, or
    // another than the ids before it.
    [[nodiscard]] Result Next(std::string_view id);
    // After the last id: the listing, or why there is none.
    [[nodiscard]] ListingModeResult Finish() const;
    // The listing of the ids so far.
    std::optional<ListingMode> Mode() const { return mode_; }

private:
    std::optional<ListingMode> mode_;
    std::string first_;
};

// The script of a filled listing: entries are the listing's table, in row
// order, decoded as the edit box shows them (text and codes) with the
// session's dictionary and log state, as a fill leaves them.
Script BuildScript(Session& session, ListingMode mode, const std::vector<TextEntry>& entries);
// The same entries one at a time, in one reused entry, for an export that
// need not hold a million of them at once.
void ForEachScriptEntry(Session& session, ListingMode mode, const std::vector<TextEntry>& entries,
                        const std::function<void(const ScriptEntry&)>& visit);
// The entry of one row, into entry, as ForEachScriptEntry makes it; text
// is scratch space of kEditTextSize bytes.
void MakeScriptEntry(Session& session, ListingMode mode, const std::vector<TextEntry>& entries,
                     size_t row, ScriptEntry& entry, char* text);

// The ids and translations of a script's entries, which the writes and the
// report need once an import is planned: a view of a script, as a
// string_view is of a string, or, for a file planned as it is read, their
// own copy of those texts alone in one buffer.
class ScriptTexts {
public:
    ScriptTexts() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a view, taken wherever a script is given
    ScriptTexts(const Script& script) : script_(&script) {}

    // Adds an entry to a copy of its own.
    void Add(std::string_view id, std::string_view translation);
    size_t size() const { return script_ ? script_->size() : ends_.size() / 2; }
    std::string_view Id(size_t i) const {
        return script_ ? std::string_view((*script_)[i].id) : Piece(2 * i);
    }
    std::string_view Translation(size_t i) const {
        return script_ ? std::string_view((*script_)[i].translation) : Piece(2 * i + 1);
    }

private:
    std::string_view Piece(size_t k) const {
        const size_t start = k == 0 ? 0 : ends_[k - 1];
        return std::string_view(pool_).substr(start, ends_[k] - start);
    }

    const Script* script_ = nullptr;
    std::string pool_;
    // Where each id, then each translation, ends in pool_: four bytes each,
    // since no script file is read past 64 MiB and a text's bytes are at
    // most twice the file's (line breaks made CR LF).
    std::vector<uint32_t> ends_;
};

// 8-bit text to UTF-8, byte b as U+00bb.
std::string EightBitToUtf8(std::string_view text);
void AppendEightBitAsUtf8(std::string_view text, std::string& out);
void AppendCodePointUtf8(uint32_t codePoint, std::string& out);

// UTF-8 to 8-bit text. Invalid gives false. A character no 8-bit text can
// hold (beyond U+00FF, or U+0000, which ends an edit text) is left out, and
// the first such one is reported through column (from 1) and codePoint.
struct ForeignCharacter {
    int32_t column = 0;  // 0: none
    uint32_t codePoint = 0;
};
[[nodiscard]] bool Utf8ToEightBit(std::string_view utf8, std::string* out,
                                  ForeignCharacter* foreign);

// A text of a script file: Utf8ToEightBit, or with keepUtf8 (a character
// table reads the file) the UTF-8 as it stands, each line break made CR LF;
// U+0000 is left out and reported as foreign either way.
[[nodiscard]] bool ReadScriptText(std::string_view utf8, std::string* out,
                                  ForeignCharacter* foreign, bool keepUtf8);

// A text for a script file: UTF-8, each CR LF line break of a UTF-8 text a
// single LF.
std::string ScriptFileText(std::string_view text, bool utf8);

// Ok when every identifier is there once, else failed with a message naming
// the first one given twice.
[[nodiscard]] Result FindRepeatedId(const ScriptTexts& script);

// A script file's entries, and the character table its header names (a PO
// file's X-Character-Table; empty when it names none, and for CSV).
struct [[nodiscard]] ScriptRead : Valued<Script> {
    std::string characterTable;
};

}  // namespace qm
