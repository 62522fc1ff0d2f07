#pragma once

#include <QJsonValue>
#include <QString>

// A JSON value as the suite services show it: a text as it is, a number in
// decimal, true or false, a list or an object as compact JSON, nothing empty.
QString vonuText(const QJsonValue& value);
