#include "self_update_rule.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace lumbrel::installer {

namespace {

// Tried rather than judged from the modes, which say nothing for root or
// for a read-only mount.
bool canMakeFilesIn(const QString& folder)
{
    QTemporaryFile probe(folder + "/.lumbrel-write-check-XXXXXX");
    return probe.open();
}

} // namespace

bool selfUpdateAllowedIn(const QString& programFolder)
{
    const QString folder = QFileInfo(programFolder).canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    if (QFileInfo::exists(folder + '/' + packageMarkerName))
        return false;
    if (folder.startsWith("/usr/") && !folder.startsWith("/usr/local/"))
        return false;
    const QString data = folder + "/data";
    return canMakeFilesIn(folder) && (!QFileInfo(data).isDir() || canMakeFilesIn(data));
}

} // namespace lumbrel::installer
