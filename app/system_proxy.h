#pragma once

// Every request of the process goes out as the member's system says: the
// proxy of the environment (http_proxy, no_proxy, ...) or of the desktop's
// settings.
void useSystemProxy();
