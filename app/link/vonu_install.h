#pragma once

#include <QString>

// Installing a verified release archive over the program folder. The work is
// done by a detached step that waits for this process to end, since a running
// program cannot replace itself. Each platform has its own.

struct VonuInstallRequest {
    QString archive;
    // The program folder that receives the archive's top-level folder.
    QString dest;
    // Started again afterwards when restart is set.
    QString exe;
    qint64 pid = 0;
    bool restart = false;
};

// Starts the detached install; false when nothing could be started.
bool vonuStartInstall(const VonuInstallRequest& request);

// False where something else owns the program's files, such as a system package.
bool vonuSelfUpdateAllowed();
