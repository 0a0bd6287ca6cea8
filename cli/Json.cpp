/*
 * Builds JSON in two ways that are meant to agree. JsonObject and JsonArray collect values in Qt's
 * JSON classes and print them as one document, while JsonRow writes an object's text straight into
 * a string. WriteWithRows joins the two: it prints the Qt document with an empty array and streams
 * JsonRow objects into the gap. JsonRow leans on AppendJsonString for its escapes and sorts its
 * own fields, because QJsonObject does that work only for JsonObject.
 */
#include "cli/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli/Latin1.h"

namespace qm::cli {

// The special members are defined here because the header only forward-declares QJsonObject, and
// unique_ptr needs the complete type to destroy it. A moved-from JsonObject holds a null object_,
// so assign to it before calling anything else on it.
JsonObject::JsonObject() : object_(std::make_unique<QJsonObject>()) {}
JsonObject::~JsonObject() = default;
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;

JsonObject& JsonObject::Text(const char* key, std::string_view latin1) {
    object_->insert(QLatin1String(key), Latin1ToQString(latin1));
    return *this;
}

JsonObject& JsonObject::Text(const char* key, std::string_view text, bool utf8) {
    if (!utf8) return Text(key, text);
    object_->insert(QLatin1String(key),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return *this;
}

JsonObject& JsonObject::Number(const char* key, int64_t value) {
    // The cast picks the qint64 overload: where int64_t is long, QJsonValue has no exact match and
    // the call would be ambiguous.
    object_->insert(QLatin1String(key), static_cast<qint64>(value));
    return *this;
}

JsonObject& JsonObject::Null(const char* key) {
    object_->insert(QLatin1String(key), QJsonValue(QJsonValue::Null));
    return *this;
}

JsonObject& JsonObject::Numbers(const char* key, const std::vector<int32_t>& values) {
    QJsonArray array;
    for (const int32_t v : values) array.append(static_cast<qint64>(v));
    object_->insert(QLatin1String(key), array);
    return *this;
}

JsonObject& JsonObject::Array(const char* key, JsonArray&& rows) {
    // Only the contents of rows are moved out, so its array_ pointer itself stays valid.
    object_->insert(QLatin1String(key), std::move(*rows.array_));
    return *this;
}

std::string JsonObject::Document() const {
    return QJsonDocument(*object_).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

void JsonObject::WriteWithRows(const char* key, size_t count,
                               const std::function<void(size_t, JsonRow&)>& row,
                               const std::function<void(std::string_view)>& out) {
    // The document with the array empty, cut open where the rows go.
    object_->insert(QLatin1String(key), QJsonArray());
    const QByteArray empty = QJsonDocument(*object_).toJson(QJsonDocument::Compact);
    const QByteArray slot = '"' + QByteArray(key) + "\":[]";
    // Points at the closing bracket. For {"a":1,"rows":[]} the slot starts at 7 and is 9 long, so
    // at is 15. A text value can't match the slot, since quotes inside it are escaped. The slot
    // uses the raw key, so key must need no escaping.
    const qsizetype at = empty.indexOf(slot) + slot.size() - 1;
    constexpr size_t kChunk = size_t{64} * 1024;
    std::string text(empty.constData(), static_cast<size_t>(at));
    // Text is below one chunk before each row, so a row shorter than 64 KiB fits without
    // reallocating.
    text.reserve(2 * kChunk);
    // One JsonRow serves all rows, which lets AppendTo reuse the key order it worked out for the
    // first.
    JsonRow fields;
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        row(i, fields);
        fields.AppendTo(text);
        if (text.size() >= kChunk) {
            // The view passed to out is good only during the call, as text is cleared right after.
            out(text);
            text.clear();
        }
    }
    // With count 0 the loop is skipped and the whole document goes out here in one call.
    text.append(empty.constData() + at, static_cast<size_t>(empty.size() - at));
    text += '\n';
    out(text);
}

void AppendJsonString(std::string_view latin1, std::string& out, bool utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t plain = 0;  // bytes from here on that go out as they are
    const auto flush = [&](size_t i) {
        // Copies the pending run up to byte i, then starts the next run after i, because the
        // caller writes byte i itself in another form.
        out.append(latin1.data() + plain, i - plain);
        plain = i + 1;
    };
    // The bytes that go out as they are.
    static const auto kPlain = [] {
        std::array<bool, 256> plain{};
        for (int c = 0x20; c < 0x80; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
        return plain;
    }();
    for (size_t i = 0; i < latin1.size(); ++i) {
        const auto c = static_cast<unsigned char>(latin1[i]);
        if (kPlain[c] || (utf8 && c >= 0x80)) continue;
        flush(i);
        if (c >= 0x80) {
            // Two-byte UTF-8 for U+0080 to U+00FF: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        out += '\\';
        switch (c) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '\b':
                out += 'b';
                break;
            case '\f':
                out += 'f';
                break;
            case '\n':
                out += 'n';
                break;
            case '\r':
                out += 'r';
                break;
            case '\t':
                out += 't';
                break;
            default:
                out += "u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(latin1.data() + plain, latin1.size() - plain);
    out += '"';
}

size_t JsonRow::Key(const char* key) {
    // Offsets rather than pointers mark a field, since text_ may reallocate as it grows.
    const size_t from = text_.size();
    AppendJsonString(key, text_);
    text_ += ':';
    keys_.push_back(key);
    return from;
}

JsonRow& JsonRow::Text(const char* key, std::string_view latin1) {
    const size_t from = Key(key);
    AppendJsonString(latin1, text_);
    fields_.push_back({key, from, text_.size()});
    return *this;
}

JsonRow& JsonRow::Text(const char* key, std::string_view text, bool utf8) {
    const size_t from = Key(key);
    // With utf8 the bytes from 0x80 up are copied unchecked, so text must already be valid UTF-8.
    AppendJsonString(text, text_, utf8);
    fields_.push_back({key, from, text_.size()});
    return *this;
}

JsonRow& JsonRow::Number(const char* key, int64_t value) {
    const size_t from = Key(key);
    // The longest int64_t takes 20 characters with its sign, so to_chars can't run out of room.
    char digits[24];
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    fields_.push_back({key, from, text_.size()});
    return *this;
}

void JsonRow::AppendTo(std::string& out) {
    // QJsonObject keeps its keys sorted. Rows of one listing name the same
    // keys in the same order, so the order is worked out once for them.
    if (keys_ != lastKeys_) {
        // Keys given as row, line, kind yield the order 2, 1, 0, and the fields are then copied
        // out as kind, line, row.
        order_.resize(fields_.size());
        for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
        std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
            return std::strcmp(fields_[a].key, fields_[b].key) < 0;
        });
        lastKeys_ = keys_;
    }
    out += '{';
    for (size_t i = 0; i < order_.size(); ++i) {
        if (i) out += ',';
        const Field& field = fields_[order_[i]];
        out.append(text_, field.from, field.to - field.from);
    }
    out += '}';
    // lastKeys_ and order_ are kept on purpose; they are what the next row is compared with.
    fields_.clear();
    keys_.clear();
    text_.clear();
}

JsonArray::JsonArray() : array_(std::make_unique<QJsonArray>()) {}
JsonArray::~JsonArray() = default;

void JsonArray::Append(JsonObject&& row) { array_->append(std::move(*row.object_)); }

}  // namespace qm::cli
