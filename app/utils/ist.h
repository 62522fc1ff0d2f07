#pragma once

#include <QDateTime>

// India Standard Time as a UTC-flagged date-time: its calendar fields read as
// the wall clock in India whatever the machine's own zone.
QDateTime ist(const QDateTime& time);
