#pragma once

#include <QString>

namespace lumbrel::installer {

// True when an archive entry's name, or a hard link's target, stays inside
// the folder it is unpacked into: relative, with no ".." segment.
bool entryNameStaysInside(const QString& name);
// True for a symbolic link target that can only point into its own folder or
// below: relative and without any "..", so that no chain of links climbs out.
bool linkTargetStaysInside(const QString& target);

// Unpacks a zip or tar archive into `folder` (made when missing). Refuses the
// whole archive at the first entry that would land outside the folder, or
// that is neither a file, a folder nor a link. False with the reason in
// `error`; what was unpacked before stays for the caller to remove.
bool unpackArchive(const QString& archive, const QString& folder, QString* error);

} // namespace lumbrel::installer
