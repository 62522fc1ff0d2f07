#pragma once

#include <QString>

namespace lumbrel::installer {

// Puts every file of `source` (a release's top-level folder) into
// `programFolder`, keeping modes and leaving files the release does not carry.
// Each file is first written beside its target and only renamed over it once
// all of them are written, so a failed copy leaves the old program whole.
// False with the reason in `error`.
bool replaceProgramFiles(const QString& source, const QString& programFolder, QString* error);

} // namespace lumbrel::installer
