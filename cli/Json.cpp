#include "cli/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace qm::cli {

namespace {

QString Latin1(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

JsonObject::JsonObject() : object_(std::make_unique<QJsonObject>()) {}
JsonObject::~JsonObject() = default;
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;

JsonObject& JsonObject::Text(const char* key, std::string_view latin1) {
    object_->insert(QLatin1String(key), Latin1(latin1));
    return *this;
}

JsonObject& JsonObject::Text(const char* key, std::string_view text, bool utf8) {
    if (!utf8) return Text(key, text);
    object_->insert(QLatin1String(key),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return *this;
}

JsonObject& JsonObject::Number(const char* key, int64_t value) {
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
    object_->insert(QLatin1String(key), std::move(*rows.array_));
    return *this;
}

std::string JsonObject::Document() const {
    return QJsonDocument(*object_).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

void JsonObject::WriteWithRows(const char* key, size_t count,
                               const std::function<JsonObject(size_t)>& row,
                               const std::function<void(std::string_view)>& out) {
    // The document with the array empty, cut open where the rows go.
    object_->insert(QLatin1String(key), QJsonArray());
    const QByteArray empty = QJsonDocument(*object_).toJson(QJsonDocument::Compact);
    const QByteArray slot = '"' + QByteArray(key) + "\":[]";
    const qsizetype at = empty.indexOf(slot) + slot.size() - 1;
    out(std::string_view(empty.constData(), static_cast<size_t>(at)));
    for (size_t i = 0; i < count; ++i) {
        if (i) out(",");
        const QByteArray text = QJsonDocument(*row(i).object_).toJson(QJsonDocument::Compact);
        out(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    }
    out(std::string_view(empty.constData() + at, static_cast<size_t>(empty.size() - at)));
    out("\n");
}

JsonArray::JsonArray() : array_(std::make_unique<QJsonArray>()) {}
JsonArray::~JsonArray() = default;

void JsonArray::Append(JsonObject&& row) { array_->append(std::move(*row.object_)); }

}  // namespace qm::cli
