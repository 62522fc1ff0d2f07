#pragma once

#include "link/vonu_apps.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class VonuRegistry;

// The running build: minutes from 2026-01-01 00:00 UTC to this release.
inline constexpr qint64 appBuild = LUMBREL_BUILD_NUMBER;

// The release date users see for a build, in India's time: dd-MM-yyyy.
QString vonuBuildDate(qint64 build);

// One update on offer.
struct VonuUpdate {
    Q_GADGET
    Q_PROPERTY(VonuApp app MEMBER app CONSTANT)
    Q_PROPERTY(qint64 build MEMBER build CONSTANT)
    Q_PROPERTY(QString released READ released CONSTANT)

public:
    VonuApp app;
    qint64 build = 0;
    qint64 size = 0;
    QString zip;
    // The archive's published SHA-256, in hexadecimal.
    QString digest;
    // Not installed on this device yet: never so where installs cannot be seen.
    bool install = false;

    QString released() const { return vonuBuildDate(build); }
};

// The offer rule: the app's Windows release when it is newer than `current`
// and names an archive. A "build" or "size" that is not a number offers nothing.
std::optional<VonuUpdate> vonuOffer(const VonuApp& app, qint64 current);

// What the suite offers to update, and how many offers there are.
class VonuUpdates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The updates are owned by the application root")
    // The apps button's badge.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit VonuUpdates(VonuRegistry* registry, QObject* parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);

    // This app's offer; with force the catalogue is downloaded anew.
    QCoro::Task<std::optional<VonuUpdate>> vonuSelfUpdate(bool force = false);
    // Sibling apps cannot be updated from a Windows build: none.
    QCoro::Task<QList<VonuUpdate>> vonuOtherUpdates();
    // The check of the run: once per process, whoever asks.
    Q_INVOKABLE void vonuCheckForUpdates(QObject* screen);

Q_SIGNALS:
    void countChanged();

private:
    QCoro::Task<> check(QPointer<QObject> screen);

    QPointer<VonuRegistry> m_registry;
    bool m_checked = false;
    int m_count = 0;
};

// The badge: offers for other apps still to install, and this app's own.
int vonuUpdateCount(const std::optional<VonuUpdate>& self, const QList<VonuUpdate>& others);

Q_DECLARE_METATYPE(VonuUpdate)
