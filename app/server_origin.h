#pragma once

#include <QString>

// The server origin: LUMBREL_SERVER, else "server" in lumbrel.json in the
// per-user config folder, else the origin the build was configured with.
QString serverOrigin();
QString configFilePath();
