#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace lumbrel::installer {

// What the detached apply step is asked to do.
struct ApplyUpdateRequest {
    QString archive;
    QString programFolder;
    // The program's process, which must end before its files are replaced.
    qint64 waitPid = 0;
    // Started at the end, also after a failure so the old program comes back;
    // nothing is started when empty.
    QString thenStart;

    bool operator==(const ApplyUpdateRequest&) const = default;
};

// The program runs the apply step instead of opening its window when its
// first argument is this option.
inline constexpr char applyUpdateOption[] = "--apply-update";

// The program's arguments for a request, and back:
//   --apply-update ARCHIVE --into FOLDER --wait-pid PID [--then-start PROGRAM]
QStringList applyUpdateArguments(const ApplyUpdateRequest& request);
std::optional<ApplyUpdateRequest> parseApplyUpdateArguments(const QStringList& arguments);

// Where the archive is unpacked: beside it, "unpacked_lumbrel".
QString workFolderFor(const QString& archive);

// Waits for the program to end (going on after `waitLimit` regardless, as
// replacing files never disturbs a running program here), unpacks the
// archive and replaces the program's files. On success the work folder and
// the archive are removed; on failure the old files stay and a line
// "date time error" is appended to the archive's path + ".log".
bool applyUpdate(const ApplyUpdateRequest& request,
                 std::chrono::milliseconds waitLimit = std::chrono::seconds(120));

// The program's entry for the apply step: 0 when installed, 1 when it
// failed, 2 when the arguments make no request. Opens no window.
int runApplyUpdate(int argc, char** argv);

} // namespace lumbrel::installer
