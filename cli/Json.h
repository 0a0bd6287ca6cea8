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

    // The document with an array key of count rows, each made by row and
    // written through out as soon as it is made: a listing of a million
    // rows is never held whole.
    void WriteWithRows(const char* key, size_t count, const std::function<JsonObject(size_t)>& row,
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
