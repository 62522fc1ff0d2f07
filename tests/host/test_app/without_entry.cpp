// A library that loads but has no application entry.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT int lumbrel_app_start()
{
    return 0;
}
