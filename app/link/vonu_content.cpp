/*
 * Downloads the content files named in a server manifest into a local folder. sync fetches the
 * manifest, picks names with vonuContentToFetch against the versions recorded in the store, then
 * fetches each one in name order through fetchFile. fetchFile checks the size and the JSON, writes
 * through a .part file and records the new version. refreshVonuContent keeps one shared sync per
 * object, so later calls await the same result. version rises, and versionChanged fires, only when
 * a sync stored at least one file.
 */
#include "vonu_content.h"

#include "api/json.h"
#include "link/vonu_apps.h"
#include "link/vonu_http.h"
#include "link/vonu_update.h"
#include "store/key_value_store.h"

#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <stdexcept>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

// A missing key counts as 0, so an entry without "min_build" fits any build. A value that is
// present but not a number throws, and sync then drops the whole manifest.
qint64 numberOr0(const QCborMap& entry, const char* key)
{
    const QCborValue value = entry.value(QLatin1String(key));
    if (value.isUndefined())
        return 0;
    const auto number = vonuNumber(value);
    if (!number)
        throw std::invalid_argument("a content version is not a number");
    return *number;
}

QString contentBase(const QString& origin)
{
    return origin + QStringLiteral("/static/app-content/") + QLatin1String(vonuSelfId);
}

} // namespace

// Three tests: the version must be newer than appBuild, newer than the version held (0 when none),
// and "min_build" must not exceed appBuild. With appBuild 40 and 42 held: v 43 with min_build 41
// is skipped, v 43 with min_build 40 is fetched, and v 42 is skipped. A missing "files" map gives
// an empty list, and entries that are not maps are ignored.
QStringList vonuContentToFetch(const QCborMap& manifest, const QMap<QString, qint64>& held)
{
    const QCborValue files = manifest.value(QLatin1String("files"));
    if (!files.isMap())
        return {};
    QStringList names;
    for (const auto& [key, entry] : files.toMap()) {
        if (!entry.isMap())
            continue;
        const QString name = json::s(key);
        const qint64 version = numberOr0(entry.toMap(), "v");
        const qint64 minBuild = numberOr0(entry.toMap(), "min_build");
        if (version > appBuild && version > held.value(name, 0) && minBuild <= appBuild)
            names.append(name);
    }
    // The reader keeps no member order: by name, so every run goes alike.
    names.sort();
    return names;
}

// Rejects empty, absolute and slash-rooted names, and names like "C:x" with a colon second, then
// any ".." segment, splitting on both slash kinds. "a/../b" fails; "a/..b" passes.
bool isVonuContentName(const QString& name)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('/'))
        || name.startsWith(QLatin1Char('\\')) || (name.size() > 1 && name.at(1) == QLatin1Char(':')))
        return false;
    const auto segments = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return !segments.contains(QStringLiteral(".."));
}

QString VonuContent::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/vonu_content");
}

VonuContent::VonuContent(QString origin, std::shared_ptr<KeyValueStore> store, QString folder, QObject* parent)
    : QObject(parent), m_origin(std::move(origin)), m_store(std::move(store)), m_folder(std::move(folder)),
      m_network(new QNetworkAccessManager(this))
{
}

// The task is stored on the first call and never cleared here, so each object syncs once. A local
// handle is what gets awaited.
QCoro::Task<int> VonuContent::refreshVonuContent()
{
    if (!m_sync)
        m_sync.emplace(sync());
    const auto running = *m_sync;
    co_return co_await running.result();
}

// Unreadable text and store errors both give an empty map, and a version that is not a number
// reads as 0.
QMap<QString, qint64> VonuContent::heldVersions() const
{
    QMap<QString, qint64> held;
    try {
        const auto text = m_store->text(QLatin1String(versionsKey));
        const auto document = text ? json::parse(text->toUtf8()) : std::nullopt;
        if (document && document->isMap())
            for (const auto& [name, version] : document->toMap())
                held.insert(json::s(name), vonuNumber(version).value_or(0));
    } catch (const StoreError&) {
        // None held: everything newer than the release is fetched again.
    }
    return held;
}

QCoro::Task<int> VonuContent::sync()
{
    QPointer<VonuContent> self(this);
    const QUrl manifestUrl(contentBase(m_origin) + QStringLiteral("/manifest.json?t=") + vonuMinuteStamp());
    const auto body = co_await vonuGet(m_network, manifestUrl, 20s);
    const auto manifest = body ? json::parse(*body) : std::nullopt;
    // A failed request, a body that does not parse, or a body that is not a map all count as
    // nothing stored.
    if (!self || !manifest || !manifest->isMap())
        co_return 0;
    auto held = heldVersions();
    QStringList names;
    try {
        names = vonuContentToFetch(manifest->toMap(), held);
    } catch (const std::invalid_argument&) {
        co_return 0;
    }
    const QCborMap files = manifest->toMap().value(QLatin1String("files")).toMap();
    int stored = 0;
    for (const auto& name : names) {
        // held is shared by reference, so each stored file's version is already in the map when
        // the next file saves it.
        const bool fetched = co_await fetchFile(name, files.value(name).toMap(), held);
        if (!self)
            co_return 0;
        stored += fetched ? 1 : 0;
    }
    if (stored > 0) {
        ++m_version;
        Q_EMIT versionChanged();
    }
    co_return stored;
}

// Names that would leave the folder are refused before any request. The body must match "bytes"
// exactly and parse as JSON before it is written. Only then is held updated and the whole map
// saved as compact JSON under versionsKey.
QCoro::Task<bool> VonuContent::fetchFile(QString name, QCborMap entry, QMap<QString, qint64>& held)
{
    if (!isVonuContentName(name))
        co_return false;
    QPointer<VonuContent> self(this);
    const QUrl url(contentBase(m_origin) + QLatin1Char('/') + json::s(entry.value(QLatin1String("path"))));
    const auto body = co_await vonuGet(m_network, url, 90s);
    if (!self || !body || body->size() != json::i(entry.value(QLatin1String("bytes")))
        || !json::parse(*body) || !write(name, *body))
        co_return false;
    held.insert(name, numberOr0(entry, "v"));
    QJsonObject versions;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        versions.insert(it.key(), it.value());
    try {
        m_store->setValue(QLatin1String(versionsKey),
                          QString::fromUtf8(QJsonDocument(versions).toJson(QJsonDocument::Compact)));
    } catch (const StoreError&) {
        // The file is in place; at worst it is fetched again next run.
    }
    co_return true;
}

// Writes to name.part, flushes it (and fsyncs it on Unix), then removes the old target and
// renames, so a failed write leaves the .part file rather than a half-written target.
bool VonuContent::write(const QString& name, const QByteArray& body) const
{
    const QString target = QDir(m_folder).filePath(name);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    const QString part = target + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(body) != body.size() || !file.flush())
        return false;
#ifdef Q_OS_UNIX
    ::fsync(file.handle());
#endif
    file.close();
    QFile::remove(target);
    return QFile::rename(part, target);
}
