#pragma once

#include <QByteArrayView>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <stdexcept>

// A reply whose shape cannot be read into records: a list member that is not
// a list, an element or a required member that is not an object. It is not
// an ApiException, so screens report it as a failure to reach the server.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How replies are read. QJsonDocument and QJsonValue fold every whole double
// into an integer (7.0 and 1e3 become 7 and 1000); QCborValue keeps Integer
// and Double apart, so reply bodies are parsed into it and the coercions work
// on it. The QJsonValue overloads serve values built in code.
namespace json {

// Strict JSON text (UTF-8) to a value. A number written with a fraction or an
// exponent stays a Double even when it is whole; an integer too large for 64
// bits becomes a Double. None for malformed text, bad UTF-8 or nesting deeper
// than maxDepth.
constexpr int maxDepth = 1024;
std::optional<QCborValue> parse(QByteArrayView text);

// An integer: the value itself when it is an integer, else its text form read
// as a signed whole decimal number, else 0.
qint64 i(const QCborValue& v);
// A text: empty for none, else the value's text form. A Double always shows a
// fraction or exponent ("7.0", "12.5", "1e+21"), so `i` never reads it back.
QString s(const QCborValue& v);
// Objects of a list: none gives an empty list; anything but a list of objects
// throws RecordError.
QList<QCborMap> list(const QCborValue& v);
// A date-time, or none when absent or not a date (see json.cpp).
std::optional<QDateTime> d(const QCborValue& v);
// Exactly the JSON value true.
bool isTrue(const QCborValue& v);
// A list of texts: none gives an empty list, each element through `s`;
// anything but a list throws RecordError.
QStringList texts(const QCborValue& v);

inline qint64 i(const QJsonValue& v) { return i(QCborValue::fromJsonValue(v)); }
inline QString s(const QJsonValue& v) { return s(QCborValue::fromJsonValue(v)); }
inline QList<QCborMap> list(const QJsonValue& v) { return list(QCborValue::fromJsonValue(v)); }
inline std::optional<QDateTime> d(const QJsonValue& v) { return d(QCborValue::fromJsonValue(v)); }

template<typename Record>
QList<Record> records(const QCborValue& v)
{
    QList<Record> out;
    for (const auto& item : list(v))
        out.append(Record::fromJson(item));
    return out;
}
template<typename Record>
QList<Record> records(const QJsonValue& v)
{
    return records<Record>(QCborValue::fromJsonValue(v));
}

template<typename T>
QVariantList toVariantList(const QList<T>& items)
{
    QVariantList out;
    out.reserve(items.size());
    for (const auto& item : items)
        out.append(QVariant::fromValue(item));
    return out;
}

} // namespace json
