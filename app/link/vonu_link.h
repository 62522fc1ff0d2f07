#pragma once

#include "link/vonu_apps.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

class QObject;
class VonuRegistry;

// The personal details shared between the suite's apps, in file and display
// order, with their labels.
const QList<QPair<QString, QString>>& vonuDetailFields();

// The one profile file every suite app of the user reads and writes:
// %APPDATA%\QUOVAN\profile.json, or QUOVAN/profile.json in the user's
// configuration folder where APPDATA is not set.
QString vonuProfilePath();

// Writes the details that are not blank (trimmed), when and by whom, in place
// of the whole file. The number of other apps in the catalogue, or 0 when the
// file could not be written.
int shareVonuProfile(const VonuRegistry& registry, const QMap<QString, QString>& details);
// Every member of the file as text; empty for a missing or broken file.
QMap<QString, QString> loadVonuProfile();

// The suite apps on this device. Installs cannot be seen from a Windows
// build, so every catalogued app counts.
QCoro::Task<QSet<QString>> installedVonuApps(VonuRegistry* registry);
// Processor ABIs, best first: none on Windows.
QStringList vonuDeviceAbis();

// The address a sibling app opens at: its web page asked to do `action`.
QUrl vonuAppAddress(const VonuApp& app, const QString& origin, const QString& action,
                    const QList<QPair<QString, QString>>& extra = {});
// Opens the app's web page in the browser; false when the system would not.
// `screen` is an object of the application's QML engine.
bool openVonuApp(QObject* screen, const VonuApp& app, const QString& origin);
