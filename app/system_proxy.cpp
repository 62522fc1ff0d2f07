/*
 * Has the application's default proxy come from the system configuration.
 */
#include "system_proxy.h"

#include <QNetworkProxyFactory>

void useSystemProxy()
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}
