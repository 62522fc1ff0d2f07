/*
 * Shows desktop notifications over the session bus and maps clicks back to the caller's key.
 * show() connects to the service's ActionInvoked and NotificationClosed signals once, learns once
 * whether bodies take markup, then notify() sends Notify; the returned id is kept in m_shown with
 * the key until the notification is clicked or closed.
 */
#include "desktop_notices.h"
#include "i18n/i18n.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

DesktopNotices::DesktopNotices(QObject* parent) : QObject(parent) {}

void DesktopNotices::show(const QString& title, const QString& body, const QVariant& key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    if (!m_listening) {
        m_listening = true;
        bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(service, path, service, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
    }
    if (m_markup) {
        notify(title, body, key);
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"));
    // No service is started for it: with none running, nothing is shown.
    ask.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [=, this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isError())
            return;
        // A failed capability call shows nothing and leaves m_markup unset, so the next show()
        // asks again.
        m_markup = reply.value().contains(QStringLiteral("body-markup"));
        notify(title, body, key);
    });
}

void DesktopNotices::notify(const QString& title, const QString& body, const QVariant& key)
{
    // Notify's fixed arguments: replaces id 0 for a new notification, one default action labelled
    // Open, and expiry -1 for the server's own timeout.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // Messages are plain text: a service that reads markup gets it escaped.
    call << QStringLiteral("Lumbrel") << uint(0) << QStringLiteral("mail-message-new") << title
         << (m_markup.value_or(false) ? body.toHtmlEscaped() : body)
         << QStringList{QStringLiteral("default"), t(QStringLiteral("Open"))}
         << QVariantMap{{QStringLiteral("category"), QStringLiteral("im.received")}} << int(-1);
    call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* pending) {
        pending->deleteLater();
        const QDBusPendingReply<uint> reply = *pending;
        if (!reply.isError())
            m_shown.insert(reply.value(), key);
    });
}

void DesktopNotices::onActionInvoked(uint id, const QString& action)
{
    // take() removes the entry, so a second click on the same id emits nothing; actions other than
    // default are ignored.
    if (action == QLatin1String("default") && m_shown.contains(id))
        Q_EMIT activated(m_shown.take(id));
}

void DesktopNotices::onClosed(uint id, uint)
{
    // A closed notification can no longer be clicked, so its key is dropped.
    m_shown.remove(id);
}
