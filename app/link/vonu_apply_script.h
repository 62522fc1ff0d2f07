#pragma once

#include <QString>

// The PowerShell script that installs a downloaded archive on Windows once
// the program has ended: it waits for process `pid`, unpacks `zip` into
// `work`, copies its one top-level folder over `dest`, logs any failure to
// zip + ".log", and with `restart` starts `exe` again (also after a failure,
// so that the old program comes back). Lines end with CR LF.
QString vonuApplyScript(const QString& dest, const QString& exe, qint64 pid, bool restart, const QString& work,
                        const QString& zip);
