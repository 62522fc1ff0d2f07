/*
 * Picks the server origin from the environment, else the config file's "server" entry, else the
 * build default, moving on whenever the trimmed text is empty, then strips trailing slashes.
 */
#include "server_origin.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

QString configFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/lumbrel.json");
}

QString serverOrigin()
{
    QString origin = qEnvironmentVariable("LUMBREL_SERVER").trimmed();
    if (origin.isEmpty()) {
        QFile file(configFilePath());
        // A missing, unreadable or malformed file just yields empty text and falls through to the
        // default.
        if (file.open(QIODevice::ReadOnly))
            origin = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("server")).toString().trimmed();
    }
    if (origin.isEmpty())
        origin = QStringLiteral(LUMBREL_DEFAULT_SERVER);
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}
