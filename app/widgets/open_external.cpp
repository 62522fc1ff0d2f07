/*
 * Decides which addresses may leave the app and hands them to the platform's URL launcher plugin.
 * openExternal chains externalLink and launchExternal, then tells the member through the root
 * navigator when nothing opened. buildEmbed and the YouTube check serve the open-in-browser panel.
 */
#include "open_external.h"

#include "i18n/i18n.h"
#include "root.h"

#include <QQmlEngine>
#include <QUrl>
#include <lumbrel_plugins/plugin_lookup.h>
#include <lumbrel_plugins/url_launcher.h>

QUrl externalLink(const QString& address, LinkUse use)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is lowercased first, so "HTTPS" counts. A web address also needs a host, so
    // "https:path" without one is refused.
    const bool web = !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    const bool contact = use == LinkUse::Placement && !url.path().isEmpty()
        && (scheme == QLatin1String("tel") || scheme == QLatin1String("mailto"));
    return url.isValid() && (web || contact) ? url : QUrl();
}

bool launchExternal(QObject* plugins, const QUrl& url)
{
    auto* launcher = lumbrel::plugins::findPlugin<UrlLauncherInterface>(plugins);
    // An empty URL, meaning externalLink refused the address, stops here before any launcher is
    // asked.
    return !url.isEmpty() && launcher && launcher->launch(url);
}

bool openExternal(QObject* screen, const QString& address)
{
    auto* engine = screen ? qmlEngine(screen) : nullptr;
    const bool opened = launchExternal(engine, externalLink(address));
    // Without an engine there is no root to show the message through, so a failure stays silent.
    if (!opened && engine)
        LumbrelRoot::forEngine(engine)->navigator()->showMessage(t(QStringLiteral("Could not open the link.")));
    return opened;
}

QVariantMap buildEmbed(const QString& address, const QString& thumb)
{
    return {{QStringLiteral("source"), QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/OpenExternalPanel.qml"))},
            {QStringLiteral("properties"),
             QVariantMap{{QStringLiteral("url"), address}, {QStringLiteral("thumb"), thumb}}}};
}

bool isYouTubeAddress(const QString& address)
{
    // A plain substring test anywhere in the address, ignoring case.
    return address.contains(QLatin1String("youtube.com"), Qt::CaseInsensitive)
        || address.contains(QLatin1String("youtu.be"), Qt::CaseInsensitive);
}

void OpenExternalController::setUrl(const QString& url)
{
    if (m_url == url)
        return;
    m_url = url;
    Q_EMIT urlChanged();
}
