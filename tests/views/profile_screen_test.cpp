/*
 * Exercises the profile pages: a pushed profile opened on ravi's path, the own profile as a tab,
 * and the profile editor. Tests register canned replies, open a page through the navigator or a
 * rail tab, and check several things. These are which actions show for each relation, that follow,
 * block and paging send the right requests, that a post opened from the grid comes back into its
 * tile, how the grid sizes columns, and what the editor posts as multipart fields and files. A
 * fake file selector published on each new engine answers photo picks with PNG files written into
 * a temporary directory. init also registers a success reply for the profile save.
 */
#include "app_harness.h"
#include "fake_file_selector.h"
#include "screens/edit_profile_screen.h"
#include "screens/profile_screen.h"

#include <QTemporaryDir>

#include <QJsonArray>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace {

// Profile path of ravi. Pages of posts are asked on it as page=N, and follow and block are
// suffixes.
const QString ravi = QStringLiteral("/api/v1/lumbrel/u/ravi");

// The owner and capitalised display name are always set over the given flags. followers keeps any
// given count and otherwise defaults to 5.
QJsonObject profile(const QString& owner, QJsonObject flags = {})
{
    flags.insert("owner", owner);
    flags.insert("display", owner.toUpper());
    flags.insert("followers", flags.value("followers").toInt(5));
    return flags;
}

QJsonObject reply(const QJsonObject& profile, QJsonArray items = {}, bool hasMore = false)
{
    return {{"profile", profile}, {"items", items}, {"has_more", hasMore}};
}

// A photo post by ravi. likes defaults to 1, so a handed-back card with 40 can be told apart.
QJsonObject post(int id, int likes = 1)
{
    return {{"id", id}, {"src", "feed"}, {"owner", "ravi"}, {"kind", "photo"}, {"likes", likes}};
}

} // namespace

class ProfileScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;
    // Lives as long as the test object; init clears its answers and publishes it on each new
    // engine.
    FakeFileSelector m_selector;
    // PNG files written by file() stay here until the test object is destroyed.
    QTemporaryDir m_files;

    // A part of `page` (the pushed profile, the You tab, the editor), shown or not.
    QObject* part(const QString& page, const QString& name) const
    {
        QQuickItem* under = m_app->find(page);
        if (!under)
            return nullptr;
        // A visual descendant is preferred. Otherwise any object child with that name is returned,
        // which also reaches objects outside the visual tree. A missing page gives null.
        if (QObject* shown = visual(under, name))
            return shown;
        return under->findChild<QObject*>(name);
    }
    static QQuickItem* visual(QQuickItem* under, const QString& name)
    {
        if (under->objectName() == name)
            return under;
        for (auto* child : under->childItems())
            if (auto* found = visual(child, name))
                return found;
        return nullptr;
    }
    bool visible(const QString& page, const QString& name) const
    {
        auto* item = qobject_cast<QQuickItem*>(part(page, name));
        return item && item->isVisible();
    }
    QString text(const QString& page, const QString& name) const
    {
        QObject* item = part(page, name);
        return item ? item->property("text").toString() : QString();
    }
    // Reads a column's `number` property as a string. It is empty when the column is missing, so a
    // missing column never matches "0".
    QString count(const QString& page, const QString& name) const
    {
        QObject* column = part(page, name);
        return column ? column->property("number").toString() : QString();
    }
    // Waits until the part is visible and the navigator is idle before clicking.
    void click(const QString& page, const QString& name)
    {
        QTRY_VERIFY2(visible(page, name), qPrintable(name));
        QTRY_VERIFY(!m_app->find("navigator")->property("busy").toBool());
        QVERIFY2(m_app->click(qobject_cast<QQuickItem*>(part(page, name))), qPrintable(name));
    }
    // Looks the item up across the whole app rather than under a page, as is done for the confirm
    // and cancel buttons.
    void clickShown(const QString& name)
    {
        QTRY_VERIFY2(m_app->find(name) && m_app->find(name)->isVisible(), qPrintable(name));
        QVERIFY2(m_app->click(m_app->find(name)), qPrintable(name));
    }
    // Collects every postTile in the page's visual tree, shown or not, in tree order.
    QList<QQuickItem*> tiles(const QString& page) const
    {
        QList<QQuickItem*> found;
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (item->objectName() == "postTile")
                found << item;
            for (auto* child : item->childItems())
                collect(child);
        };
        collect(m_app->find(page));
        return found;
    }
    ProfileScreenController* controller(const QString& page) const
    {
        return m_app->find(page)->findChild<ProfileScreenController*>();
    }
    void openRavi(const QJsonObject& shown)
    {
        m_server->onJson("GET", ravi, 200, shown);
        m_app->root()->nav().openProfile(nullptr, "ravi");
        QTRY_VERIFY(visible("profileScreen", "profileCard"));
        QTRY_VERIFY(!m_app->find("navigator")->property("busy").toBool());
    }
    // Writes the green PNG into the temporary directory and returns its full path. QFile's
    // destructor closes the file on return, before the selector hands the path out.
    QString file(const QString& name) const
    {
        QFile out(m_files.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(greenPng());
        return out.fileName();
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->showSignedIn(*m_server));
        // Every test has a successful profile save reply unless it holds it.
        m_server->onJson("POST", "/api/v1/lumbrel/profile", 200, {{"user", QJsonObject{{"username", "demo"}}}});
        // The engine is new for each test, so the selector is cleared and published again.
        m_selector.answers.clear();
        m_selector.publishOn(m_app->view().engine());
    }
    void cleanup()
    {
        const auto warnings = m_app->warnings();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void actionsFollowTheRelation_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QJsonObject>("flags");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("followText");
        QTest::addColumn<QString>("blockText");
        QTest::newRow("own, as the You tab") << "ownProfile" << QJsonObject{{"is_me", true}}
                                             << QStringList{"editButton", "savedButton", "signOutButton"} << "" << "";
        QTest::newRow("own, opened") << "profileScreen" << QJsonObject{{"is_me", true}}
                                     << QStringList{"editButton", "savedButton"} << "" << "";
        QTest::newRow("other") << "profileScreen" << QJsonObject{}
                               << QStringList{"followButton", "moreButton"} << "Follow" << "Block";
        QTest::newRow("following") << "profileScreen" << QJsonObject{{"is_following", true}}
                                   << QStringList{"followButton", "moreButton"} << "Following" << "Block";
        QTest::newRow("blocked") << "profileScreen" << QJsonObject{{"i_blocked", true}}
                                 << QStringList{"followButton", "moreButton", "blockedNote"} << "Follow" << "Unblock";
    }
    void actionsFollowTheRelation()
    {
        QFETCH(QString, page);
        QFETCH(QJsonObject, flags);
        QFETCH(QStringList, shown);
        QFETCH(QString, followText);
        QFETCH(QString, blockText);
        // The own-profile row is reached by clicking railTab3 and loads /u/demo. The other rows
        // push ravi's path, with owner demo when is_me is set.
        if (page == "ownProfile") {
            m_server->onJson("GET", "/api/v1/lumbrel/u/demo", 200, reply(profile("demo", flags)));
            QVERIFY(m_app->click(m_app->find("railTab3")));
            QTRY_COMPARE(text(page, "profileHandle"), QString("@demo"));
        } else {
            openRavi(reply(profile(flags.value("is_me").toBool() ? "demo" : "ravi", flags)));
        }
        // All six actions are checked in every row: each must be visible exactly when it is listed
        // and hidden otherwise.
        for (const QString& name : {"editButton", "savedButton", "followButton", "moreButton", "blockedNote", "signOutButton"})
            QVERIFY2(visible(page, name) == shown.contains(name), qPrintable(name));
        if (!followText.isEmpty())
            QCOMPARE(text(page, "followButton"), followText);
        if (!blockText.isEmpty())
            QCOMPARE(text(page, "blockItem"), blockText);
    }

    void followSendsOneRequestAndTakesTheCountFromTheReply()
    {
        openRavi(reply(profile("ravi")));
        QCOMPARE(count("profileScreen", "followersCount"), QString("5"));
        // Holding the follow reply keeps the first request out, so the checks below can try to
        // send a second one.
        m_server->hold("POST", ravi + "/follow");
        click("profileScreen", "followButton");
        QTRY_COMPARE(m_server->count("POST", ravi + "/follow"), 1);
        QTRY_VERIFY(!part("profileScreen", "followButton")->property("enabled").toBool());
        // A direct call and a real click while the request is out must neither send again nor
        // change the count.
        controller("profileScreen")->follow();
        QTest::mouseClick(&m_app->view(), Qt::LeftButton, {},
                          qobject_cast<QQuickItem*>(part("profileScreen", "followButton"))->mapToScene({10, 10}).toPoint());
        QCOMPARE(count("profileScreen", "followersCount"), QString("5"));
        // The reply leaves the count out: none is shown as 0.
        m_server->onJson("POST", ravi + "/follow", 200, {{"following", true}});
        m_server->release();
        QTRY_COMPARE(text("profileScreen", "followButton"), QString("Following"));
        // The count comes from the reply rather than being incremented from 5. Three attempts made
        // one request, and the button is enabled again.
        QCOMPARE(count("profileScreen", "followersCount"), QString("0"));
        QCOMPARE(m_server->count("POST", ravi + "/follow"), 1);
        QVERIFY(part("profileScreen", "followButton")->property("enabled").toBool());
    }

    void blockAsksFirstAndUnblockDoesNot()
    {
        openRavi(reply(profile("ravi")));
        // Opens the more menu, waits for the block item's label and clicks it.
        const auto block = [&](const QString& label) {
            click("profileScreen", "moreButton");
            QTRY_COMPARE(text("profileScreen", "blockItem"), label);
            click("profileScreen", "blockItem");
        };
        block("Block");
        // Cancelling the confirmation sends nothing.
        clickShown("cancelButton");
        QTRY_VERIFY(!m_app->find("confirmButton") || !m_app->find("confirmButton")->isVisible());
        QCOMPARE(m_server->count("POST", ravi + "/block"), 0);

        // The load count is taken here so that the reload after a confirmed block can be counted.
        const int loads = m_server->count("GET", ravi);
        m_server->onJson("POST", ravi + "/block", 200, {{"blocked", true}});
        m_server->onJson("GET", ravi, 200, reply(profile("ravi", {{"i_blocked", true}})));
        block("Block");
        QTRY_VERIFY(m_app->find("confirmText") && m_app->find("confirmText")->isVisible());
        QVERIFY(m_app->find("confirmText")->property("text").toString().startsWith("Block this person?"));
        clickShown("confirmButton");
        QTRY_VERIFY(visible("profileScreen", "blockedNote"));
        QCOMPARE(m_server->count("POST", ravi + "/block"), 1);
        // A confirmed block reloads the profile once, and that reply brings the blocked note.
        QCOMPARE(m_server->count("GET", ravi), loads + 1);

        // Unblock sends straight away, with no confirmation shown.
        block("Unblock");
        QTRY_COMPARE(m_server->count("POST", ravi + "/block"), 2);
        QVERIFY(!m_app->find("confirmButton") || !m_app->find("confirmButton")->isVisible());
    }

    void aFailedPageIsAskedForAgain()
    {
        openRavi(reply(profile("ravi"), {post(1), post(2)}, true));
        // The failure is registered after the first page loaded, so only the load-more request
        // meets it.
        m_server->onJson("GET", ravi, 500, {{"error", "Busy"}});
        click("profileScreen", "loadMoreButton");
        QTRY_COMPARE(m_app->root()->navigator()->message(), QString("Busy"));
        m_server->onJson("GET", ravi, 200, reply(profile("ravi"), {post(3)}, false));
        click("profileScreen", "loadMoreButton");
        QTRY_COMPARE(controller("profileScreen")->posts()->rowCount(), 3);
        const auto asked = m_server->requests();
        QStringList pages;
        for (const auto& r : asked)
            if (r.path == ravi)
                pages << r.rawQuery;
        // The failed page 1 is asked for again rather than skipped.
        QCOMPARE(pages, (QStringList{"page=0", "page=1", "page=1"}));
        // has_more false in the last reply hides the button.
        QTRY_VERIFY(!visible("profileScreen", "loadMoreButton"));
    }

    void anOpenedPostComesBackIntoItsTileOrReloadsTheProfile()
    {
        openRavi(reply(profile("ravi"), {post(1), post(2)}));
        m_server->onJson("GET", "/api/v1/lumbrel/p/2", 200, {{"post", post(2)}, {"comments", QJsonArray{}}});
        QTRY_COMPARE(tiles("profileScreen").size(), 2);
        ProfileScreenController* screen = controller("profileScreen");
        // Index 1 is the second tile, post 2, whose detail reply is registered above.
        screen->open(1);
        QTRY_VERIFY(m_app->find("postScreen"));
        // Popping with a card puts it back into tile 1 (40 likes) without reloading the profile.
        m_app->root()->navigator()->pop(QVariant::fromValue(PostCard::fromJson(post(2, 40))));
        QTRY_COMPARE(screen->posts()->posts().at(1).likes, qint64(40));
        const int loads = m_server->count("GET", ravi);
        QCOMPARE(loads, 1);
        screen->open(0);
        QTRY_VERIFY(m_app->find("postScreen") && m_app->find("postScreen")->isVisible());
        // Popping with "deleted" reloads the profile instead.
        m_app->root()->navigator()->pop(QStringLiteral("deleted"));
        QTRY_COMPARE(m_server->count("GET", ravi), loads + 1);
    }

    void columnsFollowTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // Fewer than 600 pixels gives 3 columns, 600 to 899 gives 4, and 900 or more gives 5.
        QTest::newRow("599") << 599 << 3;
        QTest::newRow("600") << 600 << 4;
        QTest::newRow("899") << 899 << 4;
        QTest::newRow("900") << 900 << 5;
    }
    void columnsFollowTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        openRavi(reply(profile("ravi"), {post(1), post(2), post(3), post(4), post(5), post(6)}));
        m_app->view().resize(width, 720);
        // For example, at 600 pixels wide with 4 columns a tile is (600 − 2) / 4 − 2 = 147.5
        // pixels, which qRound makes 148.
        QTRY_COMPARE(part("profileScreen", "postGrid")->property("columns").toInt(), columns);
        QTRY_COMPARE(tiles("profileScreen").size(), 6);
        // The leftmost tile is chosen by scene x, because tiles() returns them in tree order.
        QQuickItem* tile = tiles("profileScreen").first();
        for (QQuickItem* other : tiles("profileScreen"))
            if (other->mapToScene({0, 0}).x() < tile->mapToScene({0, 0}).x())
                tile = other;
        // Square tiles, 2 pixels apart and 2 in from the sides.
        QTRY_COMPARE(qRound(tile->width()), qRound((width - 2.0) / columns - 2));
        QCOMPARE(tile->height(), tile->width());
        QCOMPARE(qRound(tile->mapToScene({0, 0}).x()), 2);
    }

    void theEditorSendsTrimmedTextsOnceAndTheProfileReloads()
    {
        openRavi(reply(profile("demo", {{"is_me", true}, {"bio", "Old bio"}})));
        click("profileScreen", "editButton");
        QTRY_VERIFY(visible("editProfileScreen", "saveButton"));
        QCOMPARE(text("editProfileScreen", "nameField"), QString("DEMO"));
        part("editProfileScreen", "nameField")->setProperty("text", "  Demo Person  ");
        // The name is sent trimmed, and a bio of only spaces and a newline is sent as an empty
        // field.
        part("editProfileScreen", "bioField")->setProperty("text", "  \n ");
        const int loads = m_server->count("GET", ravi);
        // Holding the save keeps the button disabled, and the controller's own save during it must
        // not send a second request.
        m_server->hold("POST", "/api/v1/lumbrel/profile");
        click("editProfileScreen", "saveButton");
        QTRY_COMPARE(m_server->count("POST", "/api/v1/lumbrel/profile"), 1);
        QTRY_VERIFY(!part("editProfileScreen", "saveButton")->property("enabled").toBool());
        m_app->find("editProfileScreen")->findChild<EditProfileController*>()->save("Other", "");
        m_server->release();
        // A successful save closes the editor and reloads the profile once.
        QTRY_VERIFY(!m_app->find("editProfileScreen"));
        QTRY_COMPARE(m_server->count("GET", ravi), loads + 1);
        QCOMPARE(m_server->count("POST", "/api/v1/lumbrel/profile"), 1);
        QMap<QString, QString> fields;
        QStringList files;
        // Parts without a filename are text fields and parts with one are files; no file goes
        // because no photo was chosen.
        for (const auto& p : m_server->last("POST", "/api/v1/lumbrel/profile").parts) {
            if (p.filename.isEmpty())
                fields.insert(p.name, QString::fromUtf8(p.content));
            else
                files << p.name;
        }
        QCOMPARE(fields, (QMap<QString, QString>{{"display", "Demo Person"}, {"bio", ""}}));
        QVERIFY(files.isEmpty());
    }

    void theLastChosenPhotoIsSentAndLeavingWithoutSavingChangesNothing()
    {
        openRavi(reply(profile("demo", {{"is_me", true}})));
        click("profileScreen", "editButton");
        // Two queued answers, one per pick, each a single file.
        m_selector.answers = {{{file("first.png")}, {}}, {{file("second.png")}, {}}};
        click("editProfileScreen", "changePhotoButton");
        // The first pick is previewed as a data URL before the second pick replaces it.
        QTRY_VERIFY(part("editProfileScreen", "editAvatar")->property("imageUrl").toString().startsWith("data:image/png"));
        click("editProfileScreen", "changePhotoButton");
        QTRY_COMPARE(text("editProfileScreen", "photoName"), QString("second.png"));
        QCOMPARE(m_selector.requests.size(), 2);
        // Picks ask for a single file, and the name filters exclude mp4.
        QVERIFY(!m_selector.requests.first().multiple);
        QVERIFY(!m_selector.requests.first().nameFilters.join(' ').contains("mp4"));
        click("editProfileScreen", "saveButton");
        QTRY_VERIFY(!m_app->find("editProfileScreen"));
        QStringList sent;
        for (const auto& p : m_server->last("POST", "/api/v1/lumbrel/profile").parts)
            if (!p.filename.isEmpty())
                sent << p.name + ":" + p.filename;
        // Only the later photo is sent, under the avatar_file part.
        QCOMPARE(sent, QStringList{"avatar_file:second.png"});

        const int loads = m_server->count("GET", ravi);
        click("profileScreen", "editButton");
        // Leaving by back without saving neither posts nor reloads the profile.
        click("editProfileScreen", "backButton");
        QTRY_VERIFY(!m_app->find("editProfileScreen"));
        QCOMPARE(m_server->count("GET", ravi), loads);
    }
};

QTEST_MAIN(ProfileScreenTest)
#include "profile_screen_test.moc"
