#pragma once

#include <QHash>
#include <QObject>
#include <QVariant>
#include <optional>

// Notifications on the desktop through the freedesktop notification service
// on the session bus. Shows nothing, and says nothing, when no service runs.
class DesktopNotices : public QObject {
    Q_OBJECT

public:
    explicit DesktopNotices(QObject* parent = nullptr);

    // `key` comes back with activated() when the member clicks the notification.
    void show(const QString& title, const QString& body, const QVariant& key);

Q_SIGNALS:
    void activated(const QVariant& key);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    void notify(const QString& title, const QString& body, const QVariant& key);

    QHash<uint, QVariant> m_shown;
    // Whether the service reads markup in bodies; asked once.
    std::optional<bool> m_markup;
    bool m_listening = false;
};
