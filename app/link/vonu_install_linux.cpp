#include "link/vonu_install.h"

// No installer on this platform yet: nothing is offered.
bool vonuStartInstall(const VonuInstallRequest&)
{
    return false;
}

bool vonuSelfUpdateAllowed()
{
    return false;
}
