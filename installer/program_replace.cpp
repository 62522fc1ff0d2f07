/*
 * Copies a release folder into the program folder in two passes. The first pass walks source
 * recursively, making folders at once and writing each file or link beside its target with the
 * staged suffix. The second pass renames each staged file over its target. A failure in the first
 * pass removes what was staged and leaves every target untouched; a failure among the renames
 * removes only the files not yet renamed, so the targets before it are already new.
 */
#include "program_replace.h"

#include "archive_unpack.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbrel::installer {

namespace {

// Beside its target until it is renamed over it.
const QString stagedSuffix = QStringLiteral(".lumbrel-update");

struct StagedFile {
    QString staged;
    QString target;
};

// The link is recreated from its raw target rather than copied through, after the same check the
// unpack makes, so an empty target or one that climbs out is refused.
bool stageLink(const QString& from, const QString& staged, QString* error)
{
    const QByteArray raw = [&] {
        QByteArray buffer(4096, '\0');
        const ssize_t length = ::readlink(QFile::encodeName(from).constData(), buffer.data(), buffer.size());
        return length < 0 ? QByteArray() : buffer.left(length);
    }();
    if (raw.isEmpty() || !linkTargetStaysInside(QFile::decodeName(raw))) {
        *error = "refused link out of the folder: " + from;
        return false;
    }
    if (::symlink(raw.constData(), QFile::encodeName(staged).constData()) != 0) {
        *error = "cannot write " + staged;
        return false;
    }
    return true;
}

bool stageFile(const QString& from, const QString& staged, QString* error)
{
    // Only the permission bits 0777 are carried over, so set-id and sticky bits are dropped.
    struct stat info {};
    if (::stat(QFile::encodeName(from).constData(), &info) != 0 || !QFile::copy(from, staged)
        || ::chmod(QFile::encodeName(staged).constData(), info.st_mode & 0777) != 0) {
        *error = "cannot write " + staged;
        return false;
    }
    return true;
}

void removeStaged(const QList<StagedFile>& files)
{
    for (const StagedFile& file : files)
        ::unlink(QFile::encodeName(file.staged).constData());
}

} // namespace

bool replaceProgramFiles(const QString& source, const QString& programFolder, QString* error)
{
    const QDir from(source);
    QList<StagedFile> staged;
    QDirIterator entries(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QFileInfo info = entries.fileInfo();
        const QString target = programFolder + '/' + from.relativeFilePath(path);
        // Real folders are made directly and need no staging.
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(target)) {
                *error = "cannot make " + target;
                removeStaged(staged);
                return false;
            }
            continue;
        }
        // Found now, not at the renames, where the program would be half new.
        if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink()) {
            *error = "cannot put a file in place of the folder " + target;
            removeStaged(staged);
            return false;
        }
        const StagedFile file{target + stagedSuffix, target};
        // A staged name left by an earlier failed run is removed first, since QFile::copy does not
        // overwrite and symlink fails on an existing name.
        QFile::remove(file.staged);
        const bool written = info.isSymLink() ? stageLink(path, file.staged, error) : stageFile(path, file.staged, error);
        if (!written) {
            removeStaged(staged);
            // The failing file is not in staged yet, so it is removed separately.
            QFile::remove(file.staged);
            return false;
        }
        staged.append(file);
    }
    // Every file is written: now each takes its target's place at once.
    for (qsizetype i = 0; i < staged.size(); ++i) {
        // The staged file sits in the target's own folder, so rename replaces the target in one
        // step.
        if (std::rename(QFile::encodeName(staged[i].staged).constData(),
                        QFile::encodeName(staged[i].target).constData())
            != 0) {
            *error = "cannot replace " + staged[i].target;
            // Files from i on are still staged and are removed; the earlier ones have already
            // replaced their targets and stay.
            removeStaged(staged.mid(i));
            return false;
        }
    }
    return true;
}

} // namespace lumbrel::installer
