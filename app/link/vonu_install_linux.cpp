#include "link/vonu_install.h"

#include "apply_update.h"
#include "self_update_rule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

// The program itself is the install step: started with the apply option it
// waits for this process, unpacks the archive over its folder and, when
// asked, starts the program again (see installer/).
bool vonuStartInstall(const VonuInstallRequest& request)
{
    if (request.exe.isEmpty() || request.dest.isEmpty() || request.archive.isEmpty())
        return false;
    const lumbrel::installer::ApplyUpdateRequest apply{
        request.archive, request.dest, request.pid, request.restart ? request.exe : QString()};
    return QProcess::startDetached(request.exe, lumbrel::installer::applyUpdateArguments(apply),
                                   QFileInfo(request.archive).absolutePath());
}

bool vonuSelfUpdateAllowed()
{
    return lumbrel::installer::selfUpdateAllowedIn(QCoreApplication::applicationDirPath());
}
