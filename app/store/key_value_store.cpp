/*
 * Keeps a flat JSON object in one file. Every accessor re-reads and re-parses the whole file, and
 * every change loads it, edits it and writes it back through QSaveFile, so nothing is cached
 * between calls.
 */
#include "key_value_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

QString KeyValueStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/store.json");
}

KeyValueStore::KeyValueStore(QString path) : m_path(std::move(path)) {}

QJsonObject KeyValueStore::load() const
{
    QFile file(m_path);
    // A missing file reads as an empty store, so the first setValue creates it.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError("cannot open the store: " + file.errorString().toStdString());
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Valid JSON that is not an object, such as an array, is rejected just like broken JSON.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw StoreError("the store is not a JSON object");
    return doc.object();
}

void KeyValueStore::save(const QJsonObject& data)
{
    // Makes the folder first so that the first save in a new profile can open the file.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw StoreError("cannot write the store: " + file.errorString().toStdString());
    file.write(QJsonDocument(data).toJson(QJsonDocument::Compact));
    // commit replaces the old file only once the whole text is written; a failed write leaves the
    // old file as it was.
    if (!file.commit())
        throw StoreError("cannot write the store: " + file.errorString().toStdString());
}

std::optional<QJsonValue> KeyValueStore::value(const QString& key) const
{
    const auto data = load();
    const auto it = data.constFind(key);
    if (it == data.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> KeyValueStore::text(const QString& key) const
{
    const auto v = value(key);
    if (!v || !v->isString())
        return std::nullopt;
    return v->toString();
}

void KeyValueStore::setValue(const QString& key, const QJsonValue& value)
{
    auto data = load();
    data.insert(key, value);
    save(data);
}

void KeyValueStore::remove(const QString& key)
{
    auto data = load();
    // Removing an absent key writes nothing.
    if (!data.contains(key))
        return;
    data.remove(key);
    save(data);
}

QStringList KeyValueStore::keys() const
{
    return load().keys();
}
