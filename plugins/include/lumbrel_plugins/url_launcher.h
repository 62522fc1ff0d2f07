// Opens addresses in the programs the system has for them.
#ifndef LUMBREL_PLUGINS_URL_LAUNCHER_H
#define LUMBREL_PLUGINS_URL_LAUNCHER_H

#include <QObject>
#include <QUrl>

class UrlLauncherInterface
{
public:
    static constexpr char pluginName[] = "url_launcher";

    virtual ~UrlLauncherInterface() = default;

    // Hands url to the browser, the dialler, the mail program, ... as the
    // system decides. False when the address is not absolute or nothing could
    // open it. Which schemes may be opened is the caller's decision.
    virtual bool launch(const QUrl& url) = 0;
};

#define LumbrelUrlLauncherInterface_iid "org.lumbrel.UrlLauncherInterface/1"
Q_DECLARE_INTERFACE(UrlLauncherInterface, LumbrelUrlLauncherInterface_iid)

#endif // LUMBREL_PLUGINS_URL_LAUNCHER_H
