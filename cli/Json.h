#pragma once
// The --json documents: built field by field, printed by QJsonDocument.
// Texts are 8-bit; each byte becomes the Latin-1 code point of its value.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QJsonArray;
class QJsonObject;

namespace qm::cli {

class JsonArray;

// One object of texts and numbers written straight out as QJsonDocument's
// compact form writes the same JsonObject: keys in order, the same escapes.
// For the rows of a long listing, where a QJsonObject a row costs more than
// the rest of the listing. Keys are string literals: rows that give the
// same ones (by address) in the same order reuse the first row's order.
class JsonRow {
public:
    JsonRow& Text(const char* key, std::string_view latin1);
    // A text decoded through a character table is UTF-8 already.
    JsonRow& Text(const char* key, std::string_view text, bool utf8);
    JsonRow& Number(const char* key, int64_t value);
    // Appends the object to out and starts afresh.
    void AppendTo(std::string& out);

private:
    struct Field {
        const char* key;
        size_t from, to;  // its "key":value in text_
    };
    size_t Key(const char* key);
    std::vector<Field> fields_;
    std::string text_;
    std::vector<const char*> keys_, lastKeys_;  // the keys given, by address
    std::vector<size_t> order_;                 // the fields of lastKeys_ in key order
};

// A text as a JSON string, each byte the Latin-1 code point of its value,
// or with utf8 the UTF-8 text it is.
void AppendJsonString(std::string_view text, std::string& out, bool utf8 = false);

class JsonObject {
public:
    JsonObject();
    ~JsonObject();
    JsonObject(JsonObject&&) noexcept;
    JsonObject& operator=(JsonObject&&) noexcept;

    JsonObject& Text(const char* key, std::string_view latin1);
    // A text decoded through a character table is UTF-8 already.
    JsonObject& Text(const char* key, std::string_view text, bool utf8);
    JsonObject& Number(const char* key, int64_t value);
    JsonObject& Null(const char* key);
    JsonObject& Numbers(const char* key, const std::vector<int32_t>& values);
    JsonObject& Array(const char* key, JsonArray&& rows);

    // The whole document on one line, with a final line end.
    std::string Document() const;

    // The document with an array key of count rows, each filled in by row
    // and written through out a few at a time: a listing of a million rows
    // is never held whole.
    void WriteWithRows(const char* key, size_t count,
                       const std::function<void(size_t, JsonRow&)>& row,
                       const std::function<void(std::string_view)>& out);

private:
    friend class JsonArray;
    std::unique_ptr<QJsonObject> object_;
};

class JsonArray {
public:
    JsonArray();
    ~JsonArray();
    void Append(JsonObject&& row);

private:
    friend class JsonObject;
    std::unique_ptr<QJsonArray> array_;
};

}  // namespace qm::cli
