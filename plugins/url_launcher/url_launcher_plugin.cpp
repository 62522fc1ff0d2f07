/*
 * Publishes a QObject that implements UrlLauncherInterface: valid, absolute URLs are passed to
 * QDesktopServices::openUrl, and any other URL is refused with false.
 */
#include "url_launcher_plugin.h"

#include "lumbrel_engine_plugin.h"
#include "lumbrel_plugins/url_launcher.h"

#include <QDesktopServices>

namespace {

class UrlLauncherPlugin : public QObject, public UrlLauncherInterface
{
    Q_OBJECT
    Q_INTERFACES(UrlLauncherInterface)

public:
    bool launch(const QUrl& url) override
    {
        // The URL is checked here, before QDesktopServices sees it, so a relative or malformed URL
        // never reaches the system's handlers.
        if (!url.isValid() || url.isRelative()) {
            return false;
        }
        return QDesktopServices::openUrl(url);
    }
};

} // namespace

void UrlLauncherPluginRegister(LumbrelPluginRegistrarRef registrar)
{
    // The object is created with new and handed to the registrar, and nothing here keeps a pointer
    // to it or deletes it.
    LumbrelPluginRegistrarPublish(registrar, new UrlLauncherPlugin);
}

#include "url_launcher_plugin.moc"
