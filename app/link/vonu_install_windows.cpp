#include "link/vonu_install.h"

#include "link/vonu_apply_script.h"
#include "link/vonu_apps.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

// The install on Windows: a PowerShell script next to the archive, started
// detached, waits for this process to end and copies the archive's folder
// over the program folder.
bool vonuStartInstall(const VonuInstallRequest& request)
{
    const QString id = QLatin1String(vonuSelfId);
    const QString folder = QDir::toNativeSeparators(QFileInfo(request.archive).absolutePath());
    const QString work = folder + QStringLiteral("\\unpacked_") + id;
    const QString script = folder + QLatin1Char('\\') + id + QStringLiteral("_apply.ps1");
    QSaveFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A byte-order mark, so that Windows PowerShell reads the paths as UTF-8.
    file.write("\xEF\xBB\xBF");
    file.write(vonuApplyScript(QDir::toNativeSeparators(request.dest), QDir::toNativeSeparators(request.exe),
                               request.pid, request.restart, work, QDir::toNativeSeparators(request.archive))
                   .toUtf8());
    if (!file.commit())
        return false;
    return QProcess::startDetached(QStringLiteral("powershell.exe"),
                                   {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                                    QStringLiteral("Bypass"), QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"),
                                    QStringLiteral("-File"), script});
}

// The program folder is the member's own copy, written by the last install.
bool vonuSelfUpdateAllowed()
{
    return true;
}
