#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The per-user key-value store: one JSON file in the app-data folder,
// rewritten atomically on every change. Failures throw StoreError.
class KeyValueStore {
public:
    // The default file lives in the per-user application data folder.
    static QString defaultPath();
    explicit KeyValueStore(QString path = defaultPath());

    std::optional<QJsonValue> value(const QString& key) const;
    std::optional<QString> text(const QString& key) const;
    void setValue(const QString& key, const QJsonValue& value);
    void remove(const QString& key);
    QStringList keys() const;

private:
    QJsonObject load() const;
    void save(const QJsonObject& data);

    QString m_path;
};
