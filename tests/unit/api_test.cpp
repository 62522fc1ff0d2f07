/*
 * Unit tests for the Api client. Most run against a FakeServer on a local origin; the URL rules
 * use a fixed origin and no network. Each test builds an Api, sends one or more requests through
 * it with await, then reads what the server recorded through last() or requests(). It checks
 * headers, query, body and multipart parts. Replies are checked from both sides: success bodies
 * must come back as a QCborMap, failure statuses as an ApiException with a message and a code, and
 * network problems as a TransportError.
 */
#include "api/api.h"
#include "fake_server.h"
#include "test_helpers.h"

#include <QCborArray>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTest>

class ApiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Absolute http and https links pass through unchanged. Any other path is joined to the origin
    // with exactly one slash between them, whether or not the path starts with one.
    void absolutePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("http passes") << "http://cdn.example/a.jpg" << "http://cdn.example/a.jpg";
        QTest::newRow("https passes") << "https://cdn.example/a.jpg" << "https://cdn.example/a.jpg";
        QTest::newRow("leading slash") << "/media/a.jpg" << "https://server.example/media/a.jpg";
        QTest::newRow("no leading slash") << "media/a.jpg" << "https://server.example/media/a.jpg";
    }
    void absolutePaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The trailing slash on the origin checks that joining "/media/a.jpg" does not produce a
        // double slash.
        Api api(QStringLiteral("https://server.example/"));
        QCOMPARE(api.abs(path), expected);
    }

    void queryRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Query>("query");
        QTest::addColumn<QString>("expected");
        // When every value is empty, the URL carries no "?" at all.
        QTest::newRow("every value empty") << "/feed" << Query{{"page", ""}, {"q", ""}} << "https://s.example/feed";
        QTest::newRow("empty value dropped") << "/feed" << Query{{"page", "2"}, {"q", ""}}
                                             << "https://s.example/feed?page=2";
        // A map value replaces a key that is already in the path's query, and the path's other
        // keys stay: page=0 becomes page=3 while a=1 is kept.
        QTest::newRow("path query kept, map wins") << "/feed?a=1&page=0" << Query{{"page", "3"}}
                                                   << "https://s.example/feed?a=1&page=3";
        QTest::newRow("path query kept alone") << "/feed?a=1" << Query{{"b", ""}} << "https://s.example/feed?a=1";
        // FullyEncoded output percent-encodes every separator a value could otherwise break: space
        // as %20, & as %26, + as %2B, = as %3D and # as %23. The é goes out as its UTF-8 bytes
        // %C3%A9.
        QTest::newRow("reserved characters encoded") << "/search" << Query{{"q", "a b&c+d=#é"}}
                                                     << "https://s.example/search?q=a%20b%26c%2Bd%3D%23%C3%A9";
    }
    void queryRules()
    {
        QFETCH(QString, path);
        QFETCH(Query, query);
        QFETCH(QString, expected);
        Api api(QStringLiteral("https://s.example"));
        QCOMPARE(api.uri(path, query).toString(QUrl::FullyEncoded), expected);
    }

    // A token or cookie name that cannot go into one Cookie header whole yields no Cookie header
    // at all, rather than a cut or escaped one. The expected empty array stands for that outcome.
    void cookieHeader_data()
    {
        QTest::addColumn<QString>("cookieName");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("default name") << "vonu_session" << "abc-123_XYZ" << QByteArray("vonu_session=abc-123_XYZ");
        QTest::newRow("name from grant") << "qsid" << "t0k" << QByteArray("qsid=t0k");
        QTest::newRow("semicolon refused") << "vonu_session" << "abc; admin=1" << QByteArray();
        QTest::newRow("line break refused") << "vonu_session" << "abc\r\nX-Evil: 1" << QByteArray();
        QTest::newRow("non-ASCII refused") << "vonu_session" << "tökén" << QByteArray();
        QTest::newRow("empty refused") << "vonu_session" << "" << QByteArray();
        QTest::newRow("bad name refused") << "bad name" << "abc" << QByteArray();
    }
    void cookieHeader()
    {
        QFETCH(QString, cookieName);
        QFETCH(QString, token);
        QFETCH(QByteArray, expected);
        FakeServer server;
        // The empty object only needs to be a valid JSON reply; the test reads what was sent, not
        // what came back.
        server.onJson("GET", "/api/v1/auth/me", 200, {});
        Api api(server.origin());
        api.setCookieName(cookieName);
        api.setToken(token);
        await(api.get(QStringLiteral("/api/v1/auth/me")));
        const auto request = server.last();
        // Counting the header values, not just reading the first one, shows there is never more
        // than one Cookie header.
        QCOMPARE(request.headers.value("cookie").size(), expected.isEmpty() ? 0 : 1);
        QCOMPARE(request.header("cookie"), expected);
        // Every request asks for JSON, whatever happens to the cookie.
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
    }

    void noCookieWithoutTokenAndNoneKeptFromReplies()
    {
        FakeServer server;
        // The first reply sets a cookie. The second request must still carry none, so a cookie set
        // by a reply is never sent back.
        server.on("GET", "/set", {200, "{}", "application/json", 0, {{"Set-Cookie", "tracker=1; Path=/"}}});
        server.onJson("GET", "/next", 200, {});
        Api api(server.origin());
        await(api.get(QStringLiteral("/set")));
        await(api.get(QStringLiteral("/next")));
        QVERIFY(!server.last().headers.contains("cookie"));
    }

    void jsonAndFormPosts()
    {
        FakeServer server;
        server.onJson("POST", "/json", 200, {{"ok", true}});
        server.onJson("POST", "/form", 200, {});
        Api api(server.origin());

        // postJson sends the object as UTF-8 JSON in the body, while its third argument goes into
        // the query string. Å arrives as its raw UTF-8 bytes, not as an escape.
        const auto reply = await(api.postJson(QStringLiteral("/json"), {{"name", "Åsa"}}, {{"src", "feed"}}));
        QCOMPARE(reply.value("ok").toBool(), true);
        auto request = server.last();
        QCOMPARE(request.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(request.body, QByteArray("{\"name\":\"Åsa\"}"));
        QCOMPARE(request.rawQuery, QString("src=feed"));

        // The form map ends up in the query, not the body, and the empty value is dropped just as
        // in the query rules above.
        await(api.postForm(QStringLiteral("/form"), {{"src", "feed"}, {"empty", ""}}));
        request = server.last();
        QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
        QVERIFY(request.body.isEmpty());
        QCOMPARE(request.rawQuery, QString("src=feed"));
    }

    void uploadParts()
    {
        FakeServer server;
        server.onJson("POST", "/upload", 200, {{"id", 7}});
        QTemporaryFile onDisk;
        QVERIFY(onDisk.open());
        onDisk.write("video bytes");
        onDisk.flush();
        Api api(server.origin());

        // Text fields come first in the order given, then the files. A file with neither a path
        // nor bytes adds no part, which is why five entries produce four parts.
        await(api.upload(QStringLiteral("/upload?ignored=1"), {{"caption", "hello"}, {"audience", "public"}},
                         {{"media_files", UploadFile{"a.jpg", std::nullopt, QByteArray("jpeg")}},
                          {"media_files", UploadFile{"b.mp4", onDisk.fileName(), std::nullopt}},
                          {"media_files", UploadFile{"skipped", std::nullopt, std::nullopt}}}));
        const auto request = server.last();
        QVERIFY(request.header("content-type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(request.parts.size(), 4);
        QCOMPARE(request.parts[0].name, QString("caption"));
        QCOMPARE(request.parts[0].content, QByteArray("hello"));
        QCOMPARE(request.parts[1].name, QString("audience"));
        QCOMPARE(request.parts[2].name, QString("media_files"));
        QCOMPARE(request.parts[2].filename, QString("a.jpg"));
        // Bytes given in memory go out with the generic octet-stream type.
        QCOMPARE(request.parts[2].contentType, QString("application/octet-stream"));
        QCOMPARE(request.parts[2].content, QByteArray("jpeg"));
        QCOMPARE(request.parts[3].filename, QString("b.mp4"));
        QCOMPARE(request.parts[3].content, QByteArray("video bytes"));
    }

    void aBigFileArrivesWholeWithItsProgress()
    {
        FakeServer server;
        server.onJson("POST", "/upload", 200, {});
        // 24 << 20 is 25,165,824 bytes. Seed 7 makes the random content the same on every run, and
        // filling size / 4 words covers every byte because the size divides by four.
        QByteArray content(24 << 20, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
        QTemporaryFile onDisk;
        QVERIFY(onDisk.open());
        QCOMPARE(onDisk.write(content), content.size());
        onDisk.flush();
        Api api(server.origin());

        QList<QPair<qint64, qint64>> steps;
        await(api.upload(QStringLiteral("/upload"), {{"caption", "big"}},
                         {{"media_file", UploadFile{"big.mp4", onDisk.fileName(), std::nullopt}}},
                         [&steps](qint64 sent, qint64 total) { steps.append({sent, total}); }));
        const auto request = server.last();
        QCOMPARE(request.parts.size(), 2);
        // Comparing the whole content catches a lost, repeated or reordered chunk of the streamed
        // file.
        QVERIFY2(request.parts[1].content == content, "the file must arrive byte for byte");
        const qint64 total = request.header("content-length").toLongLong();
        // The body is larger than the file because of the caption part and the multipart
        // boundaries. Progress totals therefore count the whole request body, not just the file.
        QVERIFY(total > content.size());
        QVERIFY(steps.size() >= 2);
        // Progress must start below the end, keep the same total in every step and finish exactly
        // at that total.
        QVERIFY(steps.first().first < total);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            QCOMPARE(steps[i].second, total);
            if (i > 0)
                QVERIFY2(steps[i].first >= steps[i - 1].first, "progress never goes back");
        }
        QCOMPARE(steps.last().first, total);
    }

    void uploadOfUnreadableFileIsATransportFailure()
    {
        FakeServer server;
        Api api(server.origin());
        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 await(api.upload(QStringLiteral("/upload"), {},
                                                  {{"f", UploadFile{"x", "/nonexistent/x.jpg", std::nullopt}}})));
        // The failure comes before any request is sent.
        QCOMPARE(server.requests().size(), 0);
    }

    // members is the size of the returned map. Anything but a JSON object gives an empty map
    // instead of an error: a valid JSON list, an empty body, HTML, invalid UTF-8 or a large binary
    // blob.
    void successBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("members");
        QTest::newRow("object") << QByteArray(R"({"a":1,"b":[]})") << QByteArray("application/json") << 2;
        QTest::newRow("list") << QByteArray("[1,2]") << QByteArray("application/json") << 0;
        QTest::newRow("empty") << QByteArray() << QByteArray("application/json") << 0;
        QTest::newRow("html") << QByteArray("<html>hi</html>") << QByteArray("text/html") << 0;
        QTest::newRow("bad utf-8") << QByteArray("{\"a\":\"\xff\xfe\"}") << QByteArray("application/json") << 0;
        // The bytes still parse as JSON with one member despite the latin1 content type.
        QTest::newRow("declared charset ignored") << QByteArray(R"({"a":"é"})")
                                                  << QByteArray("text/plain; charset=latin1") << 1;
        QTest::newRow("5 MB blob") << QByteArray(5 * 1024 * 1024, 'x') << QByteArray("application/octet-stream") << 0;
    }
    void successBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(int, members);
        FakeServer server;
        server.on("GET", "/x", {200, body, contentType, 0, {}});
        Api api(server.origin());
        QCOMPARE(await(api.get(QStringLiteral("/x"))).size(), members);
    }

    // The payload keeps numbers as written: 7 an integer, 7.0 and 1e3 not.
    void payloadNumbersKeepTheirKind_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<bool>("integer");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << QByteArray("7") << true << 7.0;
        QTest::newRow("whole fraction") << QByteArray("7.0") << false << 7.0;
        QTest::newRow("exponent") << QByteArray("1e3") << false << 1000.0;
        QTest::newRow("negative zero fraction") << QByteArray("-0.0") << false << 0.0;
        // 9223372036854775808 is 2^63, one above the largest 64-bit signed integer, so it can only
        // come back as a double.
        QTest::newRow("above 64 bits") << QByteArray("9223372036854775808") << false << 9223372036854775808.0;
    }
    void payloadNumbersKeepTheirKind()
    {
        QFETCH(QByteArray, number);
        QFETCH(bool, integer);
        QFETCH(double, value);
        FakeServer server;
        // The same number is placed at the top level and inside an object and an array, so nested
        // values must keep their kind too.
        server.on("GET", "/x", {200, "{\"n\":" + number + ",\"in\":{\"n\":[" + number + "]}}", "application/json", 0, {}});
        Api api(server.origin());
        const QCborMap reply = await(api.get(QStringLiteral("/x")));
        const QCborValue top = reply.value(QStringLiteral("n"));
        const QCborValue inner = reply.value(QStringLiteral("in")).toMap().value(QStringLiteral("n")).toArray().at(0);
        for (const auto& v : {top, inner}) {
            QCOMPARE(v.isInteger(), integer);
            QCOMPARE(v.isDouble(), !integer);
            QCOMPARE(integer ? double(v.toInteger()) : v.toDouble(), value);
        }
    }

    // The message comes from "error" when it is present and not null. Otherwise it comes from
    // "detail", and failing both it is "Something went wrong (status)." with the HTTP status. A
    // body that is not an object always uses that fallback.
    void failureReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::newRow("html 500") << 500 << QByteArray("<h1>oops</h1>") << "Something went wrong (500)." << "";
        QTest::newRow("empty 502") << 502 << QByteArray() << "Something went wrong (502)." << "";
        QTest::newRow("list 400") << 400 << QByteArray("[\"bad\"]") << "Something went wrong (400)." << "";
        QTest::newRow("detail and code") << 403 << QByteArray(R"({"detail":"Accept the rules.","code":"accept_rules"})")
                                         << "Accept the rules." << "accept_rules";
        QTest::newRow("error wins over detail") << 400 << QByteArray(R"({"error":"E","detail":"D"})") << "E" << "";
        QTest::newRow("null error falls to detail") << 400 << QByteArray(R"({"error":null,"detail":"D"})") << "D" << "";
        // Values that are not strings are rendered as JSON text: 42 gives "42", 7.0 keeps "7.0",
        // 1e3 becomes "1000.0", and a null code gives an empty code.
        QTest::newRow("numeric error") << 409 << QByteArray(R"({"error":42,"code":7})") << "42" << "7";
        QTest::newRow("null code") << 404 << QByteArray(R"({"error":"Gone","code":null})") << "Gone" << "";
        QTest::newRow("whole fraction error") << 400 << QByteArray(R"({"error":7.0,"code":1e3})") << "7.0" << "1000.0";
        QTest::newRow("list detail") << 422 << QByteArray(R"({"detail":["a",1]})") << "[\"a\",1]" << "";
        QTest::newRow("boolean error") << 400 << QByteArray(R"({"error":false})") << "false" << "";
    }
    void failureReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, code);
        FakeServer server;
        server.on("POST", "/x", {status, body, "application/json", 0, {}});
        Api api(server.origin());
        // A try/catch is used instead of QVERIFY_THROWS_EXCEPTION so that the caught
        // ApiException's fields can be checked.
        try {
            await(api.postJson(QStringLiteral("/x"), {}));
            QFAIL("no exception");
        } catch (const ApiException& e) {
            QCOMPARE(e.status, status);
            QCOMPARE(e.message, message);
            QCOMPARE(e.code, code);
        }
    }

    void refusedConnectionIsNotAnApiException()
    {
        // The server is destroyed at the end of the inner block, so the origin points at a port
        // nothing listens on. That must raise a TransportError, never an ApiException.
        QString origin;
        {
            FakeServer gone;
            origin = gone.origin();
        }
        Api api(origin);
        QVERIFY_THROWS_EXCEPTION(TransportError, await(api.get(QStringLiteral("/x"))));
    }

    void aServerThatGoesSilentFailsAsUnreachable()
    {
        FakeServer server;
        // hold keeps the login request unanswered, so only the transfer timeout can end it.
        server.hold("POST", "/api/v1/auth/login");
        Api api(server.origin());
        QVERIFY(api.network()->transferTimeout() > 0);
        // The default timeout is positive, so a silent server cannot hang a request forever.
        // Setting 300 ms keeps this test short.
        api.network()->setTransferTimeout(300);
        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 await(api.postJson(QStringLiteral("/api/v1/auth/login"), QJsonObject{})));
        // The held request is released before the server is torn down.
        server.release();
    }
};

QTEST_GUILESS_MAIN(ApiTest)
#include "api_test.moc"
