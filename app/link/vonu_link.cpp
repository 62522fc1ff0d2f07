/*
 * Shares personal details between the suite's apps through one profile file, and builds the web
 * addresses that open sibling apps. shareVonuProfile writes the file in vonuDetailFields order and
 * loadVonuProfile reads it back as text. installedVonuApps and the address helpers rely on a
 * VonuRegistry and its catalogue entries. Opening an app also needs a URL launcher, found through
 * the QML engine of the given object.
 */
#include "vonu_link.h"

#include "api/json.h"
#include "link/vonu_registry.h"
#include "widgets/open_external.h"

#include <QCborMap>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrlQuery>
#include <lumbrel_plugins/plugin_lookup.h>
#include <lumbrel_plugins/url_launcher.h>

const QList<QPair<QString, QString>>& vonuDetailFields()
{
    // Built once on first use; this order is the order the members are written in.
    static const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("name"), QStringLiteral("Name")},
        {QStringLiteral("dob"), QStringLiteral("Date of birth")},
        {QStringLiteral("mobile"), QStringLiteral("Mobile")},
        {QStringLiteral("business"), QStringLiteral("Business")},
        {QStringLiteral("vehicle"), QStringLiteral("Vehicle no.")},
        {QStringLiteral("plot_l"), QStringLiteral("Plot length (ft)")},
        {QStringLiteral("plot_b"), QStringLiteral("Plot breadth (ft)")},
        {QStringLiteral("bearing"), QStringLiteral("Bearing (°)")},
        {QStringLiteral("facing"), QStringLiteral("Facing")},
    };
    return fields;
}

QString vonuProfilePath()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    // An APPDATA that is set but empty is treated like a missing one.
    const QString base = appData.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        : appData;
    return QDir(base).filePath(QStringLiteral("QUOVAN/profile.json"));
}

int shareVonuProfile(const VonuRegistry& registry, const QMap<QString, QString>& details)
{
    // Written by hand: QJsonObject would sort the members, and the file keeps
    // the suite's order.
    QStringList members;
    // Escapes one pair by letting QJsonDocument write a one-member object and then dropping the
    // braces, which leaves text such as "name":"value".
    auto member = [&members](const QString& key, const QString& value) {
        const QJsonObject one{{key, value}};
        const QByteArray text = QJsonDocument(one).toJson(QJsonDocument::Compact);
        members.append(QString::fromUtf8(text.mid(1, text.size() - 2)));
    };
    for (const auto& [key, label] : vonuDetailFields()) {
        const QString value = details.value(key).trimmed();
        if (!value.isEmpty())
            member(key, value);
    }
    // The write time in milliseconds and the writer's id always follow the details, even when
    // every detail is blank.
    member(QStringLiteral("_at"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    member(QStringLiteral("_by"), QLatin1String(vonuSelfId));

    const QString path = vonuProfilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return 0;
    // Whole or not at all: a crash mid-write leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write((QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}')).toUtf8());
    if (!file.commit())
        return 0;
    // The result is the catalogue size less one.
    return registry.vonuApps().size() - 1;
}

QMap<QString, QString> loadVonuProfile()
{
    QFile file(vonuProfilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto document = json::parse(file.readAll());
    if (!document || !document->isMap())
        return {};
    QMap<QString, QString> profile;
    // Every member is kept, and json::s turns each key and each value into text.
    for (const auto& [key, value] : document->toMap())
        profile.insert(json::s(key), json::s(value));
    return profile;
}

QCoro::Task<QSet<QString>> installedVonuApps(VonuRegistry* registry)
{
    // The registry may be destroyed while the lookup is awaited, so it is checked again before its
    // list is read; a dead registry gives an empty set.
    QPointer<VonuRegistry> alive(registry);
    if (!alive)
        co_return {};
    co_await alive->ensureVonuRegistry();
    QSet<QString> ids;
    if (alive)
        for (const auto& app : alive->vonuApps())
            ids.insert(app.id);
    co_return ids;
}

QStringList vonuDeviceAbis()
{
    return {};
}

QUrl vonuAppAddress(const VonuApp& app, const QString& origin, const QString& action,
                    const QList<QPair<QString, QString>>& extra)
{
    QUrl url(app.webUrl(origin));
    QUrlQuery query;
    // Query items go in the order do, then the extra pairs, then from. For example, action "home"
    // with no extras gives ?do=home&from= followed by this app's id.
    query.addQueryItem(QStringLiteral("do"), action);
    for (const auto& [key, value] : extra)
        query.addQueryItem(key, value);
    query.addQueryItem(QStringLiteral("from"), QLatin1String(vonuSelfId));
    url.setQuery(query);
    return url;
}

bool openVonuApp(QObject* screen, const VonuApp& app, const QString& origin)
{
    auto* engine = screen ? qmlEngine(screen) : nullptr;
    const QUrl url = externalLink(vonuAppAddress(app, origin, QStringLiteral("home")).toString());
    auto* launcher = lumbrel::plugins::findPlugin<UrlLauncherInterface>(engine);
    // False when externalLink yields an empty address, when no launcher is published, or when the
    // launcher refuses.
    return !url.isEmpty() && launcher && launcher->launch(url);
}
