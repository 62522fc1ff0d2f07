/*
 * Runs the detached apply step: runApplyUpdate parses the command line into an ApplyUpdateRequest,
 * moves into its own session and calls applyUpdate. applyUpdate waits for the old process, then
 * install unpacks the archive into a work folder beside it, checks that it holds a single
 * top-level folder and copies that folder over the program folder. The work folder is cleared
 * before and after. On success the archive is deleted, on failure the reason is appended to a log
 * beside it, and either way thenStart is launched. applyUpdateArguments and
 * parseApplyUpdateArguments are inverses: one builds the command line, the other reads it back.
 */
#include "apply_update.h"

#include "archive_unpack.h"
#include "process_wait.h"
#include "program_replace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <unistd.h>

namespace lumbrel::installer {

namespace {

// The one folder the release's files sit in; empty with the reason otherwise.
QString topFolder(const QString& work, QString* error)
{
    // Hidden and System entries are listed too, so a stray dot file beside the release folder
    // counts against the single-entry rule.
    const QFileInfoList entries =
        QDir(work).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (entries.isEmpty()) {
        *error = "empty update";
        return {};
    }
    // The single entry must be a real folder: a plain file or a link to a folder is refused.
    if (entries.size() > 1 || !entries.first().isDir() || entries.first().isSymLink()) {
        *error = "the update holds more than its one top-level folder";
        return {};
    }
    return entries.first().absoluteFilePath();
}

bool install(const ApplyUpdateRequest& request, QString* error)
{
    if (!QFileInfo(request.programFolder).isDir()) {
        *error = "no program folder " + request.programFolder;
        return false;
    }
    const QString work = workFolderFor(request.archive);
    // Clearing first removes anything left by an earlier run that stopped halfway; otherwise
    // topFolder would see those leftovers as extra entries.
    QDir(work).removeRecursively();
    QString source;
    // The && chain stops at the first failing step, and that step has set error. source is
    // assigned inside the chain so that topFolder's result feeds replaceProgramFiles.
    const bool installed = unpackArchive(request.archive, work, error) && !(source = topFolder(work, error)).isEmpty()
                           && replaceProgramFiles(source, request.programFolder, error);
    // Runs on failure as well, since unpackArchive leaves its partial output for the caller to
    // remove.
    QDir(work).removeRecursively();
    return installed;
}

void appendLog(const QString& archive, const QString& error)
{
    QFile log(archive + ".log");
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write((QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss") + ' ' + error + '\n').toUtf8());
}

} // namespace

QStringList applyUpdateArguments(const ApplyUpdateRequest& request)
{
    QStringList arguments{applyUpdateOption, request.archive, "--into", request.programFolder, "--wait-pid",
                          QString::number(request.waitPid)};
    if (!request.thenStart.isEmpty())
        arguments << "--then-start" << request.thenStart;
    return arguments;
}

std::optional<ApplyUpdateRequest> parseApplyUpdateArguments(const QStringList& arguments)
{
    // Arguments come as option/value pairs, so an odd count cannot parse. For example,
    // "--apply-update a.tgz --into /opt/x --wait-pid 42" is six items.
    if (arguments.size() % 2 != 0 || arguments.value(0) != applyUpdateOption)
        return std::nullopt;
    ApplyUpdateRequest request;
    bool pidGiven = false;
    // After the first pair the options may come in any order; a repeated option keeps its last
    // value.
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString& option = arguments[i];
        const QString& value = arguments[i + 1];
        if (value.isEmpty())
            return std::nullopt;
        if (option == applyUpdateOption)
            request.archive = value;
        else if (option == "--into")
            request.programFolder = value;
        else if (option == "--wait-pid")
            request.waitPid = value.toLongLong(&pidGiven);
        else if (option == "--then-start")
            request.thenStart = value;
        else
            return std::nullopt;
    }
    // The archive needs no check here: the first option and the non-empty value rule already
    // guarantee it.
    if (request.programFolder.isEmpty() || !pidGiven)
        return std::nullopt;
    return request;
}

QString workFolderFor(const QString& archive)
{
    return QFileInfo(archive).absolutePath() + "/unpacked_lumbrel";
}

bool applyUpdate(const ApplyUpdateRequest& request, std::chrono::milliseconds waitLimit)
{
    // The result is ignored: once the limit has passed, the install goes on regardless.
    waitForProcessEnd(request.waitPid, waitLimit);
    QString error;
    const bool installed = install(request, &error);
    if (installed)
        QFile::remove(request.archive);
    else
        appendLog(request.archive, error);
    if (!request.thenStart.isEmpty())
        QProcess::startDetached(request.thenStart, {}, QFileInfo(request.thenStart).absolutePath());
    return installed;
}

int runApplyUpdate(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const auto request = parseApplyUpdateArguments(application.arguments().mid(1));
    if (!request) {
        std::fputs("usage: lumbrel_desktop --apply-update ARCHIVE --into FOLDER --wait-pid PID"
                   " [--then-start PROGRAM]\n",
                   stderr);
        return 2;
    }
    // Its own session: closing the terminal the program was started from
    // does not end the install halfway.
    ::setsid();
    return applyUpdate(*request) ? 0 : 1;
}

} // namespace lumbrel::installer
