/*
 * Tests the exact JSON reader (`json::parse`), its coercion helpers (`json::i`, `json::s`,
 * `json::isTrue`, `json::list`, `json::d`) and the record types built from the parsed maps.
 * Helpers in the anonymous namespace turn JSON text into CBOR values (`member`, `object`), map
 * each record name to its `fromJson`, and sort a read into success, `RecordError`, or any other
 * exception. Data-driven slots pair each `_data` table with the slot that fetches its columns.
 * `initTestCase` sets the process time zone before any other slot runs, and the local-time date
 * rows depend on that offset. The last slot reaches the same records through the meta-object
 * system and a QML engine.
 */
#include "api/api.h"
#include "api/models.h"

#include <QCborArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QTest>
#include <functional>

namespace {

// The member "v" of {"v": <value>} read exactly; an undefined value when the
// row leaves the member out.
QCborValue member(const QByteArray& valueText)
{
    // A null QByteArray (the `absent` constant) differs from an empty one, and only the null case
    // gives Undefined. This lets rows tell a member left out from one that is present as null. An
    // empty but non-null text would reach the parser, be refused, and abort the run.
    if (valueText.isNull())
        return QCborValue(QCborValue::Undefined);
    // Wrapping the value as member "v" sends scalars, lists and objects down one parse path, and
    // the member keeps whatever number kind the parser chose. For example "7.0" becomes {"v":7.0},
    // and the member stays a double rather than an integer.
    const auto doc = json::parse("{\"v\":" + valueText + "}");
    // qFatal aborts the whole run instead of failing one row, because unparsable text here is a
    // fault in the table, not behaviour under test.
    if (!doc)
        qFatal("bad JSON in a test row: %s", valueText.constData());
    return doc->toMap().value(QStringLiteral("v"));
}

// Parses text that must be a JSON object and returns its map. A scalar or list document aborts the
// run just as malformed text does, since every caller passes the result to a record reader that
// takes a map.
QCborMap object(const QByteArray& text)
{
    const auto doc = json::parse(text);
    if (!doc || !doc->isMap())
        qFatal("bad JSON object in a test: %s", text.constData());
    return doc->toMap();
}

// Builds expected instants in UTC. Seconds and milliseconds default to zero, so the arguments (…,
// 10, 0) mean 10:00:00.000 UTC.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Slots that build whole objects test this with isNull(), then either drop the key or write JSON
// null in its place.
const QByteArray absent; // a null QByteArray: the member is left out

// Every record's reader, by name, for the tables that cover them all.
const QMap<QString, std::function<void(const QCborMap&)>>& readers()
{
    // The function-local static is built once, on the first call, and shared by every slot. Each
    // lambda throws the record away and keeps only whether `fromJson` threw, which is all
    // `outcomeOf` needs.
    static const QMap<QString, std::function<void(const QCborMap&)>> all{
        {"PostCard", [](const QCborMap& m) { PostCard::fromJson(m); }},
        {"PostPage", [](const QCborMap& m) { PostPage::fromJson(m); }},
        {"FeedPage", [](const QCborMap& m) { FeedPage::fromJson(m); }},
        {"PostDetail", [](const QCborMap& m) { PostDetail::fromJson(m); }},
        {"PostComment", [](const QCborMap& m) { PostComment::fromJson(m); }},
        {"Profile", [](const QCborMap& m) { Profile::fromJson(m); }},
        {"StoryRing", [](const QCborMap& m) { StoryRing::fromJson(m); }},
        {"StorySet", [](const QCborMap& m) { StorySet::fromJson(m); }},
        {"StoryItem", [](const QCborMap& m) { StoryItem::fromJson(m); }},
        {"DmThread", [](const QCborMap& m) { DmThread::fromJson(m); }},
        {"DmMessage", [](const QCborMap& m) { DmMessage::fromJson(m); }},
        {"ActivityItem", [](const QCborMap& m) { ActivityItem::fromJson(m); }},
        {"Reel", [](const QCborMap& m) { Reel::fromJson(m); }},
        {"ReelPlay", [](const QCborMap& m) { ReelPlay::fromJson(m); }},
        {"SavedPage", [](const QCborMap& m) { SavedPage::fromJson(m); }},
        {"Collection", [](const QCborMap& m) { Collection::fromJson(m); }},
    };
    return all;
}

// Records with scalar members alone: no JSON value can fail them.
const QStringList scalarOnly{"PostComment", "Profile", "StoryRing", "StoryItem", "DmThread",
                             "DmMessage", "Reel", "Collection"};

// Every key any record reads.
const QStringList allKeys{
    "id", "src", "owner", "name", "avatar", "caption", "kind", "embed", "thumb", "location", "visibility",
    "media", "tags", "likes", "comments", "liked", "saved", "ai_made", "created_at", "items", "has_more",
    "discover", "stories", "following_count", "post", "tagged", "is_owner", "share_path", "text", "display",
    "bio", "posts", "followers", "following", "is_following", "is_me", "i_blocked", "count", "unseen", "seen",
    "views", "unread", "other", "last_text", "last_mine", "last_at", "mine", "actor", "sub", "new", "title",
    "channel", "play", "video", "collections", "total", "collection_id", "type", "url", "embed_url"};

// Tests treat `OtherFailure` as never acceptable. A record may fail only by throwing
// `RecordError`.
enum class Outcome { Read, RecordFailure, OtherFailure };

// Runs the reader and reports how it ended.
Outcome outcomeOf(const std::function<void(const QCborMap&)>& read, const QCborMap& input)
{
    try {
        read(input);
        return Outcome::Read;
    } catch (const RecordError&) {
        return Outcome::RecordFailure;
    } catch (...) {
        return Outcome::OtherFailure;
    }
}

} // namespace

// QtTest runs the private slots in the order they are declared, with each `_data` slot filling the
// rows for the slot of the same name. `initTestCase` runs before all of them.
class ModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Local time must differ from UTC for the local-time rows to mean anything.
        qputenv("TZ", "Asia/Kolkata");
        // 19800 seconds is 5 h 30 min ahead of UTC. If the environment cannot apply the zone, the
        // run stops here, so the local-time rows below cannot pass against UTC by accident.
        QVERIFY(QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::LocalTime).offsetFromUtc() == 19800);
    }

    // --- the exact JSON reader ---

    void numberKinds_data()
    {
        // `integer` names the CBOR kind the parser must give: integer when true, double when
        // false. `value` is compared as a double in both cases.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("integer");
        QTest::addColumn<double>("value");
        QTest::newRow("7") << QByteArray("7") << true << 7.0;
        // A negative zero with no fraction or exponent is still an integer, valued 0.
        QTest::newRow("-0") << QByteArray("-0") << true << 0.0;
        // Whole-valued fractions and exponents keep the double kind. That is what lets `json::i`
        // later refuse them (see the integers rows).
        QTest::newRow("7.0 stays a fraction") << QByteArray("7.0") << false << 7.0;
        QTest::newRow("7.00") << QByteArray("7.00") << false << 7.0;
        QTest::newRow("1e3 stays an exponent") << QByteArray("1e3") << false << 1000.0;
        QTest::newRow("1E+2") << QByteArray("1E+2") << false << 100.0;
        QTest::newRow("12.5") << QByteArray("12.5") << false << 12.5;
        // These four rows pin the 64-bit boundary. 2^63−1 and −2^63 stay integers, and one step
        // past either becomes a double. Written as double literals, the expected values round to
        // ±2^63, and the comparison uses that converted value.
        QTest::newRow("largest integer") << QByteArray("9223372036854775807") << true << 9223372036854775807.0;
        QTest::newRow("smallest integer") << QByteArray("-9223372036854775808") << true << -9223372036854775808.0;
        QTest::newRow("above 64 bits") << QByteArray("9223372036854775808") << false << 9223372036854775808.0;
        QTest::newRow("below 64 bits") << QByteArray("-9223372036854775809") << false << -9223372036854775809.0;
        // Thirty digits cannot fit in 64 bits, so the parser falls back to the nearest double,
        // 1.2345678901234568e29.
        QTest::newRow("30 digits") << QByteArray("123456789012345678901234567890") << false << 1.2345678901234568e29;
        // Exponents beyond double range become infinity with the input's sign. 0.0001e400 is
        // 1e396, which still overflows.
        QTest::newRow("overflow") << QByteArray("1e400") << false << qInf();
        QTest::newRow("negative overflow") << QByteArray("-1e400") << false << -qInf();
        QTest::newRow("long mantissa overflow") << QByteArray("0.0001e400") << false << qInf();
        // Underflow gives 0.0 but keeps the double kind, unlike the integer "-0" row.
        QTest::newRow("underflow") << QByteArray("1e-400") << false << 0.0;
    }
    void numberKinds()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, integer);
        QFETCH(double, value);
        const auto parsed = json::parse(text);
        QVERIFY(parsed);
        // Both kind checks are asserted so that each number is exactly one of the two kinds, never
        // both and never neither.
        QCOMPARE(parsed->isInteger(), integer);
        QCOMPARE(parsed->isDouble(), !integer);
        // `toInteger` is cast to double so one expected column serves both kinds.
        if (integer)
            QCOMPARE(double(parsed->toInteger()), value);
        else
            QCOMPARE(parsed->toDouble(), value);
    }

    void qJsonDocumentFoldsWholeFractionsSoRecordsReadExactly()
    {
        // The reason the exact reader exists: QJsonDocument gives 7.0 and 1e3 as integers.
        const auto folded = QJsonDocument::fromJson(R"({"a":7.0,"b":1e3})").object();
        // The variant type shows the folding: QJsonDocument stores 7.0 as LongLong, so `json::i`
        // accepts it as 7.
        QCOMPARE(folded.value("a").toVariant().typeId(), QMetaType::LongLong);
        QCOMPARE(json::i(folded.value("a")), 7);
        const auto exact = object(R"({"a":7.0,"b":1e3})");
        // The same text read through `object()` keeps both members as doubles, so `json::i` gives
        // 0 for each, as the integers rows "whole fraction" and "exponent" expect.
        QCOMPARE(json::i(exact.value(QStringLiteral("a"))), 0);
        QCOMPARE(json::i(exact.value(QStringLiteral("b"))), 0);
    }

    void malformedTextIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        int rows = 0;
        // Each row name carries a running number, so names stay unique even for the empty and
        // blank inputs.
        for (const char* bad : {"", " ", "{", "}", "{\"a\":}", "{\"a\" 1}", "{a:1}", "{\"a\":1,}", "[1,]", "[,1]",
                                "01", "1.", ".5", "+1", "-", "1e", "1e+", "NaN", "Infinity", "tru", "nul", "'a'",
                                "\"open", "\"\\x\"", "\"\\u12\"", "\"\\u12g4\"", "\"tab\there\"", "[] []", "{} x"})
            QTest::addRow("%d: %s", ++rows, bad) << QByteArray(bad);
        QTest::newRow("bad utf-8") << QByteArray("\"\xff\xfe\"");
        QTest::newRow("truncated utf-8") << QByteArray("\"\xc3\"");
        // One level past `json::maxDepth` is refused here, while exactly `maxDepth` is accepted in
        // the "deepest allowed" row of `wellFormedText`. Together they pin the limit exactly.
        QTest::newRow("one level too deep") << QByteArray(json::maxDepth + 1, '[') + QByteArray(json::maxDepth + 1, ']');
        // These rows must come back refused. A stack overflow would abort the whole run instead of
        // failing a row.
        QTest::newRow("100000 levels") << QByteArray(100000, '[') + QByteArray(100000, ']');
        // Objects are opened 100000 times and never closed, so the input is both unterminated and
        // far past the depth limit.
        QTest::newRow("100000 open objects") << QByteArray("{\"a\":").repeated(100000);
    }
    void malformedTextIsRefused()
    {
        QFETCH(QByteArray, text);
        // Only refusal is checked. Which error the parser meets is not.
        QVERIFY(!json::parse(text));
    }

    void wellFormedText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("canonical"); // as QJsonDocument writes the same value
        QTest::newRow("escapes") << QByteArray("[\"\\u00e9\\n\\/\\\"\\\\\\b\\f\\r\\t\"]")
                                 << QByteArray("[\"é\\n/\\\"\\\\\\b\\f\\r\\t\"]");
        QTest::newRow("surrogate pair") << QByteArray("[\"\\ud83d\\ude00\"]") << QByteArray("[\"😀\"]");
        QTest::newRow("raw utf-8") << QByteArray("[\"मराठी\"]") << QByteArray("[\"मराठी\"]");
        // With a duplicated key, the later value replaces the earlier one.
        QTest::newRow("last duplicate wins") << QByteArray(R"({"a":1,"a":2})") << QByteArray(R"({"a":2})");
        QTest::newRow("white space") << QByteArray(" \t\r\n{ \"a\" : [ true , false , null ] }\n")
                                     << QByteArray(R"({"a":[true,false,null]})");
        QTest::newRow("deepest allowed") << QByteArray(json::maxDepth, '[') + QByteArray(json::maxDepth, ']')
                                         << QByteArray(json::maxDepth, '[') + QByteArray(json::maxDepth, ']');
        // An empty canonical marks a scalar document, which QJsonDocument cannot wrap, so the slot
        // checks the string directly instead.
        QTest::newRow("scalar document") << QByteArray("\"x\"") << QByteArray();
    }
    void wellFormedText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, canonical);
        const auto parsed = json::parse(text);
        QVERIFY(parsed);
        // Scalar row: QJsonDocument takes only an array or an object, so the string is compared as
        // it is.
        if (canonical.isEmpty()) {
            QCOMPARE(parsed->toString(), QString("x"));
            return;
        }
        const auto asJson = parsed->toJsonValue();
        // The branch picks the document constructor by kind. Compact output has no whitespace, so
        // it can match canonical byte for byte.
        const QByteArray written = asJson.isArray() ? QJsonDocument(asJson.toArray()).toJson(QJsonDocument::Compact)
                                                    : QJsonDocument(asJson.toObject()).toJson(QJsonDocument::Compact);
        QCOMPARE(written, canonical);
    }

    void largeObjectsKeepEveryKey()
    {
        QByteArray text = "{";
        // Builds "0":0,"1":1,… and skips the leading comma for key 0.
        for (int k = 0; k < 50000; ++k)
            text += (k ? ",\"" : "\"") + QByteArray::number(k) + "\":" + QByteArray::number(k);
        text += "}";
        const auto parsed = json::parse(text);
        QVERIFY(parsed);
        // The size check shows no key is dropped, and the last key still holds its integer value.
        QCOMPARE(parsed->toMap().size(), 50000);
        QCOMPARE(parsed->toMap().value(QStringLiteral("49999")).toInteger(), 49999);
    }

    // --- the coercions ---

    void integers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("expected");
        // `json::i` accepts the integer kind as it is. It reads text only when the text is an
        // optional sign followed by ASCII digits that fit in 64 bits. Every other value gives 0.
        QTest::newRow("integer") << QByteArray("7") << qint64(7);
        QTest::newRow("negative") << QByteArray("-12") << qint64(-12);
        QTest::newRow("largest") << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
        // Doubles give 0 even when they are whole, because the parser kept them as fractions.
        QTest::newRow("whole fraction") << QByteArray("7.0") << qint64(0);
        QTest::newRow("fraction") << QByteArray("12.5") << qint64(0);
        QTest::newRow("exponent") << QByteArray("1e3") << qint64(0);
        QTest::newRow("above 64 bits") << QByteArray("9223372036854775808") << qint64(0);
        // A leading + or − is allowed in text. Spaces, fractions, letters, a hex prefix, non-ASCII
        // digits and a bare sign are not.
        QTest::newRow("text") << QByteArray("\"12\"") << qint64(12);
        QTest::newRow("text with plus") << QByteArray("\"+12\"") << qint64(12);
        QTest::newRow("text with minus") << QByteArray("\"-3\"") << qint64(-3);
        QTest::newRow("text with space") << QByteArray("\" 12\"") << qint64(0);
        QTest::newRow("text with fraction") << QByteArray("\"1.5\"") << qint64(0);
        QTest::newRow("text with letters") << QByteArray("\"12abc\"") << qint64(0);
        QTest::newRow("hexadecimal text") << QByteArray("\"0x1F\"") << qint64(0);
        QTest::newRow("non-ASCII digits") << QByteArray("\"١٢\"") << qint64(0);
        QTest::newRow("sign alone") << QByteArray("\"-\"") << qint64(0);
        // Text past the 64-bit range gives 0 rather than a wrapped or clamped number.
        QTest::newRow("text overflowing 64 bits") << QByteArray("\"99999999999999999999\"") << qint64(0);
        QTest::newRow("empty text") << QByteArray("\"\"") << qint64(0);
        // Null, absent, booleans, lists and objects all give 0.
        QTest::newRow("null") << QByteArray("null") << qint64(0);
        QTest::newRow("absent") << absent << qint64(0);
        QTest::newRow("true") << QByteArray("true") << qint64(0);
        QTest::newRow("list") << QByteArray("[1]") << qint64(0);
        QTest::newRow("object") << QByteArray("{\"a\":1}") << qint64(0);
    }
    void integers()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, expected);
        QCOMPARE(json::i(member(value)), expected);
    }

    void texts_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        // `json::s` gives empty text for null and absent. Numbers are written from the kind the
        // parser kept, so 7.0 stays "7.0", 1e3 becomes "1000.0" and 1e21 becomes "1e+21".
        QTest::newRow("null") << QByteArray("null") << "";
        QTest::newRow("absent") << absent << "";
        QTest::newRow("text") << QByteArray("\"héllo\"") << "héllo";
        QTest::newRow("integer") << QByteArray("-42") << "-42";
        QTest::newRow("whole fraction") << QByteArray("7.0") << "7.0";
        QTest::newRow("fraction") << QByteArray("12.5") << "12.5";
        QTest::newRow("exponent") << QByteArray("1e3") << "1000.0";
        QTest::newRow("big exponent") << QByteArray("1e21") << "1e+21";
        QTest::newRow("true") << QByteArray("true") << "true";
        QTest::newRow("false") << QByteArray("false") << "false";
        // Lists and objects are written as compact JSON text.
        QTest::newRow("list") << QByteArray("[1,\"a\",null]") << "[1,\"a\",null]";
        QTest::newRow("object") << QByteArray("{\"a\":true}") << "{\"a\":true}";
    }
    void texts()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        QCOMPARE(json::s(member(value)), expected);
    }

    void booleansAreExactlyTrue_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        // Only the JSON literal true counts. The text "true", 1 and a list holding true are all
        // false.
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("text true") << QByteArray("\"true\"") << false;
        QTest::newRow("one") << QByteArray("1") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("absent") << absent << false;
        QTest::newRow("list of true") << QByteArray("[true]") << false;
    }
    void booleansAreExactlyTrue()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        QCOMPARE(json::isTrue(member(value)), expected);
        // The absent row is written as null here, because an empty member would be malformed.
        // Reading `PostCard`'s `liked` shows that records apply the same rule.
        QCOMPARE(PostCard::fromJson(object("{\"liked\":" + (value.isNull() ? "null" : value) + "}")).liked, expected);
    }

    void lists_data()
    {
        QTest::addColumn<QByteArray>("value");
        // 0 or more: the number of objects `json::list` returns.
        QTest::addColumn<int>("objects"); // -1: RecordError
        // Null and absent give an empty list. Any other non-list value, or any element that is not
        // an object, throws `RecordError`.
        QTest::newRow("null") << QByteArray("null") << 0;
        QTest::newRow("absent") << absent << 0;
        QTest::newRow("empty") << QByteArray("[]") << 0;
        QTest::newRow("objects") << QByteArray("[{},{\"a\":1}]") << 2;
        QTest::newRow("object") << QByteArray("{}") << -1;
        QTest::newRow("text") << QByteArray("\"[]\"") << -1;
        QTest::newRow("number") << QByteArray("3") << -1;
        QTest::newRow("element number") << QByteArray("[{},1]") << -1;
        QTest::newRow("element null") << QByteArray("[null]") << -1;
        QTest::newRow("element list") << QByteArray("[[]]") << -1;
    }
    void lists()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, objects);
        // Failing rows are also tried as `PostPage`'s `items`, to show the record passes the error
        // on.
        if (objects < 0) {
            QVERIFY_THROWS_EXCEPTION(RecordError, json::list(member(value)));
            QVERIFY_THROWS_EXCEPTION(RecordError, PostPage::fromJson(object("{\"items\":" + value + "}")));
        } else {
            QCOMPARE(json::list(member(value)).size(), objects);
        }
    }

    void textLists_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("fails");
        // Text lists accept elements of any kind and write each one like `json::s`, so null
        // becomes "". A value that is not a list fails the record.
        QTest::newRow("absent") << absent << QStringList() << false;
        QTest::newRow("null") << QByteArray("null") << QStringList() << false;
        QTest::newRow("texts") << QByteArray(R"(["a.jpg","b.mp4"])") << QStringList{"a.jpg", "b.mp4"} << false;
        QTest::newRow("mixed kinds") << QByteArray(R"([1,2.5,true,null,{"x":1}])")
                                     << QStringList{"1", "2.5", "true", "", "{\"x\":1}"} << false;
        QTest::newRow("text") << QByteArray("\"a.jpg\"") << QStringList() << true;
        QTest::newRow("object") << QByteArray("{}") << QStringList() << true;
        QTest::newRow("number") << QByteArray("0") << QStringList() << true;
    }
    void textLists()
    {
        QFETCH(QByteArray, value);
        QFETCH(QStringList, expected);
        QFETCH(bool, fails);
        // Both `PostCard` list members follow the same rule. For the absent row the key is left
        // out entirely, giving {}.
        for (const char* key : {"media", "tags"}) {
            const QByteArray text = value.isNull() ? "{}" : "{\"" + QByteArray(key) + "\":" + value + "}";
            if (fails) {
                QVERIFY_THROWS_EXCEPTION(RecordError, PostCard::fromJson(object(text)));
                continue;
            }
            const auto post = PostCard::fromJson(object(text));
            QCOMPARE(QByteArray(key) == "media" ? post.media : post.tags, expected);
        }
        // `PostDetail` needs a `post` object (see the structural rows), so {} is always included.
        // `tagged` is then checked under the same text-list rule.
        const QByteArray detail = "{\"post\":{}" + (value.isNull() ? "" : ",\"tagged\":" + value) + "}";
        if (fails)
            QVERIFY_THROWS_EXCEPTION(RecordError, PostDetail::fromJson(object(detail)));
        else
            QCOMPARE(PostDetail::fromJson(object(detail)).tagged, expected);
    }

    void dates_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QDateTime>("expected"); // invalid: none
        // Whether the result must carry `Qt::LocalTime` rather than a UTC or offset spec.
        QTest::addColumn<bool>("local");
        const QDateTime none;
        // With a T separator and no zone, the time is read as UTC. Seconds may be left out.
        QTest::newRow("Z") << QByteArray("\"2024-03-01T10:00:00Z\"") << utc(2024, 3, 1, 10, 0) << false;
        QTest::newRow("T without zone is UTC") << QByteArray("\"2024-03-01T10:00:00\"") << utc(2024, 3, 1, 10, 0) << false;
        QTest::newRow("T without seconds") << QByteArray("\"2024-03-01T10:00\"") << utc(2024, 3, 1, 10, 0) << false;
        // An offset is subtracted to reach UTC. 10:00 at +05:30 is 04:30 UTC, and 10:00 at −0800
        // is 18:00 UTC.
        QTest::newRow("offset with colon") << QByteArray("\"2024-03-01T10:00:00+05:30\"") << utc(2024, 3, 1, 4, 30)
                                           << false;
        QTest::newRow("offset without colon") << QByteArray("\"2024-03-01T10:00:00-0800\"") << utc(2024, 3, 1, 18, 0)
                                              << false;
        // 01:00 at +02:00 is 23:00 UTC on the previous day, so the date moves back too.
        QTest::newRow("offset across midnight") << QByteArray("\"2024-03-01T01:00:00+02:00\"")
                                                << utc(2024, 2, 29, 23, 0) << false;
        QTest::newRow("milliseconds") << QByteArray("\"2024-03-01T10:00:00.250Z\"") << utc(2024, 3, 1, 10, 0, 0, 250)
                                      << false;
        // Six fractional digits are kept to millisecond precision, giving 123 ms.
        QTest::newRow("microseconds") << QByteArray("\"2024-03-01T10:00:00.123456\"")
                                      << utc(2024, 3, 1, 10, 0, 0, 123) << false;
        // With a space separator and no zone, the time is local. With the zone set in
        // `initTestCase`, 10:00 local is 04:30 UTC.
        QTest::newRow("space is local time") << QByteArray("\"2024-03-01 10:00:00\"") << utc(2024, 3, 1, 4, 30) << true;
        // A date alone means local midnight, which is 18:30 UTC on the previous day at +5:30.
        QTest::newRow("plain date is local") << QByteArray("\"2024-03-01\"") << utc(2024, 2, 29, 18, 30) << true;
        // An explicit Z or offset overrides the space rule, and the result is not local.
        QTest::newRow("space with Z") << QByteArray("\"2024-03-01 10:00:00Z\"") << utc(2024, 3, 1, 10, 0) << false;
        QTest::newRow("space with offset") << QByteArray("\"2024-03-01 10:00:00+01:00\"") << utc(2024, 3, 1, 9, 0)
                                           << false;
        QTest::newRow("null") << QByteArray("null") << none << false;
        QTest::newRow("absent") << absent << none << false;
        // Anything that does not parse completely as a valid date and time gives no value. This
        // includes impossible days, hours and offsets, trailing text, and numbers that are not
        // read as epoch seconds.
        QTest::newRow("not a date") << QByteArray("\"yesterday\"") << none << false;
        QTest::newRow("word with T") << QByteArray("\"Tuesday\"") << none << false;
        QTest::newRow("empty") << QByteArray("\"\"") << none << false;
        QTest::newRow("no such day") << QByteArray("\"2024-02-30T10:00:00\"") << none << false;
        QTest::newRow("hour 25") << QByteArray("\"2024-03-01T25:00:00\"") << none << false;
        QTest::newRow("offset of 25 hours") << QByteArray("\"2024-03-01T10:00:00+25:00\"") << none << false;
        QTest::newRow("trailing text") << QByteArray("\"2024-03-01T10:00:00Zulu\"") << none << false;
        QTest::newRow("number") << QByteArray("1709287200") << none << false;
        QTest::newRow("true") << QByteArray("true") << none << false;
        QTest::newRow("list") << QByteArray("[\"2024-03-01\"]") << none << false;
    }
    void dates()
    {
        QFETCH(QByteArray, value);
        QFETCH(QDateTime, expected);
        QFETCH(bool, local);
        const auto read = json::d(member(value));
        // Absent, null and every unparsable value give an empty optional, never an invalid
        // QDateTime.
        QCOMPARE(read.has_value(), expected.isValid());
        // Returning here also keeps null and absent rows away from the object text below. An
        // absent value would leave the members there without a value.
        if (!read)
            return;
        // Compared in UTC, so the instant must match whatever spec it carries. The spec itself is
        // checked on the next line.
        QCOMPARE(read->toUTC(), expected);
        QCOMPARE(read->timeSpec() == Qt::LocalTime, local);
        // Every record reads its dates the same way.
        const QByteArray text = "{\"created_at\":" + value + ",\"last_at\":" + value + "}";
        // Records keep the optional exactly as `json::d` returns it, including the local spec.
        QCOMPARE(PostCard::fromJson(object(text)).createdAt, read);
        QCOMPARE(DmThread::fromJson(object(text)).lastAt, read);
        QCOMPARE(ActivityItem::fromJson(object(text)).createdAt, read);
    }

    void qJsonObjectGivesTheSameRecords()
    {
        const QByteArray text = R"({"id":"5","src":"lumbrel","owner":"asha","name":"","media":["a.jpg",2],
            "tags":["sun"],"likes":12,"liked":true,"created_at":"2024-03-01T10:00:00+05:30","kind":null})";
        // `fromJson` also accepts a QJsonObject, and both paths must build an equal record. The
        // text has no whole-valued fractions, which QJsonDocument would fold into integers.
        QCOMPARE(PostCard::fromJson(QJsonDocument::fromJson(text).object()), PostCard::fromJson(object(text)));
    }

    // --- records ---

    void postCard()
    {
        // An empty map gives the defaults: id 0, kind "image", empty text and lists, false flags
        // and no creation time.
        const auto defaults = PostCard::fromJson(QCborMap());
        QCOMPARE(defaults.id, 0);
        QCOMPARE(defaults.kind, QString("image"));
        QVERIFY(defaults.src.isEmpty() && defaults.owner.isEmpty() && defaults.name.isEmpty());
        QVERIFY(defaults.media.isEmpty() && defaults.tags.isEmpty());
        QVERIFY(!defaults.liked && !defaults.saved && !defaults.aiMade);
        QVERIFY(!defaults.createdAt);
        QVERIFY(!defaults.isVideo() && !defaults.isEmbed());

        // `likes` as the text "12" reads as 12, while `saved` as the text "true" stays false,
        // because only the JSON literal counts.
        const auto p = PostCard::fromJson(object(R"({"id":41,"src":"lumbrel","owner":"asha","name":"Asha Rao",
            "avatar":"/media/a.jpg","caption":"Hills","kind":"video","embed":"","thumb":"/t.jpg",
            "location":"Ooty","visibility":"public","media":["/m/1.mp4"],"tags":["hills","mist"],"likes":"12",
            "comments":3,"liked":true,"saved":"true","ai_made":true,"created_at":"2024-03-01T10:00:00Z"})"));
        QCOMPARE(p.id, 41);
        QCOMPARE(p.src, QString("lumbrel"));
        QCOMPARE(p.owner, QString("asha"));
        QCOMPARE(p.name, QString("Asha Rao"));
        QCOMPARE(p.avatar, QString("/media/a.jpg"));
        QCOMPARE(p.caption, QString("Hills"));
        QCOMPARE(p.kind, QString("video"));
        QCOMPARE(p.thumb, QString("/t.jpg"));
        QCOMPARE(p.location, QString("Ooty"));
        QCOMPARE(p.visibility, QString("public"));
        QCOMPARE(p.media, QStringList{"/m/1.mp4"});
        QCOMPARE(p.tags, (QStringList{"hills", "mist"}));
        QCOMPARE(p.likes, 12);
        QCOMPARE(p.comments, 3);
        QVERIFY(p.liked);
        QVERIFY(!p.saved);
        QVERIFY(p.aiMade);
        QCOMPARE(p.createdAt, std::optional(utc(2024, 3, 1, 10, 0)));
        QVERIFY(p.isVideo());
    }

    void postCardDerived_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<bool>("isEmbed");
        QTest::addColumn<QString>("cover");
        // An embed with a thumb uses the thumb as its cover. `isVideo` follows a kind of exactly
        // "video".
        QTest::newRow("embed takes its thumb") << QByteArray("{\"kind\":\"video\",\"embed\":\"youtube\",\"thumb\":\"/t.jpg\", \"media\":[\"https://www.youtube.com/embed/x\"]}") << true << true << "/t.jpg";
        // An embed without a thumb has an empty cover, even though it has media.
        QTest::newRow("embed without thumb") << QByteArray("{\"embed\":\"vimeo\",\"media\":[\"https://player.vimeo.com/video/1\"]}")
                                             << false << true << "";
        // Non-embed posts use their first media entry as the cover and ignore the thumb.
        QTest::newRow("photos take the first") << QByteArray(R"({"media":["/1.jpg","/2.jpg"],"thumb":"/t.jpg"})") << false
                                               << false << "/1.jpg";
        QTest::newRow("nothing") << QByteArray("{}") << false << false << "";
        // An empty kind falls back to "image" just as a missing one does. Kind matching is
        // case-sensitive.
        QTest::newRow("empty kind is image") << QByteArray(R"({"kind":""})") << false << false << "";
        QTest::newRow("kind VIDEO is not video") << QByteArray(R"({"kind":"VIDEO"})") << false << false << "";
    }
    void postCardDerived()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, isVideo);
        QFETCH(bool, isEmbed);
        QFETCH(QString, cover);
        const auto p = PostCard::fromJson(object(text));
        QCOMPARE(p.isVideo(), isVideo);
        QCOMPARE(p.isEmbed(), isEmbed);
        QCOMPARE(p.cover(), cover);
    }

    void postCardCopyWithChangesOnlyWhatIsGiven()
    {
        const auto p = PostCard::fromJson(object(R"({"id":1,"src":"lumbrel","likes":5,"comments":2,"liked":false,
            "saved":true,"caption":"c","media":["/a.jpg"]})"));
        // An empty change set returns an equal record.
        QCOMPARE(p.copyWith({}), p);

        auto expected = p;
        expected.liked = true;
        expected.likes = 6;
        // The designated initializers name only the fields to change. Every other field must keep
        // its value.
        QCOMPARE(p.copyWith({.liked = true, .likes = 6}), expected);

        expected = p;
        expected.comments = 3;
        expected.saved = false;
        QCOMPARE(p.copyWith({.comments = 3, .saved = false}), expected);

        // Explicit 0 and false are applied. So "given" cannot be judged by the value alone, and a
        // field set to its default still overrides.
        const auto all = p.copyWith({.comments = 0, .liked = true, .likes = 0, .saved = false});
        QCOMPARE(all.comments, 0);
        QVERIFY(all.liked);
        QCOMPARE(all.likes, 0);
        QVERIFY(!all.saved);
        QCOMPARE(all.caption, p.caption);
        QCOMPARE(p.likes, 5); // the original is untouched
    }

    void displayNamesFallBack_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        // `record` names the type, `nameKey` the member holding the display name, and `userKey`
        // the member it falls back to.
        struct Kind { const char* record; const char* nameKey; const char* userKey; };
        for (const auto& k : {Kind{"PostCard", "name", "owner"}, Kind{"PostComment", "name", "owner"},
                              Kind{"Profile", "display", "owner"}, Kind{"StoryRing", "name", "owner"},
                              Kind{"StorySet", "name", "owner"}, Kind{"DmThread", "name", "other"},
                              Kind{"ActivityItem", "name", "actor"}, Kind{"Reel", "channel", "owner"}}) {
            const QByteArray n = k.nameKey, u = k.userKey;
            auto row = [&](const char* what, const QByteArray& text, const QString& expected) {
                QTest::addRow("%s %s", k.record, what) << QString(k.record) << text << expected;
            };
            // A non-empty name wins. Empty, null and absent names fall back to the user member.
            row("name given", "{\"" + n + "\":\"Asha Rao\",\"" + u + "\":\"asha\"}", "Asha Rao");
            row("name empty", "{\"" + n + "\":\"\",\"" + u + "\":\"asha\"}", "asha");
            row("name null", "{\"" + n + "\":null,\"" + u + "\":\"asha\"}", "asha");
            row("name absent", "{\"" + u + "\":\"asha\"}", "asha");
            // A number is turned into text first, so it counts as a name ("5") and no fallback
            // happens.
            row("name a number", "{\"" + n + "\":5,\"" + u + "\":\"asha\"}", "5");
            // With both members absent, the name is empty text.
            row("both absent", "{}", "");
        }
    }
    void displayNamesFallBack()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        const auto m = object(text);
        // The lambdas capture `m` by reference and only the one chosen by `record` runs, so each
        // row reads just its own record.
        const QMap<QString, std::function<QString()>> name{
            {"PostCard", [&] { return PostCard::fromJson(m).name; }},
            {"PostComment", [&] { return PostComment::fromJson(m).name; }},
            {"Profile", [&] { return Profile::fromJson(m).display; }},
            {"StoryRing", [&] { return StoryRing::fromJson(m).name; }},
            {"StorySet", [&] { return StorySet::fromJson(m).name; }},
            {"DmThread", [&] { return DmThread::fromJson(m).name; }},
            {"ActivityItem", [&] { return ActivityItem::fromJson(m).name; }},
            {"Reel", [&] { return Reel::fromJson(m).channel; }},
        };
        QCOMPARE(name.value(record)(), expected);
    }

    void pages()
    {
        // Story rings coerce `count` from text ("3" gives 3), and a ring without a name falls back
        // to its owner.
        const auto feed = FeedPage::fromJson(object(R"({"items":[{"id":1},{"id":2}],"has_more":true,
            "discover":[{"id":9}],"stories":[{"owner":"ravi","count":"3","unseen":true}],"following_count":6})"));
        QCOMPARE(feed.items.size(), 2);
        QCOMPARE(feed.items[1].id, 2);
        QVERIFY(feed.hasMore);
        QCOMPARE(feed.discover.size(), 1);
        QCOMPARE(feed.discover[0].id, 9);
        QCOMPARE(feed.stories.size(), 1);
        QCOMPARE(feed.stories[0].name, QString("ravi"));
        QCOMPARE(feed.stories[0].count, 3);
        QVERIFY(feed.stories[0].unseen);
        QCOMPARE(feed.followingCount, 6);

        const auto empty = FeedPage::fromJson(QCborMap());
        QVERIFY(empty.items.isEmpty() && empty.discover.isEmpty() && empty.stories.isEmpty());
        QVERIFY(!empty.hasMore);
        QCOMPARE(empty.followingCount, 0);

        // `has_more` is true only for the JSON literal. The text "true" and the number 1 are
        // false.
        QVERIFY(!PostPage::fromJson(object(R"({"has_more":"true"})")).hasMore);
        QVERIFY(!PostPage::fromJson(object(R"({"has_more":1})")).hasMore);
    }

    void postDetail()
    {
        // The nested post's name falls back to its owner. A comment whose `text` is the number 5
        // reads as "5", and one with no `created_at` has no time.
        const auto d = PostDetail::fromJson(object(R"({"post":{"id":3,"owner":"meera"},
            "comments":[{"id":1,"owner":"ravi","name":"Ravi","text":"Nice","created_at":"2024-03-01T10:00:00Z"},
                        {"id":2,"owner":"zoya","text":5}],
            "tagged":["asha"],"is_owner":true,"share_path":"/lumbrel/public/3"})"));
        QCOMPARE(d.post.id, 3);
        QCOMPARE(d.post.name, QString("meera"));
        QCOMPARE(d.comments.size(), 2);
        QCOMPARE(d.comments[0].name, QString("Ravi"));
        QCOMPARE(d.comments[0].text, QString("Nice"));
        QCOMPARE(d.comments[0].createdAt, std::optional(utc(2024, 3, 1, 10, 0)));
        QCOMPARE(d.comments[1].name, QString("zoya"));
        QCOMPARE(d.comments[1].text, QString("5"));
        QVERIFY(!d.comments[1].createdAt);
        QCOMPARE(d.tagged, QStringList{"asha"});
        QVERIFY(d.isOwner);
        QCOMPARE(d.sharePath, QString("/lumbrel/public/3"));

        // Only `post` is required. Comments, tags and the owner flag take their empty defaults.
        const auto bare = PostDetail::fromJson(object(R"({"post":{}})"));
        QVERIFY(bare.comments.isEmpty() && bare.tagged.isEmpty());
        QVERIFY(!bare.isOwner);
    }

    void profile()
    {
        // `followers` as text "10" reads as 10, while `following` as the fraction 2.5 reads as 0.
        const auto p = Profile::fromJson(object(R"({"owner":"asha","display":"Asha","bio":"Hi","avatar":"/a.jpg",
            "src":"lumbrel","posts":4,"followers":"10","following":2.5,"is_following":true,"is_me":false,
            "i_blocked":true})"));
        QCOMPARE(p.owner, QString("asha"));
        QCOMPARE(p.display, QString("Asha"));
        QCOMPARE(p.bio, QString("Hi"));
        QCOMPARE(p.avatar, QString("/a.jpg"));
        QCOMPARE(p.src, QString("lumbrel"));
        QCOMPARE(p.posts, 4);
        QCOMPARE(p.followers, 10);
        QCOMPARE(p.following, 0);
        QVERIFY(p.isFollowing && !p.isMe && p.iBlocked);

        // `Profile::copyWith` follows the same rules as `PostCard`'s. An explicit 0 is applied
        // too.
        QCOMPARE(p.copyWith({}), p);
        const auto followed = p.copyWith({.followers = 11, .isFollowing = false});
        auto expected = p;
        expected.followers = 11;
        expected.isFollowing = false;
        QCOMPARE(followed, expected);
        auto onlyCount = p;
        onlyCount.followers = 0;
        QCOMPARE(p.copyWith({.followers = 0}), onlyCount);
    }

    void stories_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QVariant>("views"); // invalid: none
        QTest::addColumn<bool>("isVideo");
        // `views` has presence apart from its value. Absent and null give no value, 0 is a value,
        // "12" becomes 12, and 1.5 is present but coerces to 0.
        QTest::newRow("no views") << QByteArray(R"({"kind":"image"})") << QVariant() << false;
        QTest::newRow("null views") << QByteArray(R"({"views":null})") << QVariant() << false;
        QTest::newRow("zero views") << QByteArray(R"({"views":0})") << QVariant(qint64(0)) << false;
        QTest::newRow("views as text") << QByteArray(R"({"views":"12","kind":"video"})") << QVariant(qint64(12)) << true;
        QTest::newRow("views with fraction") << QByteArray(R"({"views":1.5})") << QVariant(qint64(0)) << false;
    }
    void stories()
    {
        QFETCH(QByteArray, item);
        QFETCH(QVariant, views);
        QFETCH(bool, isVideo);
        // The row's item is spliced in as the only element of `items`. The set's own members are
        // fixed, so every row also checks them.
        const auto set = StorySet::fromJson(
            object(R"({"owner":"kabir","name":"Kabir","src":"stories","avatar":"/k.jpg","is_me":true,"items":[)" + item
                   + "]}"));
        QCOMPARE(set.owner, QString("kabir"));
        QCOMPARE(set.name, QString("Kabir"));
        QCOMPARE(set.src, QString("stories"));
        QCOMPARE(set.avatar, QString("/k.jpg"));
        QVERIFY(set.isMe);
        QCOMPARE(set.items.size(), 1);
        const auto& s = set.items[0];
        QCOMPARE(s.views.has_value(), views.isValid());
        if (views.isValid())
            QCOMPARE(*s.views, views.toLongLong());
        // `viewsOrUndefined` gives an invalid QVariant when there is no value, and otherwise a
        // qint64. QML sees the invalid case as undefined.
        QCOMPARE(s.viewsOrUndefined(), views);
        QCOMPARE(s.isVideo(), isVideo);
        // A missing kind reads as "image".
        QCOMPARE(s.kind, isVideo ? QString("video") : QString("image"));
    }

    void storyItemMembers()
    {
        const auto s = StoryItem::fromJson(object(R"({"id":8,"media":"/s/8.jpg","caption":"Sunrise",
            "created_at":"2024-03-01T05:00:00Z","seen":true})"));
        QCOMPARE(s.id, 8);
        QCOMPARE(s.media, QString("/s/8.jpg"));
        QCOMPARE(s.caption, QString("Sunrise"));
        QCOMPARE(s.createdAt, std::optional(utc(2024, 3, 1, 5, 0)));
        QVERIFY(s.seen);
        // `seen` follows the same rule: the text "yes" is false.
        QVERIFY(!StoryItem::fromJson(object(R"({"seen":"yes"})")).seen);
    }

    void messages()
    {
        // With no `name` member, the thread's name falls back to `other`.
        const auto t = DmThread::fromJson(object(R"({"id":4,"unread":"2","other":"zoya","avatar":"/z.jpg",
            "last_text":"See you","last_mine":true,"last_at":"2024-03-01T10:00:00Z"})"));
        QCOMPARE(t.id, 4);
        QCOMPARE(t.unread, 2);
        QCOMPARE(t.other, QString("zoya"));
        QCOMPARE(t.name, QString("zoya"));
        QCOMPARE(t.avatar, QString("/z.jpg"));
        QCOMPARE(t.lastText, QString("See you"));
        QVERIFY(t.lastMine);
        QCOMPARE(t.lastAt, std::optional(utc(2024, 3, 1, 10, 0)));

        // An id given as text "17" reads as 17. The space-separated time is local, so 10:00 at
        // +5:30 is 04:30 UTC. `mine` as 1 is false.
        const auto m = DmMessage::fromJson(object(R"({"id":"17","text":"Hi","created_at":"2024-03-01 10:00:00",
            "mine":1,"sender":"zoya"})"));
        QCOMPARE(m.id, 17);
        QCOMPARE(m.text, QString("Hi"));
        QCOMPARE(m.createdAt->toUTC(), utc(2024, 3, 1, 4, 30));
        QVERIFY(!m.mine);
    }

    void activity_data()
    {
        // `post` is a member fragment with a trailing comma, spliced before the fixed members, or
        // empty when there is no post.
        QTest::addColumn<QByteArray>("post");
        QTest::addColumn<QVariant>("postId");
        QTest::addColumn<QString>("postSrc");
        QTest::addColumn<QString>("postThumb");
        QTest::newRow("post") << QByteArray(R"("post":{"id":12,"src":"lumbrel","thumb":"/t.jpg"},)") << QVariant(qint64(12))
                              << "lumbrel" << "/t.jpg";
        QTest::newRow("post with id as text") << QByteArray(R"("post":{"id":"12"},)") << QVariant(qint64(12)) << "" << "";
        // A post object without an id still yields a present id of 0. A null or absent post yields
        // none.
        QTest::newRow("post without id") << QByteArray(R"("post":{},)") << QVariant(qint64(0)) << "" << "";
        QTest::newRow("no post") << QByteArray() << QVariant() << "" << "";
        QTest::newRow("null post") << QByteArray(R"("post":null,)") << QVariant() << "" << "";
    }
    void activity()
    {
        QFETCH(QByteArray, post);
        QFETCH(QVariant, postId);
        QFETCH(QString, postSrc);
        QFETCH(QString, postThumb);
        const auto a = ActivityItem::fromJson(object("{" + post + R"("kind":"like","actor":"ravi","name":"Ravi",
            "avatar":"/r.jpg","text":"liked your post","sub":"Hills","created_at":"2024-03-01T10:00:00Z","new":true})"));
        QCOMPARE(a.kind, QString("like"));
        QCOMPARE(a.actor, QString("ravi"));
        QCOMPARE(a.name, QString("Ravi"));
        QCOMPARE(a.avatar, QString("/r.jpg"));
        QCOMPARE(a.text, QString("liked your post"));
        QCOMPARE(a.sub, QString("Hills"));
        QCOMPARE(a.postId.has_value(), postId.isValid());
        // `postIdOrUndefined` mirrors `postId`: an invalid QVariant when empty, otherwise a
        // qint64.
        QCOMPARE(a.postIdOrUndefined(), postId);
        QCOMPARE(a.postSrc, postSrc);
        QCOMPARE(a.postThumb, postThumb);
        QCOMPARE(a.createdAt, std::optional(utc(2024, 3, 1, 10, 0)));
        QVERIFY(a.isNew);
    }

    void reel()
    {
        // An empty `channel` falls back to `owner`, and `views` as text "98000" reads as 98000.
        const auto r = Reel::fromJson(object(R"({"id":3,"views":"98000","src":"shorts","title":"Bunny",
            "owner":"ravi","channel":"","thumb":"/b.jpg"})"));
        QCOMPARE(r.id, 3);
        QCOMPARE(r.views, 98000);
        QCOMPARE(r.src, QString("shorts"));
        QCOMPARE(r.title, QString("Bunny"));
        QCOMPARE(r.owner, QString("ravi"));
        QCOMPARE(r.channel, QString("ravi"));
        QCOMPARE(r.thumb, QString("/b.jpg"));
    }

    void reelPlay_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("embedUrl");
        QTest::addColumn<QString>("watchUrl");
        QTest::addColumn<bool>("liked");
        QTest::addColumn<qint64>("likes");
        // With `play` missing or null, the type defaults to "file" with empty URLs. An empty type
        // string also gives "file".
        QTest::newRow("no play") << QByteArray("{}") << "file" << "" << "" << "" << false << qint64(0);
        QTest::newRow("null play and video") << QByteArray(R"({"play":null,"video":null})") << "file" << "" << "" << ""
                                             << false << qint64(0);
        // `liked` is read from the top level and only the JSON literal counts, while `likes` is
        // read from the `video` object.
        QTest::newRow("file") << QByteArray(R"({"play":{"type":"file","url":"/media/v.mp4"},"liked":true,
            "video":{"likes":7,"views":10}})") << "file" << "/media/v.mp4" << "" << "" << true << qint64(7);
        QTest::newRow("empty type is file") << QByteArray(R"({"play":{"type":"","url":"/v.mp4"}})") << "file"
                                            << "/v.mp4" << "" << "" << false << qint64(0);
        // For the youtube and vimeo types, `watchUrl` is built from the id. The embed URL is taken
        // from `embed_url` as given. A numeric id is written as text.
        QTest::newRow("youtube") << QByteArray("{\"play\":{\"type\":\"youtube\",\"id\":\"aqz-KE-bpKQ\", \"embed_url\":\"https://www.youtube.com/embed/aqz-KE-bpKQ\"},\"liked\":\"true\",\"video\":{\"likes\":\"98000\"}}")
                                 << "youtube" << "" << "https://www.youtube.com/embed/aqz-KE-bpKQ"
                                 << "https://www.youtube.com/shorts/aqz-KE-bpKQ" << false << qint64(98000);
        QTest::newRow("vimeo with numeric id") << QByteArray("{\"play\":{\"type\":\"vimeo\",\"id\":1084537, \"embed_url\":\"https://player.vimeo.com/video/1084537\"}}") << "vimeo" << ""
                                               << "https://player.vimeo.com/video/1084537"
                                               << "https://vimeo.com/1084537" << false << qint64(0);
        // The id is percent-encoded as one path segment: / becomes %2F, ? becomes %3F and #
        // becomes %23. So "../x?y#z" cannot change the path or add a query. With no `embed_url`,
        // that member stays empty.
        QTest::newRow("clip id stays one segment") << QByteArray("{\"play\":{\"type\":\"youtube\",\"id\":\"../x?y#z\"}}")
                                                   << "youtube" << "" << ""
                                                   << "https://www.youtube.com/shorts/..%2Fx%3Fy%23z" << false
                                                   << qint64(0);
        // Any other type has no id-based link, so it watches its embed URL.
        QTest::newRow("other type watches the embed") << QByteArray("{\"play\":{\"type\":\"hls\",\"id\":\"1\", \"embed_url\":\"https://e.example/1\"}}") << "hls" << "" << "https://e.example/1" << "https://e.example/1"
                                                      << false << qint64(0);
    }
    void reelPlay()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, type);
        QFETCH(QString, url);
        QFETCH(QString, embedUrl);
        QFETCH(QString, watchUrl);
        QFETCH(bool, liked);
        QFETCH(qint64, likes);
        const auto p = ReelPlay::fromJson(object(text));
        QCOMPARE(p.type, type);
        QCOMPARE(p.url, url);
        QCOMPARE(p.embedUrl, embedUrl);
        QCOMPARE(p.watchUrl, watchUrl);
        QCOMPARE(p.liked, liked);
        QCOMPARE(p.likes, likes);
        // `isFile` is true exactly when the type is "file".
        QCOMPARE(p.isFile(), type == "file");
    }

    void savedPage()
    {
        // Each item gets a matching entry in `collectionIds`. Absent and null give no value, 5 and
        // "6" give 5 and 6, and 6.5 is present but coerces to 0.
        const auto page = SavedPage::fromJson(object(R"({"items":[{"id":1},{"id":2,"collection_id":null},
            {"id":3,"collection_id":5},{"id":4,"collection_id":"6"},{"id":5,"collection_id":6.5}],
            "collections":[{"id":5,"name":"Trips","count":"2"},{"id":6}],"total":5})"));
        QCOMPARE(page.items.size(), 5);
        QCOMPARE(page.items[2].id, 3);
        const QList<std::optional<qint64>> ids{std::nullopt, std::nullopt, 5, 6, 0};
        QCOMPARE(page.collectionIds, ids);
        // `collectionIdList` turns each empty entry into an invalid QVariant and each value into a
        // qint64, in item order.
        QCOMPARE(page.collectionIdList(), (QVariantList{QVariant(), QVariant(), qint64(5), qint64(6), qint64(0)}));
        QCOMPARE(page.collections.size(), 2);
        QCOMPARE(page.collections[0].name, QString("Trips"));
        QCOMPARE(page.collections[0].count, 2);
        QCOMPARE(page.collections[1].id, 6);
        // Collections have no name fallback, so one without a name keeps empty text. `count` "2"
        // reads as 2.
        QCOMPARE(page.collections[1].name, QString());
        QCOMPARE(page.total, 5);

        const auto empty = SavedPage::fromJson(QCborMap());
        QVERIFY(empty.items.isEmpty() && empty.collectionIds.isEmpty() && empty.collections.isEmpty());
        QCOMPARE(empty.total, 0);
    }

    void structuralMismatchesFailTheRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("text");
        auto row = [](const char* record, const char* text) {
            QTest::addRow("%s %s", record, text) << QString(record) << QByteArray(text);
        };
        // Each row gives a member that must be a list or object a value of another kind, or puts a
        // non-object inside a record list. The record must fail with `RecordError` and nothing
        // else.
        row("PostCard", R"({"media":"a.jpg"})");
        row("PostCard", R"({"tags":{"a":1}})");
        row("PostPage", R"({"items":{}})");
        row("PostPage", R"({"items":[{"id":1},2]})");
        row("PostPage", R"({"items":[{"media":7}]})");
        row("FeedPage", R"({"items":{"id":1}})");
        row("FeedPage", R"({"discover":"none"})");
        row("FeedPage", R"({"stories":[null]})");
        // `PostDetail` alone requires its `post`, so a missing or null post fails.
        row("PostDetail", R"({})");
        row("PostDetail", R"({"post":null})");
        row("PostDetail", R"({"post":[]})");
        row("PostDetail", R"({"post":"3"})");
        row("PostDetail", R"({"post":{},"comments":{}})");
        row("PostDetail", R"({"post":{},"tagged":"asha"})");
        row("StorySet", R"({"items":5})");
        // `ActivityItem` accepts a null post (see the activity rows), but a number, list, text or
        // boolean fails.
        row("ActivityItem", R"({"post":5})");
        row("ActivityItem", R"({"post":[]})");
        row("ActivityItem", R"({"post":"12"})");
        row("ActivityItem", R"({"post":false})");
        // `play` and `video` follow the same rule: null is accepted, and any other non-object
        // fails.
        row("ReelPlay", R"({"play":"file"})");
        row("ReelPlay", R"({"play":[]})");
        row("ReelPlay", R"({"video":5})");
        row("SavedPage", R"({"items":{}})");
        row("SavedPage", R"({"collections":[1]})");
    }
    void structuralMismatchesFailTheRecord()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, text);
        QCOMPARE(outcomeOf(readers().value(record), object(text)), Outcome::RecordFailure);
    }

    // Every key of every record set to one hostile value: scalar-only records
    // always read, the others read or fail cleanly, and nothing else escapes.
    void hostileValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("structuralOk"); // lists and objects of records accept it
        // Record lists and nested records take null as empty, so with null every record reads
        // except `PostDetail`.
        QTest::newRow("null") << QByteArray("null") << true;
        QTest::newRow("empty object") << QByteArray("{}") << false;
        QTest::newRow("empty list") << QByteArray("[]") << false;
        QTest::newRow("list of empty objects") << QByteArray("[{},{}]") << false;
        // Number rows cover the edges of the double range, past it, past 64 bits, and the smallest
        // 64-bit integer, applied to every integer, text and date member.
        QTest::newRow("huge number") << QByteArray("1e308") << false;
        QTest::newRow("overflowing number") << QByteArray("-1e400") << false;
        QTest::newRow("30-digit integer") << QByteArray("123456789012345678901234567890") << false;
        QTest::newRow("smallest integer") << QByteArray("-9223372036854775808") << false;
        QTest::newRow("NUL and lone surrogate") << QByteArray("\"a\\u0000b\\ud800\"") << false;
        QTest::newRow("emoji") << QByteArray("\"😀\"") << false;
        // 1 << 16 is 65536 'x' characters.
        QTest::newRow("64 KB text") << "\"" + QByteArray(1 << 16, 'x') + "\"" << false;
        QTest::newRow("date-like text") << QByteArray("\"9999-12-31T23:59:59.999999999+23:59\"") << false;
        QTest::newRow("deep nesting") << QByteArray(1000, '[') + QByteArray(1000, ']') << false;
        QTest::newRow("deep objects") << QByteArray("{\"a\":").repeated(1000) + "1" + QByteArray(1000, '}') << false;
        // 9999 "null," plus a final null make 10000 elements.
        QTest::newRow("10000 nulls") << "[" + QByteArray("null,").repeated(9999) + "null]" << false;
        // The repeated "id" keys collapse into one member by the last-duplicate rule, leaving an
        // object with `id` and `post`.
        QTest::newRow("object of every key") << "{" + QByteArray("\"id\":{},").repeated(3) + "\"post\":[]}" << false;
        QTest::newRow("true") << QByteArray("true") << false;
    }
    void hostileValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, structuralOk);
        const auto v = json::parse(value);
        QVERIFY(v);
        QCborMap hostile;
        // Every key any record reads gets the same value, so each record meets it in all of its
        // members at once.
        for (const auto& key : allKeys)
            hostile.insert(key, *v);
        // The same value one level down, where pages hold their records.
        QCborMap nested = hostile;
        // `items` becomes a list holding the hostile map, and `post`, `play` and `video` each hold
        // the hostile map itself.
        nested.insert(QStringLiteral("items"), QCborArray{hostile});
        nested.insert(QStringLiteral("post"), hostile);
        nested.insert(QStringLiteral("play"), hostile);
        nested.insert(QStringLiteral("video"), hostile);
        // The third input sends the flat map through QJsonObject and back, so any change that
        // conversion makes to the values is read as well.
        for (const auto& input : {hostile, nested, QCborMap::fromJsonObject(hostile.toJsonObject())}) {
            // `readers()` returns a reference to one static map, so `cbegin` and `cend` from
            // separate calls belong to the same container.
            for (auto it = readers().cbegin(); it != readers().cend(); ++it) {
                const auto outcome = outcomeOf(it.value(), input);
                QVERIFY2(outcome != Outcome::OtherFailure, qPrintable(it.key()));
                // Records with scalar members only must read every value, because each coercion
                // falls back to a default instead of throwing.
                if (scalarOnly.contains(it.key()))
                    QVERIFY2(outcome == Outcome::Read, qPrintable(it.key()));
                // Only PostDetail needs an object where null stands.
                if (structuralOk && input == hostile)
                    QCOMPARE(outcome, it.key() == "PostDetail" ? Outcome::RecordFailure : Outcome::Read);
            }
        }
    }

    void recordsReachQmlAsGadgets()
    {
        const auto feed = FeedPage::fromJson(object(R"({"items":[{"id":4,"kind":"video"}],"stories":[{"owner":"a"}]})"));
        const QMetaObject& meta = FeedPage::staticMetaObject;
        // `FeedPage`'s meta-object names `PostPage` as its superclass, so gadget code sees a feed
        // as a post page.
        QCOMPARE(meta.superClass(), &PostPage::staticMetaObject);
        // `readOnGadget` takes a pointer to the value. `items` comes back as a QVariantList
        // holding `PostCard` values.
        const auto items = meta.property(meta.indexOfProperty("items")).readOnGadget(&feed).toList();
        QCOMPARE(items.size(), 1);
        const auto card = items[0].value<PostCard>();
        QCOMPARE(card.id, 4);
        const QMetaObject& cardMeta = PostCard::staticMetaObject;
        // Derived values such as `isVideo` are exposed as gadget properties, alongside the stored
        // members.
        QCOMPARE(cardMeta.property(cardMeta.indexOfProperty("isVideo")).readOnGadget(&card).toBool(), true);
        QCOMPARE(cardMeta.property(cardMeta.indexOfProperty("kind")).readOnGadget(&card).toString(), QString("video"));
        // Properties are read-only, so QML cannot write into a record.
        QVERIFY(!cardMeta.property(cardMeta.indexOfProperty("likes")).isWritable());
        // A missing `createdAt` reads through the property as an invalid QDateTime.
        QVERIFY(!cardMeta.property(cardMeta.indexOfProperty("createdAt")).readOnGadget(&card).toDateTime().isValid());
        const auto rings = meta.property(meta.indexOfProperty("stories")).readOnGadget(&feed).toList();
        QCOMPARE(rings[0].value<StoryRing>().name, QString("a"));

        // What a view binds to.
        QQmlEngine engine;
        // Records are handed to QML as gadget values through context properties.
        engine.rootContext()->setContextProperty("feed", QVariant::fromValue(feed));
        engine.rootContext()->setContextProperty(
            "story", QVariant::fromValue(StoryItem::fromJson(object(R"({"views":3,"kind":"video"})"))));
        engine.rootContext()->setContextProperty("activity", QVariant::fromValue(ActivityItem::fromJson(QCborMap())));
        // A failed expression logs its error and yields an invalid QVariant, which then fails the
        // comparison that uses it.
        const auto evaluate = [&engine](const QString& code) {
            QQmlExpression expression(engine.rootContext(), nullptr, code);
            const QVariant result = expression.evaluate();
            if (expression.hasError())
                qWarning() << expression.error().toString();
            return result;
        };
        // id 4 plus 1 gives 5, which shows the id reaches JavaScript as a number.
        QCOMPARE(evaluate("feed.items[0].id + 1").toInt(), 5);
        // A video post with no media and no thumb has an empty cover.
        QCOMPARE(evaluate("feed.items[0].isVideo && feed.items[0].cover === ''").toBool(), true);
        QCOMPARE(evaluate("feed.stories.length === 1 && feed.stories[0].name === 'a' && !feed.hasMore").toBool(), true);
        QCOMPARE(evaluate("story.views === 3 && story.isVideo").toBool(), true);
        // An empty `postId` surfaces in QML as undefined, by way of `postIdOrUndefined`.
        QCOMPARE(evaluate("activity.postId === undefined").toBool(), true);
    }
};

// Generates `main` with a QCoreApplication and no GUI application. The moc include after it is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ModelsTest)
#include "models_test.moc"
