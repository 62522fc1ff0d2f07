#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What an address is opened for: links open in the browser only; a
// placement may also call or write to its sender.
enum class LinkUse { Web, Placement };

// The one rule for what leaves the app: an absolute http or https address
// with a host opens in the browser, and for a placement a tel or mailto
// address too; anything else gives an empty URL.
QUrl externalLink(const QString& address, LinkUse use = LinkUse::Web);

// Hands url to the URL launcher published on `plugins` (the application's
// QML engine); false when it is empty or nothing opened it.
bool launchExternal(QObject* plugins, const QUrl& url);

// Opens address in the system's browser (http and https only); when that
// fails and screen is still shown, says so at the bottom of the window.
// screen is an object made by the application's QML engine.
bool openExternal(QObject* screen, const QString& address);

// The view of a linked video, which never plays inside the application: the
// open-in-browser panel's file ("source") and its inputs ("properties").
QVariantMap buildEmbed(const QString& address, const QString& thumb);

// Whether an address belongs to YouTube or its short links.
bool isYouTubeAddress(const QString& address);

// The open-in-browser panel's logic.
class OpenExternalController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool onYouTube READ onYouTube NOTIFY urlChanged)

public:
    using QObject::QObject;

    QString url() const { return m_url; }
    void setUrl(const QString& url);
    bool onYouTube() const { return isYouTubeAddress(m_url); }

    Q_INVOKABLE void open() { openExternal(this, m_url); }

Q_SIGNALS:
    void urlChanged();

private:
    QString m_url;
};
