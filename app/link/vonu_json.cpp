/*
 * Turns any JSON value into the text the suite services show, writing lists and objects through
 * QJsonDocument in compact form.
 */
#include "vonu_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString vonuText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: return value.toVariant().toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Null and undefined values land here and give an empty text.
    default: return {};
    }
}
