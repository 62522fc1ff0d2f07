/*
 * Tests that LumbrelService turns each operation into the right HTTP request, and each reply into
 * the right record or exception. Every test builds a Rig, which is a FakeServer, an Api aimed at
 * its origin and the service over that Api. It registers canned replies by method and path, runs
 * operations through await, then checks the recorded requests or what came back. The shared tables
 * calls() and numberSites() let data rows name an operation by a string. Coverage runs from
 * request shape and user-name encoding through number and flag parsing to RecordError,
 * ApiException, TransportError and defaults for bodies that cannot be used.
 */
#include "api/lumbrel_service.h"
#include "fake_server.h"
#include "test_helpers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <functional>
#include <limits>

namespace {

// One reply that carries every required member, so any operation reads it.
const QByteArray everything =
    "{\"profile\":{},\"post\":{},\"comment\":{},\"collection\":{},\"thread\":{},\"message\":{},\"thread_id\":1}";

// The id 9 and src "lumbrel" set the expected paths such as /p/9/like and the query src=lumbrel in
// every row that passes a card.
PostCard card()
{
    return PostCard::fromJson(QCborMap{{"id", 9}, {"src", "lumbrel"}});
}

// The id 3 and src "shorts" give the expected path /api/v1/videos/v/3 and the query src=shorts.
Reel reel()
{
    return Reel::fromJson(QCborMap{{"id", 3}, {"src", "shorts"}});
}

using Call = std::function<void(LumbrelService&)>;

// Every operation, by a name the tables use.
const QMap<QString, Call>& calls()
{
    // Built once, on the first call. The keys must match the op strings in the data rows, because
    // calls().value(op) returns an empty std::function for an unknown key, and calling that throws
    // std::bad_function_call. Each lambda awaits the result and throws it away, so only the
    // request sent and any exception raised matter.
    static const QMap<QString, Call> all{
        {"feed", [](LumbrelService& s) { await(s.feed()); }},
        {"feed 3", [](LumbrelService& s) { await(s.feed(3)); }},
        {"stories", [](LumbrelService& s) { await(s.stories("asha")); }},
        {"storySeen", [](LumbrelService& s) { await(s.storySeen(12, "stories")); }},
        {"storySeen without src", [](LumbrelService& s) { await(s.storySeen(12, "")); }},
        {"profile", [](LumbrelService& s) { await(s.profile("demo")); }},
        {"profile 2", [](LumbrelService& s) { await(s.profile("demo", 2)); }},
        {"follow", [](LumbrelService& s) { await(s.follow("ravi")); }},
        {"block", [](LumbrelService& s) { await(s.block("ravi")); }},
        {"post", [](LumbrelService& s) { await(s.post(5, "lumbrel")); }},
        {"like", [](LumbrelService& s) { await(s.like(card())); }},
        {"save", [](LumbrelService& s) { await(s.save(card())); }},
        {"delete", [](LumbrelService& s) { await(s.deletePost(9)); }},
        {"saved all", [](LumbrelService& s) { await(s.saved("")); }},
        {"saved none", [](LumbrelService& s) { await(s.saved("none")); }},
        {"saved 4", [](LumbrelService& s) { await(s.saved("4")); }},
        {"badges", [](LumbrelService& s) { await(s.badges()); }},
        {"activity", [](LumbrelService& s) { await(s.activity()); }},
        {"inbox", [](LumbrelService& s) { await(s.inbox()); }},
        {"chat", [](LumbrelService& s) { await(s.chat(4)); }},
        {"chat after 17", [](LumbrelService& s) { await(s.chat(4, 17)); }},
        {"discover", [](LumbrelService& s) { await(s.discover(0, "")); }},
        {"discover search", [](LumbrelService& s) { await(s.discover(1, "#sun set")); }},
        {"reels", [](LumbrelService& s) { await(s.reels(2)); }},
        {"likeReel", [](LumbrelService& s) { await(s.likeReel(reel())); }},
        {"reelPlay", [](LumbrelService& s) { await(s.reelPlay(reel())); }},
        {"comment", [](LumbrelService& s) { await(s.comment(card(), "  Nice one, é!  ")); }},
        {"setCollection", [](LumbrelService& s) { await(s.setCollection(card(), 5)); }},
        {"setCollection none", [](LumbrelService& s) { await(s.setCollection(card(), std::nullopt)); }},
        {"createCollection", [](LumbrelService& s) { await(s.createCollection("Trips")); }},
        {"deleteCollection", [](LumbrelService& s) { await(s.deleteCollection(5)); }},
        {"openChat", [](LumbrelService& s) { await(s.openChat("zoya")); }},
        {"send", [](LumbrelService& s) { await(s.send(4, "hi")); }},
    };
    return all;
}

UploadFile bytes(const char* name, const char* content)
{
    return UploadFile{name, std::nullopt, QByteArray(content)};
}

// A multipart part as "name=content" for a field, "name@file=content" for a file.
QStringList describe(const QList<FakeServer::Part>& parts)
{
    // Keeps the order of the parts, so comparing the list also checks the order in which fields
    // and files were written.
    QStringList out;
    for (const auto& p : parts)
        out << p.name + (p.filename.isEmpty() ? QString() : "@" + p.filename) + "=" + QString::fromUtf8(p.content);
    return out;
}

// Where a number of a reply lands: a record member read through `i`, or a
// count of an operation, which cuts a fraction.
struct NumberSite {
    // Used as the first half of each generated row name, such as "like count 7.9".
    const char* name;
    // The method and path under which the reply is registered, so it must be the exact request
    // that `read` sends.
    const char* method;
    const char* path;
    const char* reply; // %1 stands for the number as the server writes it
    // Picks which expected column of the written numbers applies: the truncated count, or the
    // record value.
    bool isCount;
    // Runs one operation and pulls out the number. Optional sites use value_or(-1), so a number
    // that never arrived shows up as -1 and fails the comparison.
    std::function<qint64(LumbrelService&)> read;
};

const QList<NumberSite>& numberSites()
{
    // Each reply puts the number at one place only. For example, "story ring count" places it at
    // stories[0].count in the feed reply, and the other members are left out.
    static const QList<NumberSite> all{
        {"post likes", "GET", "/api/v1/lumbrel/feed", "{\"items\":[{\"likes\":%1}]}", false,
         [](LumbrelService& s) { return await(s.feed()).items.value(0).likes; }},
        {"following count", "GET", "/api/v1/lumbrel/feed", "{\"following_count\":%1}", false,
         [](LumbrelService& s) { return await(s.feed()).followingCount; }},
        {"story ring count", "GET", "/api/v1/lumbrel/feed", "{\"stories\":[{\"count\":%1}]}", false,
         [](LumbrelService& s) { return await(s.feed()).stories.value(0).count; }},
        {"profile followers", "GET", "/api/v1/lumbrel/u/demo", "{\"profile\":{\"followers\":%1}}", false,
         [](LumbrelService& s) { return await(s.profile("demo")).profile.followers; }},
        {"post comments", "GET", "/api/v1/lumbrel/p/5", "{\"post\":{\"comments\":%1}}", false,
         [](LumbrelService& s) { return await(s.post(5, "lumbrel")).post.comments; }},
        {"comment id", "POST", "/api/v1/lumbrel/p/9/comment", "{\"comment\":{\"id\":%1}}", false,
         [](LumbrelService& s) { return await(s.comment(card(), "hi")).id; }},
        {"story views", "GET", "/api/v1/lumbrel/stories/asha", "{\"items\":[{\"views\":%1}]}", false,
         [](LumbrelService& s) { return await(s.stories("asha")).items.value(0).views.value_or(-1); }},
        {"thread unread", "GET", "/api/v1/lumbrel/dm", "{\"items\":[{\"unread\":%1}]}", false,
         [](LumbrelService& s) { return await(s.inbox()).value(0).unread; }},
        {"message id", "POST", "/api/v1/lumbrel/dm/4/send", "{\"message\":{\"id\":%1}}", false,
         [](LumbrelService& s) { return await(s.send(4, "hi")).id; }},
        {"activity post id", "GET", "/api/v1/lumbrel/activity", "{\"items\":[{\"post\":{\"id\":%1}}]}", false,
         [](LumbrelService& s) { return await(s.activity()).value(0).postId.value_or(-1); }},
        {"reel views", "GET", "/api/v1/videos/feed", "{\"items\":[{\"views\":%1}]}", false,
         [](LumbrelService& s) { return await(s.reels(0)).items.value(0).views; }},
        {"reel play likes", "GET", "/api/v1/videos/v/3", "{\"video\":{\"likes\":%1}}", false,
         [](LumbrelService& s) { return await(s.reelPlay(reel())).likes; }},
        {"saved total", "GET", "/api/v1/lumbrel/saved", "{\"total\":%1}", false,
         [](LumbrelService& s) { return await(s.saved("")).total; }},
        {"saved collection id", "GET", "/api/v1/lumbrel/saved", "{\"items\":[{\"collection_id\":%1}]}", false,
         [](LumbrelService& s) { return await(s.saved("")).collectionIds.value(0).value_or(-1); }},
        {"collection count", "POST", "/api/v1/lumbrel/collections", "{\"collection\":{\"count\":%1}}", false,
         [](LumbrelService& s) { return await(s.createCollection("Trips")).count; }},
        {"follow count", "POST", "/api/v1/lumbrel/u/ravi/follow", "{\"followers\":%1}", true,
         [](LumbrelService& s) { return await(s.follow("ravi")).followers; }},
        {"like count", "POST", "/api/v1/lumbrel/p/9/like", "{\"likes\":%1}", true,
         [](LumbrelService& s) { return await(s.like(card())).likes; }},
        {"reel like count", "POST", "/api/v1/videos/v/3/like", "{\"likes\":%1}", true,
         [](LumbrelService& s) { return await(s.likeReel(reel())).likes; }},
        {"badge count", "GET", "/api/v1/lumbrel/badges", "{\"messages\":%1}", true,
         [](LumbrelService& s) { return await(s.badges()).messages; }},
        {"chat thread id", "POST", "/api/v1/lumbrel/dm/open", "{\"thread_id\":%1}", true,
         [](LumbrelService& s) { return await(s.openChat("zoya")); }},
    };
    return all;
}

// Declaration order is load-bearing: server is built first, so that server.origin() is ready for
// api, and api comes before service, which keeps its address.
struct Rig {
    FakeServer server;
    Api api{server.origin()};
    LumbrelService service{&api};

    // Status defaults to 200. The body is always served as application/json, and the last two
    // values go through unchanged.
    void reply(const QString& method, const QString& path, const QByteArray& body, int status = 200)
    {
        server.on(method, path, {status, body, "application/json", 0, {}});
    }
};

} // namespace

class LumbrelServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the operation and the exact method, path and raw query expected. An empty
    // query shows that the operation adds none.
    void queriesAndForms_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("rawQuery");
        // The row name doubles as the key into calls(), so one string both labels the row and
        // picks the operation.
        auto row = [](const char* op, const char* method, const char* path, const char* query) {
            QTest::newRow(op) << QString(op) << QString(method) << QString(path) << QString(query);
        };
        row("feed", "GET", "/api/v1/lumbrel/feed", "page=0");
        row("feed 3", "GET", "/api/v1/lumbrel/feed", "page=3");
        // Stories takes no page, so no query is expected, unlike profile, which always sends page
        // even at its default of 0.
        row("stories", "GET", "/api/v1/lumbrel/stories/asha", "");
        row("storySeen", "POST", "/api/v1/lumbrel/story/12/seen", "src=stories");
        // An empty src drops the parameter entirely, rather than sending src= with nothing after
        // it.
        row("storySeen without src", "POST", "/api/v1/lumbrel/story/12/seen", "");
        row("profile", "GET", "/api/v1/lumbrel/u/demo", "page=0");
        row("profile 2", "GET", "/api/v1/lumbrel/u/demo", "page=2");
        row("follow", "POST", "/api/v1/lumbrel/u/ravi/follow", "");
        row("block", "POST", "/api/v1/lumbrel/u/ravi/block", "");
        row("post", "GET", "/api/v1/lumbrel/p/5", "src=lumbrel");
        row("like", "POST", "/api/v1/lumbrel/p/9/like", "src=lumbrel");
        row("save", "POST", "/api/v1/lumbrel/p/9/save", "src=lumbrel");
        row("delete", "POST", "/api/v1/lumbrel/p/9/delete", "");
        row("saved all", "GET", "/api/v1/lumbrel/saved", "");
        row("saved none", "GET", "/api/v1/lumbrel/saved", "collection=none");
        row("saved 4", "GET", "/api/v1/lumbrel/saved", "collection=4");
        row("badges", "GET", "/api/v1/lumbrel/badges", "");
        row("activity", "GET", "/api/v1/lumbrel/activity", "");
        row("inbox", "GET", "/api/v1/lumbrel/dm", "");
        // Chat with no after value still sends after=0.
        row("chat", "GET", "/api/v1/lumbrel/dm/4", "after=0");
        row("chat after 17", "GET", "/api/v1/lumbrel/dm/4", "after=17");
        // An empty search leaves out q, while page is still sent.
        row("discover", "GET", "/api/v1/lumbrel/discover", "page=0");
        // The search text is percent-encoded, with # as %23 and space as %20, and q comes before
        // page in the query.
        row("discover search", "GET", "/api/v1/lumbrel/discover", "q=%23sun%20set&page=1");
        // Reels always sends tab=shorts before the page number.
        row("reels", "GET", "/api/v1/videos/feed", "tab=shorts&page=2");
        row("likeReel", "POST", "/api/v1/videos/v/3/like", "src=shorts");
        row("reelPlay", "GET", "/api/v1/videos/v/3", "src=shorts");
    }
    // Each row's path answers with `everything`, so every required member is present and parsing
    // cannot throw. Only the request itself is under test.
    void queriesAndForms()
    {
        QFETCH(QString, op);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, rawQuery);
        Rig rig;
        rig.reply(method, path, everything);
        calls().value(op)(rig.service);
        // Exactly one request proves that the operation neither retries nor makes a second call.
        QCOMPARE(rig.server.requests().size(), 1);
        const auto request = rig.server.last();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        QCOMPARE(request.rawQuery, rawQuery);
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
        // These operations carry everything in the path and query. POST requests still declare a
        // form content type, but the body stays empty.
        QVERIFY(request.body.isEmpty());
        if (method == "POST")
            QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
    }

    // Bodies are compared byte for byte, so key order and spacing count. The comment text keeps
    // its surrounding spaces and the é goes out as UTF-8. setCollection with std::nullopt sends
    // collection_id as an empty string, and deleteCollection sends an empty object.
    void jsonBodies_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("rawQuery");
        QTest::addColumn<QByteArray>("body");
        auto row = [](const char* op, const char* path, const char* query, const QByteArray& body) {
            QTest::newRow(op) << QString(op) << QString(path) << QString(query) << body;
        };
        row("comment", "/api/v1/lumbrel/p/9/comment", "src=lumbrel", "{\"text\":\"  Nice one, é!  \"}");
        row("setCollection", "/api/v1/lumbrel/p/9/collection", "src=lumbrel", "{\"collection_id\":5}");
        row("setCollection none", "/api/v1/lumbrel/p/9/collection", "src=lumbrel", "{\"collection_id\":\"\"}");
        row("createCollection", "/api/v1/lumbrel/collections", "", "{\"name\":\"Trips\"}");
        row("deleteCollection", "/api/v1/lumbrel/collections/5/delete", "", "{}");
        row("openChat", "/api/v1/lumbrel/dm/open", "", "{\"user\":\"zoya\"}");
        row("send", "/api/v1/lumbrel/dm/4/send", "", "{\"text\":\"hi\"}");
    }
    // Every one of these is a POST with a JSON content type declaring UTF-8.
    void jsonBodies()
    {
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(QString, rawQuery);
        QFETCH(QByteArray, body);
        Rig rig;
        rig.reply("POST", path, everything);
        calls().value(op)(rig.service);
        QCOMPARE(rig.server.requests().size(), 1);
        const auto request = rig.server.last();
        QCOMPARE(request.method, QString("POST"));
        QCOMPARE(request.path, path);
        QCOMPARE(request.rawQuery, rawQuery);
        QCOMPARE(request.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(request.body, body);
    }

    // A row holds a Call directly, because the upload operations take files and many arguments
    // that a name in calls() cannot carry.
    void multipartUploads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Call>("call");
        const QByteArray post = "{\"post\":{\"id\":1}}";
        // newPost writes caption, location, tags, visibility, people and link in that order, even
        // when they are empty. It adds ai_made=1 only when its first argument is true, then one
        // media_files part per file in the order given. The arguments follow the order aiMade,
        // caption, files, link, location, people, tags, visibility.
        QTest::newRow("post with three files")
            << "/api/v1/lumbrel/new"
            << QStringList{"caption=Hills", "location=Ooty", "tags=#sun #mist", "visibility=public",
                           "people=asha,ravi", "link=", "media_files@a.jpg=A", "media_files@b.mp4=B",
                           "media_files@c.png=C"}
            << post << Call([](LumbrelService& s) {
                   await(s.newPost(false, "Hills", {bytes("a.jpg", "A"), bytes("b.mp4", "B"), bytes("c.png", "C")},
                                   "", "Ooty", "asha,ravi", "#sun #mist", "public"));
               });
        QTest::newRow("AI-made post with a link")
            << "/api/v1/lumbrel/new"
            << QStringList{"caption=", "location=", "tags=", "visibility=followers", "people=",
                           "link=https://youtu.be/aqz-KE-bpKQ", "ai_made=1"}
            << post << Call([](LumbrelService& s) {
                   await(s.newPost(true, "", {}, "https://youtu.be/aqz-KE-bpKQ", "", "", "", "followers"));
               });
        // Stories use a single file part named media_file, placed after the caption and after
        // ai_made when that is set.
        QTest::newRow("story") << "/api/v1/lumbrel/story/new" << QStringList{"caption=Morning", "media_file@s.jpg=S"}
                               << QByteArray("{}") << Call([](LumbrelService& s) {
                                      await(s.newStory(false, "Morning", bytes("s.jpg", "S")));
                                  });
        QTest::newRow("AI-made story") << "/api/v1/lumbrel/story/new"
                                       << QStringList{"caption=", "ai_made=1", "media_file@s.mp4=V"}
                                       << QByteArray("{}") << Call([](LumbrelService& s) {
                                              await(s.newStory(true, "", bytes("s.mp4", "V")));
                                          });
        // editProfile takes the picture, bio and display name, in that order. It writes display
        // first, then bio, then avatar_file, and only when a picture is given.
        QTest::newRow("profile with picture") << "/api/v1/lumbrel/profile"
                                              << QStringList{"display=Asha Rao", "bio=Hills & tea", "avatar_file@me.png=P"}
                                              << QByteArray("{}")
                                              << Call([](LumbrelService& s) {
                                                     await(s.editProfile(bytes("me.png", "P"), "Hills & tea", "Asha Rao"));
                                                 });
        // Without a picture no file part is sent, and an empty display name still goes out as a
        // field.
        QTest::newRow("profile without picture") << "/api/v1/lumbrel/profile" << QStringList{"display=", "bio=Hi"}
                                                 << QByteArray("{}")
                                                 << Call([](LumbrelService& s) {
                                                        await(s.editProfile(std::nullopt, "Hi", ""));
                                                    });
    }
    // Uploads carry no query string. Only the boundary prefix of the content type is checked,
    // because the boundary value itself is not fixed.
    void multipartUploads()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, parts);
        QFETCH(QByteArray, reply);
        QFETCH(Call, call);
        Rig rig;
        rig.reply("POST", path, reply);
        call(rig.service);
        QCOMPARE(rig.server.requests().size(), 1);
        const auto request = rig.server.last();
        QCOMPARE(request.path, path);
        QCOMPARE(request.rawQuery, QString());
        QVERIFY(request.header("content-type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(describe(request.parts), parts);
    }

    // Each name must come out as a single encoded path segment. Spaces become %20 and slash
    // becomes %2F, so it cannot split the path. ? and # become %3F and %23, so they cannot start a
    // query or fragment. % itself becomes %25, and + and & are encoded too. Non-ASCII characters
    // become their UTF-8 bytes, each percent-encoded.
    void userNamesAreOnePathSegment_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("segment");
        QTest::newRow("plain") << "asha" << "asha";
        QTest::newRow("space") << "asha rao" << "asha%20rao";
        QTest::newRow("slash") << "a/b" << "a%2Fb";
        QTest::newRow("query and fragment") << "x?y#z" << "x%3Fy%23z";
        QTest::newRow("percent") << "50%" << "50%25";
        QTest::newRow("plus and ampersand") << "a+b&c" << "a%2Bb%26c";
        QTest::newRow("non-ASCII") << "मीरा" << "%E0%A4%AE%E0%A5%80%E0%A4%B0%E0%A4%BE";
    }
    // The segment is checked on both sides. The network manager sees the URL as sent on the wire,
    // and the fake server sees the decoded path.
    void userNamesAreOnePathSegment()
    {
        QFETCH(QString, name);
        QFETCH(QString, segment);
        Rig rig;
        QStringList sent;
        // FullyEncoded keeps the percent escapes, so `sent` holds the path exactly as it went out,
        // not its decoded form.
        connect(rig.api.network(), &QNetworkAccessManager::finished, this,
                [&sent](QNetworkReply* reply) { sent << reply->url().path(QUrl::FullyEncoded); });
        const QString base = "/api/v1/lumbrel";
        // Replies are registered under the raw name, because the server matches on the decoded
        // path.
        rig.reply("GET", base + "/stories/" + name, everything);
        rig.reply("GET", base + "/u/" + name, everything);
        rig.reply("POST", base + "/u/" + name + "/follow", everything);
        rig.reply("POST", base + "/u/" + name + "/block", everything);
        await(rig.service.stories(name));
        await(rig.service.profile(name));
        await(rig.service.follow(name));
        await(rig.service.block(name));
        // The order matches the call order, because each await finishes before the next call
        // starts.
        QCOMPARE(sent, (QStringList{base + "/stories/" + segment, base + "/u/" + segment,
                                    base + "/u/" + segment + "/follow", base + "/u/" + segment + "/block"}));
        // The server sees the name back in one piece, with nothing spilled into the query.
        const auto requests = rig.server.requests();
        QCOMPARE(requests.size(), 4);
        // Index 1 is the profile call. Its path decodes back to the raw name and its query is only
        // page=0, so for "x?y#z" nothing after ? leaked into the query.
        QCOMPARE(requests[1].path, base + "/u/" + name);
        QCOMPARE(requests[1].rawQuery, QString("page=0"));
        QCOMPARE(requests[2].path, base + "/u/" + name + "/follow");
        QCOMPARE(requests[2].rawQuery, QString());
    }

    // An absent value is a null QByteArray, which the body builder leaves out completely. Only
    // JSON true counts as a true flag. Counts are cut towards zero, so 7.9 gives 7 and -3.7 gives
    // -3. Counts past the 64-bit range clamp, so 1e300 gives the qint64 maximum. A count that is
    // text, boolean, list or object makes each operation throw RecordError.
    void flagsAndCounts_data()
    {
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<QByteArray>("count");
        QTest::addColumn<bool>("expectedFlag");
        QTest::addColumn<qint64>("expectedCount");
        QTest::addColumn<bool>("fails");
        const QByteArray absent;
        QTest::newRow("true and integer") << QByteArray("true") << QByteArray("12") << true << qint64(12) << false;
        QTest::newRow("both absent") << absent << absent << false << qint64(0) << false;
        QTest::newRow("nulls") << QByteArray("null") << QByteArray("null") << false << qint64(0) << false;
        QTest::newRow("text true") << QByteArray("\"true\"") << QByteArray("3") << false << qint64(3) << false;
        QTest::newRow("one is not true") << QByteArray("1") << QByteArray("3") << false << qint64(3) << false;
        QTest::newRow("whole fraction") << QByteArray("false") << QByteArray("7.0") << false << qint64(7) << false;
        QTest::newRow("fraction cut") << QByteArray("true") << QByteArray("7.9") << true << qint64(7) << false;
        QTest::newRow("negative cut towards zero") << QByteArray("true") << QByteArray("-3.7") << true << qint64(-3)
                                                   << false;
        QTest::newRow("exponent") << QByteArray("true") << QByteArray("1e3") << true << qint64(1000) << false;
        QTest::newRow("beyond 64 bits") << QByteArray("true") << QByteArray("1e300") << true
                                        << std::numeric_limits<qint64>::max() << false;
        QTest::newRow("far below") << QByteArray("true") << QByteArray("-1e300") << true
                                   << std::numeric_limits<qint64>::min() << false;
        QTest::newRow("text count") << QByteArray("true") << QByteArray("\"12\"") << false << qint64(0) << true;
        QTest::newRow("boolean count") << QByteArray("true") << QByteArray("true") << false << qint64(0) << true;
        QTest::newRow("list count") << QByteArray("true") << QByteArray("[1]") << false << qint64(0) << true;
        QTest::newRow("object count") << QByteArray("true") << QByteArray("{}") << false << qint64(0) << true;
    }
    void flagsAndCounts()
    {
        QFETCH(QByteArray, flag);
        QFETCH(QByteArray, count);
        QFETCH(bool, expectedFlag);
        QFETCH(qint64, expectedCount);
        QFETCH(bool, fails);
        // Builds the reply from whichever members are present. For example, flag "true" and count
        // "12" under following and followers give {"following":true,"followers":12}, and the
        // both-absent row gives {}.
        auto body = [&](const char* flagKey, const char* countKey) {
            QByteArrayList members;
            // isNull, not isEmpty, is the test for absence, so the text null is still written as a
            // real JSON null member.
            if (!flag.isNull())
                members << "\"" + QByteArray(flagKey) + "\":" + flag;
            if (!count.isNull())
                members << "\"" + QByteArray(countKey) + "\":" + count;
            return "{" + members.join(',') + "}";
        };
        Rig rig;
        rig.reply("POST", "/api/v1/lumbrel/u/ravi/follow", body("following", "followers"));
        rig.reply("POST", "/api/v1/lumbrel/p/9/like", body("liked", "likes"));
        rig.reply("POST", "/api/v1/videos/v/3/like", body("liked", "likes"));
        // Badges reads its count from activity. The flag goes under an unused key, so messages is
        // never written, and the test expects it to stay 0.
        rig.reply("GET", "/api/v1/lumbrel/badges", body("unused", "activity"));
        // In failing rows, every one of the four operations must raise RecordError. The early
        // return skips the value checks, which would have nothing to read.
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(RecordError, await(rig.service.follow("ravi")));
            QVERIFY_THROWS_EXCEPTION(RecordError, await(rig.service.like(card())));
            QVERIFY_THROWS_EXCEPTION(RecordError, await(rig.service.likeReel(reel())));
            QVERIFY_THROWS_EXCEPTION(RecordError, await(rig.service.badges()));
            return;
        }
        const auto follow = await(rig.service.follow("ravi"));
        QCOMPARE(follow.following, expectedFlag);
        QCOMPARE(follow.followers, expectedCount);
        const auto like = await(rig.service.like(card()));
        QCOMPARE(like.liked, expectedFlag);
        QCOMPARE(like.likes, expectedCount);
        const auto reelLike = await(rig.service.likeReel(reel()));
        QCOMPARE(reelLike.liked, expectedFlag);
        QCOMPARE(reelLike.likes, expectedCount);
        const auto badges = await(rig.service.badges());
        QCOMPARE(badges.activity, expectedCount);
        // messages is always absent from the badges reply here, so 0 is its default.
        QCOMPARE(badges.messages, 0);
    }

    // A number the server writes with a fraction or an exponent stays one all
    // the way from the reply to the record: `i` gives 0, a count cuts it.
    void exactNumbersReachTheRecords_data()
    {
        // One row for each number site and written number, named like "follow count 1e3". For
        // sites where isCount is false, only the plain integer survives: "post likes 7.9" expects
        // 0, while "like count 7.9" expects 7.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<NumberSite>("site");
        QTest::addColumn<qint64>("expected");
        // How the server writes the number, and what the record and count sites should each give
        // back for it.
        struct Written {
            const char* text;
            qint64 asRecord;
            qint64 asCount;
        };
        const Written numbers[] = {{"7", 7, 7}, {"7.0", 0, 7}, {"1e3", 0, 1000}, {"7.9", 0, 7}};
        for (const auto& site : numberSites()) {
            for (const auto& number : numbers) {
                // arg() fills %1 with the written text as it stands, so {"likes":%1} with 1e3
                // becomes {"likes":1e3}, and the parser sees the exponent form.
                QTest::addRow("%s %s", site.name, number.text)
                    << QString(site.method) << QString(site.path)
                    << QString(site.reply).arg(number.text).toUtf8() << site
                    << (site.isCount ? number.asCount : number.asRecord);
            }
        }
    }
    void exactNumbersReachTheRecords()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, reply);
        QFETCH(NumberSite, site);
        QFETCH(qint64, expected);
        Rig rig;
        rig.reply(method, path, reply);
        // The single request proves that `read` ran exactly the one operation whose reply was
        // registered.
        QCOMPARE(site.read(rig.service), expected);
        QCOMPARE(rig.server.requests().size(), 1);
    }

    // Each value is placed under the member that block, save and reels read. Only JSON true gives
    // true: the text "true" and the number 1 both read as false.
    void blockAndSaveReadExactlyTrue_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("text") << QByteArray("\"true\"") << false;
        QTest::newRow("one") << QByteArray("1") << false;
    }
    void blockAndSaveReadExactlyTrue()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        Rig rig;
        rig.reply("POST", "/api/v1/lumbrel/u/ravi/block", "{\"blocked\":" + value + "}");
        rig.reply("POST", "/api/v1/lumbrel/p/9/save", "{\"saved\":" + value + "}");
        // items is an empty list, so only has_more is being tested.
        rig.reply("GET", "/api/v1/videos/feed", "{\"items\":[],\"has_more\":" + value + "}");
        QCOMPARE(await(rig.service.block("ravi")), expected);
        QCOMPARE(await(rig.service.save(card())), expected);
        QCOMPARE(await(rig.service.reels(0)).hasMore, expected);
    }

    // Unlike the count sites, a thread id that is missing, null or text, or a body that is not
    // JSON, raises RecordError instead of falling back to a default. A fraction is still cut, so
    // 5.9 gives 5.
    void openChatNeedsItsNumber_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // -1 means the call must throw RecordError instead of returning a value.
        QTest::addColumn<qint64>("expected"); // -1: RecordError
        QTest::newRow("integer") << QByteArray("{\"thread_id\":5}") << qint64(5);
        QTest::newRow("whole fraction") << QByteArray("{\"thread_id\":5.0}") << qint64(5);
        QTest::newRow("fraction") << QByteArray("{\"thread_id\":5.9}") << qint64(5);
        QTest::newRow("absent") << QByteArray("{}") << qint64(-1);
        QTest::newRow("null") << QByteArray("{\"thread_id\":null}") << qint64(-1);
        QTest::newRow("text") << QByteArray("{\"thread_id\":\"5\"}") << qint64(-1);
        QTest::newRow("unusable body") << QByteArray("<html>") << qint64(-1);
    }
    void openChatNeedsItsNumber()
    {
        QFETCH(QByteArray, reply);
        QFETCH(qint64, expected);
        Rig rig;
        rig.reply("POST", "/api/v1/lumbrel/dm/open", reply);
        // The sign of the expected value chooses between the throwing path and the comparing path.
        if (expected < 0)
            QVERIFY_THROWS_EXCEPTION(RecordError, await(rig.service.openChat("zoya")));
        else
            QCOMPARE(await(rig.service.openChat("zoya")), expected);
    }

    // Every reply has status 200 but a required member that is missing, null or of the wrong type.
    // Examples are a list where an object belongs, an object where a list belongs, a null list
    // element, or a number where an object is expected.
    void malformedRepliesFailWithoutApiException_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("reply");
        auto row = [](const char* name, const char* op, const char* method, const char* path, const QByteArray& reply) {
            QTest::newRow(name) << QString(op) << QString(method) << QString(path) << reply;
        };
        row("profile missing", "profile", "GET", "/api/v1/lumbrel/u/demo", "{\"items\":[]}");
        row("profile a list", "profile", "GET", "/api/v1/lumbrel/u/demo", "{\"profile\":[]}");
        row("post detail without post", "post", "GET", "/api/v1/lumbrel/p/5", "{\"comments\":[]}");
        row("comment missing", "comment", "POST", "/api/v1/lumbrel/p/9/comment", "{}");
        row("collection a text", "createCollection", "POST", "/api/v1/lumbrel/collections", "{\"collection\":\"x\"}");
        row("chat without thread", "chat", "GET", "/api/v1/lumbrel/dm/4", "{\"items\":[{\"id\":1}]}");
        row("message null", "send", "POST", "/api/v1/lumbrel/dm/4/send", "{\"message\":null}");
        row("feed items an object", "feed", "GET", "/api/v1/lumbrel/feed", "{\"items\":{}}");
        row("activity items an object", "activity", "GET", "/api/v1/lumbrel/activity", "{\"items\":{\"kind\":\"like\"}}");
        row("activity post a number", "activity", "GET", "/api/v1/lumbrel/activity", "{\"items\":[{\"post\":5}]}");
        row("inbox element a number", "inbox", "GET", "/api/v1/lumbrel/dm", "{\"items\":[1]}");
        row("chat items a text", "chat", "GET", "/api/v1/lumbrel/dm/4", "{\"thread\":{},\"items\":\"x\"}");
        row("reels items a text", "reels", "GET", "/api/v1/videos/feed", "{\"items\":\"x\"}");
        row("discover items null element", "discover", "GET", "/api/v1/lumbrel/discover", "{\"items\":[null]}");
        row("saved collections an object", "saved all", "GET", "/api/v1/lumbrel/saved", "{\"collections\":{}}");
        row("reel play a text", "reelPlay", "GET", "/api/v1/videos/v/3", "{\"play\":\"x\"}");
        row("stories items a number", "stories", "GET", "/api/v1/lumbrel/stories/asha", "{\"items\":3}");
    }
    void malformedRepliesFailWithoutApiException()
    {
        QFETCH(QString, op);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, reply);
        Rig rig;
        rig.reply(method, path, reply);
        // Shape problems must come out as RecordError. The test's name states that the HTTP error
        // type must not be used for them.
        QVERIFY_THROWS_EXCEPTION(RecordError, calls().value(op)(rig.service));
    }

    // A post upload whose reply carries a null post fails, and does not return an empty record.
    void newPostNeedsThePost()
    {
        Rig rig;
        rig.reply("POST", "/api/v1/lumbrel/new", "{\"post\":null}");
        QVERIFY_THROWS_EXCEPTION(RecordError, await(rig.service.newPost(false, "c", {bytes("a.jpg", "A")}, "", "", "",
                                                                         "", "public")));
    }

    // Unlike openChat and the required-member cases, these operations accept bodies that cannot be
    // read. Bodies are HTML served as text/html, plus an empty JSON body for follow. Each one
    // gives empty lists, false flags and zero counts.
    void unusableBodiesGiveDefaults()
    {
        Rig rig;
        for (const char* path : {"/api/v1/lumbrel/feed", "/api/v1/lumbrel/badges", "/api/v1/lumbrel/dm",
                                 "/api/v1/lumbrel/activity", "/api/v1/videos/feed", "/api/v1/lumbrel/saved"})
            rig.server.on("GET", path, {200, "<html>not json</html>", "text/html", 0, {}});
        // The follow reply has an empty body, not HTML, which covers the zero-length case on its
        // own.
        rig.server.on("POST", "/api/v1/lumbrel/u/ravi/follow", {200, "", "application/json", 0, {}});
        const auto feed = await(rig.service.feed());
        QVERIFY(feed.items.isEmpty() && feed.stories.isEmpty() && !feed.hasMore);
        const auto follow = await(rig.service.follow("ravi"));
        QVERIFY(!follow.following);
        QCOMPARE(follow.followers, 0);
        const auto badges = await(rig.service.badges());
        QCOMPARE(badges.activity, 0);
        QCOMPARE(badges.messages, 0);
        QVERIFY(await(rig.service.inbox()).isEmpty());
        QVERIFY(await(rig.service.activity()).isEmpty());
        const auto reels = await(rig.service.reels(0));
        QVERIFY(reels.items.isEmpty() && !reels.hasMore);
        QCOMPARE(await(rig.service.saved("")).total, 0);
    }

    // A non-2xx reply becomes an ApiException carrying the status, a message and a code. The
    // message comes from error or from detail, and the code is empty when the reply has none. An
    // HTML 500 gives a generic message with the status in it.
    void refusalsReachTheCallerUnchanged_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::newRow("blocked like") << "like" << "POST" << "/api/v1/lumbrel/p/9/like" << 403
                                      << QByteArray("{\"error\":\"Blocked.\",\"code\":\"blocked\"}") << "Blocked."
                                      << "blocked";
        QTest::newRow("rules on comment") << "comment" << "POST" << "/api/v1/lumbrel/p/9/comment" << 403
                                          << QByteArray("{\"detail\":\"Accept the rules.\",\"code\":\"accept_rules\"}")
                                          << "Accept the rules." << "accept_rules";
        QTest::newRow("expired session") << "feed" << "GET" << "/api/v1/lumbrel/feed" << 401
                                         << QByteArray("{\"error\":\"Not signed in.\"}") << "Not signed in." << "";
        // The profile reply also lacks its required member. Expecting ApiException and not
        // RecordError shows that the status is checked before the record is parsed.
        QTest::newRow("html 500 with required member missing") << "profile" << "GET" << "/api/v1/lumbrel/u/demo" << 500
                                                               << QByteArray("<h1>oops</h1>")
                                                               << "Something went wrong (500)." << "";
    }
    void refusalsReachTheCallerUnchanged()
    {
        QFETCH(QString, op);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(QString, code);
        Rig rig;
        rig.reply(method, path, reply, status);
        // Only ApiException is caught. QFAIL marks the run as failed if the call returns normally.
        try {
            calls().value(op)(rig.service);
            QFAIL("no exception");
        } catch (const ApiException& e) {
            QCOMPARE(e.status, status);
            QCOMPARE(e.message, message);
            QCOMPARE(e.code, code);
        }
        // A refusal is not retried: only one request reaches the server.
        QCOMPARE(rig.server.requests().size(), 1);
    }

    // The server lives only inside the inner block, so its origin points at nothing by the time
    // the Api uses it. Each call is expected to raise TransportError.
    void transportFailuresPassThrough()
    {
        QString origin;
        {
            FakeServer gone;
            origin = gone.origin();
        }
        Api api(origin);
        LumbrelService service(&api);
        QVERIFY_THROWS_EXCEPTION(TransportError, await(service.feed()));
        QVERIFY_THROWS_EXCEPTION(TransportError, await(service.like(card())));
        // This upload names a file by path and carries no inline bytes. The expectation for it is
        // also TransportError.
        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 await(service.newStory(false, "", UploadFile{"x.jpg", "/nonexistent/x.jpg", {}})));
    }

    // Checks how reply members map onto record fields: is_me becomes isMe, items and has_more fill
    // the profile page, other becomes thread.name, and owner becomes a reel's channel. A play
    // object with a type and an id becomes a full watchUrl. A post's cover() gives its first media
    // entry, and a comment's owner becomes name.
    void repliesBecomeRecords()
    {
        Rig rig;
        rig.reply("GET", "/api/v1/lumbrel/u/asha",
                  "{\"profile\":{\"owner\":\"asha\",\"display\":\"Asha Rao\",\"followers\":10,\"is_me\":true},"
                  "\"items\":[{\"id\":1},{\"id\":2}],\"has_more\":true}");
        rig.reply("GET", "/api/v1/lumbrel/dm/4",
                  "{\"thread\":{\"id\":4,\"other\":\"zoya\"},\"items\":[{\"id\":8,\"text\":\"Hi\",\"mine\":true},"
                  "{\"id\":9,\"text\":\"Hello\"}]}");
        rig.reply("GET", "/api/v1/videos/feed", "{\"items\":[{\"id\":3,\"owner\":\"ravi\"}],\"has_more\":true}");
        rig.reply("GET", "/api/v1/videos/v/3",
                  "{\"play\":{\"type\":\"youtube\",\"id\":\"abc\"},\"liked\":true,\"video\":{\"likes\":4}}");
        rig.reply("POST", "/api/v1/lumbrel/new", "{\"post\":{\"id\":77,\"media\":[\"/m/1.jpg\"]}}");
        rig.reply("POST", "/api/v1/lumbrel/collections", "{\"collection\":{\"id\":6,\"name\":\"Trips\"}}");
        rig.reply("POST", "/api/v1/lumbrel/p/9/comment", "{\"comment\":{\"id\":3,\"owner\":\"demo\",\"text\":\"Nice\"}}");
        rig.reply("POST", "/api/v1/lumbrel/p/9/delete", "{\"deleted\":true}");

        const auto profile = await(rig.service.profile("asha"));
        QCOMPARE(profile.profile.display, QString("Asha Rao"));
        QCOMPARE(profile.profile.followers, 10);
        QVERIFY(profile.profile.isMe);
        QCOMPARE(profile.page.items.size(), 2);
        QVERIFY(profile.page.hasMore);

        const auto chat = await(rig.service.chat(4));
        QCOMPARE(chat.thread.id, 4);
        QCOMPARE(chat.thread.name, QString("zoya"));
        QCOMPARE(chat.messages.size(), 2);
        QVERIFY(chat.messages[0].mine);
        QCOMPARE(chat.messages[1].text, QString("Hello"));

        const auto reels = await(rig.service.reels(0));
        QCOMPARE(reels.items.size(), 1);
        QCOMPARE(reels.items[0].channel, QString("ravi"));
        QVERIFY(reels.hasMore);

        const auto play = await(rig.service.reelPlay(reels.items[0]));
        QCOMPARE(play.watchUrl, QString("https://www.youtube.com/shorts/abc"));
        QVERIFY(play.liked);
        QCOMPARE(play.likes, 4);

        const auto posted = await(rig.service.newPost(false, "c", {bytes("a.jpg", "A")}, "", "", "", "", "public"));
        QCOMPARE(posted.id, 77);
        QCOMPARE(posted.cover(), QString("/m/1.jpg"));

        const auto collection = await(rig.service.createCollection("Trips"));
        QCOMPARE(collection.id, 6);
        QCOMPARE(collection.name, QString("Trips"));

        const auto comment = await(rig.service.comment(card(), "Nice"));
        QCOMPARE(comment.id, 3);
        QCOMPARE(comment.name, QString("demo"));

        // deletePost does not build a typed record; it hands back the whole reply as a QCborMap.
        QCOMPARE(await(rig.service.deletePost(9)), (QCborMap{{"deleted", true}}));
    }
};

// Runs the tests with a core application and no GUI. That is enough for the event loop that the
// network manager and await rely on.
QTEST_GUILESS_MAIN(LumbrelServiceTest)
#include "lumbrel_service_test.moc"
