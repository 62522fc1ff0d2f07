#include "vonu_update.h"

#include "api/json.h"
#include "link/vonu_registry.h"

#include <QCborValue>
#include <QDateTime>
#include <QTimeZone>

QString vonuBuildDate(qint64 build)
{
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    return start.addSecs((build + 330) * 60).toString(QStringLiteral("dd-MM-yyyy"));
}

std::optional<VonuUpdate> vonuOffer(const VonuApp& app, qint64 current)
{
    const auto& block = app.windows;
    if (!block)
        return std::nullopt;
    const QCborValue buildValue = block->value(QLatin1String("build"));
    const QCborValue sizeValue = block->value(QLatin1String("size"));
    const auto build = buildValue.isUndefined() ? std::optional<qint64>(0) : vonuNumber(buildValue);
    const auto size = sizeValue.isUndefined() ? std::optional<qint64>(0) : vonuNumber(sizeValue);
    const QCborValue zip = block->value(QLatin1String("zip"));
    if (!build || !size || current >= *build || !zip.isString() || zip.toString().isEmpty())
        return std::nullopt;
    VonuUpdate update;
    update.app = app;
    update.build = *build;
    update.size = *size;
    update.zip = zip.toString();
    update.digest = json::s(block->value(QLatin1String("sha256")));
    return update;
}

int vonuUpdateCount(const std::optional<VonuUpdate>& self, const QList<VonuUpdate>& others)
{
    int count = self ? 1 : 0;
    for (const auto& other : others)
        count += other.install ? 0 : 1;
    return count;
}

VonuUpdates::VonuUpdates(VonuRegistry* registry, QObject* parent) : QObject(parent), m_registry(registry) {}

void VonuUpdates::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    Q_EMIT countChanged();
}

QCoro::Task<std::optional<VonuUpdate>> VonuUpdates::vonuSelfUpdate(bool force)
{
    QPointer<VonuRegistry> registry = m_registry;
    if (!registry)
        co_return std::nullopt;
    co_await registry->ensureVonuRegistry();
    if (registry)
        co_await registry->refreshVonuRegistry(force);
    const auto self = registry ? registry->vonuAppById(QLatin1String(vonuSelfId)) : std::nullopt;
    if (!self)
        co_return std::nullopt;
    co_return vonuOffer(*self, appBuild);
}

QCoro::Task<QList<VonuUpdate>> VonuUpdates::vonuOtherUpdates()
{
    co_return QList<VonuUpdate>();
}

void VonuUpdates::vonuCheckForUpdates(QObject* screen)
{
    if (m_checked)
        return;
    m_checked = true;
    check(screen);
}

QCoro::Task<> VonuUpdates::check(QPointer<QObject> screen)
{
    if (!screen)
        co_return;
    QPointer<VonuUpdates> self(this);
    const auto update = co_await vonuSelfUpdate();
    if (!self)
        co_return;
    const auto others = co_await vonuOtherUpdates();
    if (self)
        setCount(vonuUpdateCount(update, others));
}
