/*
 * Reads reply bodies into QCborValue and coerces single values into the types records need. parse
 * decodes the bytes as strict UTF-8 and hands the text to Reader, a single-pass parser that keeps
 * one position and rejects anything left over after the top value. The free functions then read
 * members: s gives the common text form that i and d build on, list and texts throw RecordError
 * for a wrong shape, and absent or null values give empty results throughout.
 */
#include "json.h"

#include <QCborArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVariantHash>
#include <charconv>
#include <cmath>
#include <limits>

namespace json {

namespace {

// A recursive-descent reader over the decoded text. It exists because
// QJsonDocument turns 7.0 and 1e3 into integers; here the written form of a
// number decides its kind.
class Reader {
public:
    // The view must outlive the reader; parse keeps the decoded text alive for the whole call.
    explicit Reader(QStringView text) : m_text(text) {}

    // Whitespace is allowed around the one top-level value; any text after it, such as "{} x",
    // makes the whole document fail.
    std::optional<QCborValue> document()
    {
        QCborValue out;
        skipSpace();
        if (!value(out, 0))
            return std::nullopt;
        skipSpace();
        if (m_pos != m_text.size())
            return std::nullopt;
        return out;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;

    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end peek returns NUL, which matches no expected character, so tests for a closing
    // bracket, colon or comma fail cleanly instead of reading past the text.
    char16_t peek() const { return atEnd() ? u'\0' : m_text[m_pos].unicode(); }

    void skipSpace()
    {
        while (!atEnd()) {
            const char16_t c = peek();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                return;
            ++m_pos;
        }
    }

    bool literal(QStringView word)
    {
        // m_pos is inside the text here because value only dispatches to a literal after peek saw
        // its first letter.
        if (m_text.sliced(m_pos).startsWith(word)) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    bool value(QCborValue& out, int depth)
    {
        if (atEnd())
            return false;
        switch (peek()) {
        case u'{': return object(out, depth + 1);
        case u'[': return array(out, depth + 1);
        case u'"': {
            QString text;
            if (!string(text))
                return false;
            out = QCborValue(text);
            return true;
        }
        // The value is set before the literal is checked; on a mismatch false is returned and the
        // caller discards out.
        case u't':
            out = QCborValue(true);
            return literal(u"true");
        case u'f':
            out = QCborValue(false);
            return literal(u"false");
        case u'n':
            out = QCborValue(nullptr);
            return literal(u"null");
        // Anything else is tried as a number, which fails unless it starts with a minus sign or a
        // digit.
        default: return number(out);
        }
    }

    bool object(QCborValue& out, int depth)
    {
        // value adds one for each object or array it enters, so maxDepth nested containers are
        // accepted and one more fails rather than recursing further.
        if (depth > maxDepth)
            return false;
        ++m_pos; // {
        // QCborMap::insert searches linearly; a hash keeps large objects linear.
        // A repeated key keeps its last value, as QJsonDocument does.
        QVariantHash members;
        skipSpace();
        // "{" alone reaches the key check below with peek giving NUL, and fails there.
        if (peek() == u'}') {
            ++m_pos;
            out = QCborMap();
            return true;
        }
        for (;;) {
            skipSpace();
            QString key;
            // Keys must be strings; an unquoted key, or a trailing comma before "}", fails here.
            if (peek() != u'"' || !string(key))
                return false;
            skipSpace();
            if (peek() != u':')
                return false;
            ++m_pos;
            skipSpace();
            QCborValue member;
            if (!value(member, depth))
                return false;
            members.insert(key, QVariant::fromValue(member));
            skipSpace();
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            if (peek() == u'}') {
                ++m_pos;
                // The map is built once from the hash after the closing brace, so member order
                // follows the hash rather than the text.
                out = QCborMap::fromVariantHash(members);
                return true;
            }
            return false;
        }
    }

    bool array(QCborValue& out, int depth)
    {
        if (depth > maxDepth)
            return false;
        ++m_pos; // [
        QCborArray items;
        skipSpace();
        // Empty brackets give an empty array; a trailing comma fails because value then sees "]"
        // and tries it as a number.
        if (peek() == u']') {
            ++m_pos;
            out = items;
            return true;
        }
        for (;;) {
            skipSpace();
            QCborValue item;
            if (!value(item, depth))
                return false;
            items.append(item);
            skipSpace();
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            if (peek() == u']') {
                ++m_pos;
                out = items;
                return true;
            }
            return false;
        }
    }

    static int hexDigit(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        // -1 marks a non-hex character so the escape loop can reject it.
        return -1;
    }

    bool string(QString& out)
    {
        ++m_pos; // opening quote
        while (!atEnd()) {
            // m_pos moves past each character as it is read, so on success it sits just after the
            // closing quote.
            const char16_t c = m_text[m_pos++].unicode();
            if (c == u'"')
                return true;
            // Control characters must be escaped in JSON, so a literal newline inside a string
            // fails the parse.
            if (c < 0x20)
                return false;
            if (c != u'\\') {
                out.append(QChar(c));
                continue;
            }
            if (atEnd())
                return false;
            switch (m_text[m_pos++].unicode()) {
            case u'"': out.append(u'"'); break;
            case u'\\': out.append(u'\\'); break;
            case u'/': out.append(u'/'); break;
            case u'b': out.append(u'\b'); break;
            case u'f': out.append(u'\f'); break;
            case u'n': out.append(u'\n'); break;
            case u'r': out.append(u'\r'); break;
            case u't': out.append(u'\t'); break;
            case u'u': {
                if (m_pos + 4 > m_text.size())
                    return false;
                int code = 0;
                for (int k = 0; k < 4; ++k) {
                    const int digit = hexDigit(m_text[m_pos++].unicode());
                    if (digit < 0)
                        return false;
                    code = code * 16 + digit;
                }
                // Surrogates are kept as written; a pair forms one character again.
                out.append(QChar(char16_t(code)));
                break;
            }
            default: return false;
            }
        }
        // Running out of text before the closing quote fails.
        return false;
    }

    bool digits()
    {
        const auto start = m_pos;
        while (!atEnd() && peek() >= u'0' && peek() <= u'9')
            ++m_pos;
        return m_pos > start;
    }

    bool number(QCborValue& out)
    {
        const auto start = m_pos;
        if (peek() == u'-')
            ++m_pos;
        // A leading zero stands alone: "012" reads 0 and leaves "12", which fails afterwards as
        // text following the value.
        if (peek() == u'0') {
            ++m_pos;
        } else if (!digits()) {
            return false;
        }
        // whole stays true only without a fraction or exponent, so "7" becomes an Integer while
        // "7.0" and "1e3" become Doubles.
        bool whole = true;
        if (peek() == u'.') {
            ++m_pos;
            whole = false;
            if (!digits())
                return false;
        }
        if (peek() == u'e' || peek() == u'E') {
            ++m_pos;
            whole = false;
            if (peek() == u'+' || peek() == u'-')
                ++m_pos;
            if (!digits())
                return false;
        }
        const QByteArray lexeme = m_text.sliced(start, m_pos - start).toLatin1();
        const char* first = lexeme.constData();
        const char* last = first + lexeme.size();
        // A whole number that does not fit in 64 bits falls through to the double path:
        // "9223372036854775808" becomes a Double near 9.22e18 instead of failing.
        if (whole) {
            qint64 n = 0;
            const auto [end, ec] = std::from_chars(first, last, n);
            if (ec == std::errc() && end == last) {
                out = QCborValue(n);
                return true;
            }
        }
        double x = 0;
        const auto [end, ec] = std::from_chars(first, last, x);
        // Exponents beyond double range are not errors: "1e400" becomes infinity and "1e-400"
        // becomes zero, each with the sign of the text.
        if (ec == std::errc::result_out_of_range)
            x = outOfRange(lexeme);
        else if (ec != std::errc() || end != last)
            return false;
        out = QCborValue(x);
        return true;
    }

    // from_chars leaves the value alone when it overflows or underflows:
    // decide which from the position of the first significant digit.
    static double outOfRange(const QByteArray& lexeme)
    {
        const bool negative = lexeme.startsWith('-');
        // The lexeme holds at most one of e or E, so the larger index is the exponent marker, or
        // -1 when there is none.
        const auto ePos = std::max(lexeme.indexOf('e'), lexeme.indexOf('E'));
        const QByteArray mantissa = ePos < 0 ? lexeme : lexeme.left(ePos);
        long long exponent = 0;
        if (ePos >= 0) {
            const QByteArray digitsPart = lexeme.mid(ePos + 1);
            const bool expNegative = digitsPart.startsWith('-');
            for (char c : digitsPart) {
                if (c >= '0' && c <= '9')
                    exponent = std::min(exponent * 10 + (c - '0'), 1LL << 40);
            }
            if (expNegative)
                exponent = -exponent;
        }
        const auto point = mantissa.indexOf('.');
        const QByteArray intPart = point < 0 ? mantissa : mantissa.left(point);
        const QByteArray fracPart = point < 0 ? QByteArray() : mantissa.mid(point + 1);
        long long order = 0;
        qsizetype firstSignificant = -1;
        for (qsizetype k = 0; k < intPart.size(); ++k) {
            if (intPart[k] >= '1' && intPart[k] <= '9') {
                firstSignificant = k;
                break;
            }
        }
        if (firstSignificant >= 0) {
            // order is the decimal exponent of the first significant digit: "123e400" gives 2 +
            // 400, and "0.0012e-400" gives -3 - 400. Only its sign is used.
            order = (intPart.size() - firstSignificant - 1) + exponent;
        } else {
            qsizetype zeros = 0;
            while (zeros < fracPart.size() && fracPart[zeros] == '0')
                ++zeros;
            order = -(zeros + 1) + exponent;
        }
        // A positive order means overflow and gives infinity; zero or below means underflow and
        // gives zero.
        const double magnitude = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
};

QString doubleText(double x)
{
    // Shortest form that reads back to the same double: 12.5 prints "12.5" and 7.0 prints "7",
    // which gets ".0" below. The 'n' test leaves "nan" and "inf" as they are.
    QString text = QString::number(x, 'g', QLocale::FloatingPointShortest);
    // A whole double still reads as a fraction, like 7.0 in the reply.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QLatin1String(".0");
    return text;
}

std::optional<qint64> wholeDecimal(const QString& text)
{
    qsizetype k = 0;
    // One sign is allowed; a lone sign, a fraction, an exponent or a space gives none.
    if (k < text.size() && (text[k] == QLatin1Char('+') || text[k] == QLatin1Char('-')))
        ++k;
    if (k == text.size())
        return std::nullopt;
    for (qsizetype j = k; j < text.size(); ++j) {
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return std::nullopt;
    }
    // from_chars refuses a leading '+'.
    const QByteArray digits = text.mid(text[0] == QLatin1Char('+') ? 1 : 0).toLatin1();
    qint64 n = 0;
    const auto [end, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), n);
    // Digits beyond the qint64 range make from_chars fail, so "99999999999999999999" gives none.
    if (ec != std::errc() || end != digits.constData() + digits.size())
        return std::nullopt;
    return n;
}

bool isNone(const QCborValue& v)
{
    return v.isUndefined() || v.isNull();
}

} // namespace

std::optional<QCborValue> parse(QByteArrayView text)
{
    // Stateless decoding over the whole body; any invalid UTF-8 sequence sets hasError and the
    // body is rejected outright.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(text);
    if (utf8.hasError())
        return std::nullopt;
    // decoded lives until this statement ends, which covers the reader's whole use of it.
    return Reader(decoded).document();
}

qint64 i(const QCborValue& v)
{
    // Only an Integer is taken directly. A Double such as 7.0 goes through s as "7.0", which
    // wholeDecimal rejects, so it yields 0; a string "42" yields 42, and "abc" or an absent value
    // yields 0.
    if (v.isInteger())
        return v.toInteger();
    return wholeDecimal(s(v)).value_or(0);
}

QString s(const QCborValue& v)
{
    switch (v.type()) {
    case QCborValue::Undefined:
    // Null and absent both read as empty text.
    case QCborValue::Null: return {};
    case QCborValue::String: return v.toString();
    case QCborValue::Integer: return QString::number(v.toInteger());
    case QCborValue::Double: return doubleText(v.toDouble());
    case QCborValue::True: return QStringLiteral("true");
    case QCborValue::False: return QStringLiteral("false");
    // Containers come back as compact JSON text.
    case QCborValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray().toJsonArray()).toJson(QJsonDocument::Compact));
    case QCborValue::Map:
        return QString::fromUtf8(QJsonDocument(v.toMap().toJsonObject()).toJson(QJsonDocument::Compact));
    default: return v.toDiagnosticNotation();
    }
}

QList<QCborMap> list(const QCborValue& v)
{
    // Absent and null both give an empty list, so a missing member is not an error.
    if (isNone(v))
        return {};
    if (!v.isArray())
        throw RecordError("a list member is not a list");
    QList<QCborMap> out;
    const auto items = v.toArray();
    out.reserve(items.size());
    for (const auto& item : items) {
        // One element that is not an object fails the whole list; nothing partial is returned.
        if (!item.isMap())
            throw RecordError("a list element is not an object");
        out.append(item.toMap());
    }
    return out;
}

QStringList texts(const QCborValue& v)
{
    if (isNone(v))
        return {};
    if (!v.isArray())
        throw RecordError("a list of texts is not a list");
    QStringList out;
    for (const auto& item : v.toArray())
        out.append(s(item));
    return out;
}

bool isTrue(const QCborValue& v)
{
    // Only the boolean true counts: 1, "true" or "yes" all give false.
    return v.isTrue();
}

// A text with "Z" or a numeric offset keeps its zone; one with "T" and no zone
// is UTC; anything else (a plain date, or a space between date and time) is
// local time. The accepted form is the calendar date, optionally a time with
// seconds and fraction optional, optionally a zone.
std::optional<QDateTime> d(const QCborValue& v)
{
    if (isNone(v))
        return std::nullopt;
    QString text = s(v);
    // Zone detection looks only at the end of the text; the full match below still checks the
    // whole form, so a non-date with a T and an added Z fails there.
    static const QRegularExpression offsetAtEnd(QStringLiteral("[+-]\\d\\d:?\\d\\d$"));
    if (!text.endsWith(QLatin1Char('Z')) && !offsetAtEnd.match(text).hasMatch()
        && text.contains(QLatin1Char('T')))
        text += QLatin1Char('Z');

    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d\\d)-(\\d\\d)"
        "(?:[T ](\\d\\d):(\\d\\d)(?::(\\d\\d)(?:[.,](\\d+))?)?"
        "(Z|([+-])(\\d\\d):?(\\d\\d))?)?$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The fraction is padded and cut to milliseconds: "5" becomes 500 and "123456" becomes 123; no
    // fraction gives 0.
    const QString fraction = (m.captured(7) + QLatin1String("000")).left(3);
    // Missing seconds or time capture as empty text, which toInt reads as 0, so a date-only text
    // gets midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), fraction.toInt());
    // Fields such as month 13 or hour 25 pass the pattern but fail here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    QDateTime result;
    if (m.captured(8) == QLatin1String("Z")) {
        result = QDateTime(date, time, Qt::UTC);
    } else if (!m.captured(8).isEmpty()) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        // The pattern takes any two digits, so offsets past 23:59 are refused here.
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int offset = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
        // A time with a numeric offset is returned in UTC; texts with no zone and no T stay in
        // local time.
        result = QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
    } else {
        result = QDateTime(date, time, Qt::LocalTime);
    }
    if (!result.isValid())
        return std::nullopt;
    return result;
}

} // namespace json
