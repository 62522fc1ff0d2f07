/*
 * Tests the post card widget on its own. Each test builds a PostView from inline QML inside the
 * harness window, keeps it in m_card, and drives its like, save, share, double-tap and caption
 * parts against canned replies from the fake server. Results are read back through the card's
 * `shown` property, its `changed` signal, the navigator's message and the requests the server
 * recorded. cleanup deletes the card before the app and fails the test if warnings were logged.
 */
#include "api/models.h"
#include "app_harness.h"
#include "recording_launcher.h"
#include "widgets/post_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStyleHints>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>

namespace {

// Like and save endpoints of post 7; request counts for each button press are taken against them.
const QString likePath = QStringLiteral("/api/v1/lumbrel/p/7/like");
const QString savePath = QStringLiteral("/api/v1/lumbrel/p/7/save");

// comments is 1500 so the comments link text can be checked. src and share_path vary only in the
// share cases.
PostCard card(bool liked, qint64 likes, bool saved = false, const QString& src = "feed", const QString& sharePath = {})
{
    return PostCard::fromJson(QJsonObject{{"id", 7}, {"src", src}, {"owner", "ravi"}, {"name", "Ravi"},
                                          {"caption", "Sunrise"}, {"liked", liked}, {"likes", likes},
                                          {"saved", saved}, {"comments", 1500}, {"share_path", sharePath}});
}

} // namespace

class PostViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;
    std::unique_ptr<QObject> m_card;

    // The card is built from QML text so that `extra` can add properties such as openable or
    // shareUrl. z 10 draws it above the other children of the window's content item. On a QML
    // error the message is logged and null is returned. A new card replaces, and so deletes, any
    // earlier one held in m_card.
    QQuickItem* show(const PostCard& post, const QByteArray& extra = {})
    {
        QQmlComponent component(m_app->view().engine());
        component.setData("import QtQuick\nimport Lumbrel\nPostView { width: 400; z: 10; " + extra + " }", QUrl());
        auto* object = component.createWithInitialProperties({{"post", QVariant::fromValue(post)}});
        if (!object) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        auto* item = qobject_cast<QQuickItem*>(object);
        item->setParentItem(m_app->view().contentItem());
        m_card.reset(object);
        return item;
    }
    // findChild searches object children recursively, so parts are found whether or not they are
    // visual descendants.
    QQuickItem* part(const QString& name) const { return m_card->findChild<QQuickItem*>(name); }
    // The card as the widget currently shows it, including guesses made before the server answers.
    PostCard shown() const { return m_card->property("shown").value<PostCard>(); }
    // Unlike the screen tests, it does not wait for the part to become visible before clicking.
    void click(const QString& name)
    {
        QVERIFY2(m_app->click(part(name)), qPrintable(name));
    }
    QString snackbar() const { return m_app->root()->navigator()->message(); }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->showSignedIn(*m_server));
    }
    void cleanup()
    {
        // The card is deleted first, while the engine that created it and the window it is
        // parented to still exist.
        m_card.reset();
        const auto warnings = m_app->warnings();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void likeShowsAtOnceAndSettlesOnTheAnswer_data()
    {
        QTest::addColumn<bool>("liked");
        QTest::addColumn<int>("likes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("guessText");
        QTest::addColumn<bool>("finalLiked");
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<QString>("message");
        // From unliked with 0 likes the guess reads "1 like". The answer's count of 5 then
        // replaces it.
        QTest::newRow("first like, server counts 5")
            << false << 0 << 200 << QJsonObject{{"liked", true}, {"likes", 5}} << "1 like" << true << "5 likes" << "";
        // Unliking 1250 guesses 1249, which shows as 1.2K. The refusal restores 1250, which shows
        // as 1.3K, and the server's error reaches the snackbar.
        QTest::newRow("unlike refused rolls back")
            << true << 1250 << 500 << QJsonObject{{"error", "Try later."}} << "1.2K likes" << true << "1.3K likes"
            << "Try later.";
    }
    void likeShowsAtOnceAndSettlesOnTheAnswer()
    {
        QFETCH(bool, liked);
        QFETCH(int, likes);
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, guessText);
        QFETCH(bool, finalLiked);
        QFETCH(QString, finalText);
        QFETCH(QString, message);
        // Slow enough that the guess is on screen before the answer.
        m_server->onJson("POST", likePath, status, reply, 2000);
        auto* view = show(card(liked, likes));
        QVERIFY(view);
        QSignalSpy changed(view, SIGNAL(changed(QVariant)));
        click("likeButton");
        // The second press comes while the first request is out. Only one request goes, and
        // `changed` fires just twice: once for the guess and once when the answer settles.
        click("likeButton");
        QCOMPARE(changed.first().first().value<PostCard>().liked, !liked);
        QCOMPARE(part("likesText")->property("text").toString(), guessText);
        // Polls the controller's liking flag, up to 10 s, until the delayed answer has been
        // handled.
        QTRY_VERIFY_WITH_TIMEOUT(!m_card->property("cardController").value<QObject*>()->property("liking").toBool(), 10000);
        QCOMPARE(m_server->count("POST", likePath), 1);
        QCOMPARE(m_server->last().rawQuery, QString("src=feed"));
        QCOMPARE(shown().liked, finalLiked);
        QCOMPARE(part("likesText")->property("text").toString(), finalText);
        QCOMPARE(changed.size(), 2);
        // The last `changed` carries exactly the settled card.
        QCOMPARE(changed.last().first().value<PostCard>(), shown());
        QCOMPARE(snackbar(), message);
    }

    void doubleTapOnlyEverLikes_data()
    {
        QTest::addColumn<bool>("liked");
        QTest::addColumn<int>("requests");
        // A double tap likes an unliked post with one request and sends nothing when it is already
        // liked, since it never unlikes.
        QTest::newRow("not liked") << false << 1;
        QTest::newRow("already liked") << true << 0;
    }
    void doubleTapOnlyEverLikes()
    {
        QFETCH(bool, liked);
        QFETCH(int, requests);
        m_server->onJson("POST", likePath, 200, {{"liked", true}, {"likes", 4}});
        QVERIFY(show(card(liked, 3)));
        auto* media = part("postMedia");
        QVERIFY(media);
        const QPoint centre = media->mapToScene(QPointF(media->width() / 2, media->height() / 2)).toPoint();
        QTest::mouseDClick(&m_app->view(), Qt::LeftButton, {}, centre);
        // The heart overlay appears on a double tap either way, and goes away by itself
        // afterwards.
        QTRY_VERIFY(media->property("heart").toBool());
        QTRY_VERIFY(!m_card->property("cardController").value<QObject*>()->property("liking").toBool());
        QVERIFY(shown().liked);
        QCOMPARE(m_server->count("POST", likePath), requests);
        QTRY_VERIFY(!media->property("heart").toBool());
    }

    void saveFlipsEachPressAndRollsBack_data()
    {
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("finalSaved");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved") << 1 << 200 << QJsonObject{{"saved", true}} << true << "";
        QTest::newRow("each press sends") << 2 << 200 << QJsonObject{{"saved", true}} << true << "";
        QTest::newRow("refused") << 1 << 403 << QJsonObject{{"error", "Not allowed."}} << false << "Not allowed.";
    }
    void saveFlipsEachPressAndRollsBack()
    {
        QFETCH(int, presses);
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(bool, finalSaved);
        QFETCH(QString, message);
        m_server->onJson("POST", savePath, status, reply, 200);
        QVERIFY(show(card(false, 0)));
        click("saveButton");
        // A second click at once would be a double click; the press itself is what counts.
        for (int i = 1; i < presses; ++i)
            QMetaObject::invokeMethod(m_card->property("cardController").value<QObject*>(), "save");
        // One press shows saved at once. Two presses flip back to unsaved until the answers
        // arrive.
        QCOMPARE(shown().saved, presses == 1);
        // Every press sends its own request; none is dropped while another is still out.
        QTRY_COMPARE(m_server->count("POST", savePath), presses);
        QTRY_COMPARE(snackbar(), message);
        // The answer decides: saved after two presses because the server says so, and back to
        // unsaved after the 403.
        QTRY_COMPARE(shown().saved, finalSaved);
    }

    void aLateReplyAfterTheCardLeftChangesNothing()
    {
        m_server->onJson("POST", likePath, 500, {{"error", "Too late."}}, 300);
        auto* view = show(card(false, 2));
        QSignalSpy changed(view, SIGNAL(changed(QVariant)));
        QStringList finished;
        // Watching the app's network manager lets the checks wait until the late reply has
        // actually arrived.
        connect(m_app->root()->api()->network(), &QNetworkAccessManager::finished, this,
                [&finished](QNetworkReply* reply) { finished << reply->url().path(); });
        click("likeButton");
        QCOMPARE(changed.size(), 1);
        // Deletes the card while the like request is still out.
        m_card.reset();
        QTRY_VERIFY(finished.contains(likePath));
        QCOMPARE(changed.size(), 1);
        QVERIFY(snackbar().isEmpty());
    }

    void shareCopiesThePublicLink_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("shareUrl");
        QTest::addColumn<QString>("recordPath");
        QTest::addColumn<QString>("copied");
        // Without a given address or record link, the path is built from the card's src. An empty
        // src becomes src=root.
        QTest::newRow("public link") << "feed" << "" << "" << "/lumbrel/public/7?src=feed";
        QTest::newRow("no source") << "" << "" << "" << "/lumbrel/public/7?src=root";
        QTest::newRow("record's link") << "feed" << "" << "/lumbrel/public/7?src=lumbrel&key=k3y"
                                       << "/lumbrel/public/7?src=lumbrel&key=k3y";
        // A shareUrl given to the widget wins over the record's share_path. Expected paths
        // starting with "/" get the server's origin in front.
        QTest::newRow("given address") << "feed" << "https://x.example/p/7" << "/lumbrel/public/7?src=feed"
                                       << "https://x.example/p/7";
    }
    void shareCopiesThePublicLink()
    {
        QFETCH(QString, src);
        QFETCH(QString, shareUrl);
        QFETCH(QString, recordPath);
        QFETCH(QString, copied);
        // shareUrl is written into the QML as a string literal; it is empty in the first three
        // rows.
        QVERIFY(show(card(false, 0, false, src, recordPath), "shareUrl: \"" + shareUrl.toUtf8() + "\""));
        click("shareButton");
        const QString expected = copied.startsWith("/") ? m_server->origin() + copied : copied;
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), expected);
        QCOMPARE(snackbar(), QString("Link copied — paste it in WhatsApp, email or anywhere."));
    }

    void ownPostHasNoReportAndTextsFollowTheRecord()
    {
        // The owner is demo and there is no caption, location or likes: report, menu, likes,
        // caption, location and comments link all stay hidden.
        auto own = PostCard::fromJson(QJsonObject{{"id", 7}, {"owner", "demo"}, {"name", "Demo"}, {"likes", 0},
                                                  {"tags", QJsonArray{"sun", "sea"}}, {"ai_made", true}});
        QVERIFY(show(own, "openable: true"));
        QVERIFY(!part("reportButton")->isVisible());
        QVERIFY(!part("menuButton")->isVisible());
        QVERIFY(!part("likesText")->isVisible() && !part("caption")->isVisible() && !part("location")->isVisible());
        QVERIFY(!part("commentsLink")->isVisible());
        QVERIFY(part("aiBadge")->isVisible());
        // Tags are each prefixed with # and joined by single spaces.
        QCOMPARE(part("tags")->property("text").toString(), QString("#sun #sea"));
        QVERIFY(part("age")->isVisible());

        QVERIFY(show(card(false, 1), "openable: true"));
        QVERIFY(part("reportButton")->isVisible());
        // The comments link shows the full 1500 rather than a shortened count, and one like reads
        // in the singular.
        QCOMPARE(part("commentsLink")->property("text").toString(), QString("View all comments (1500)"));
        QCOMPARE(part("likesText")->property("text").toString(), QString("1 like"));
    }

    void captionFoldsAtSixLinesAndOpensItsLinks()
    {
        // The launcher is published on the engine, and the URLs the card opens are collected in
        // `opened`.
        RecordingLauncher launcher;
        launcher.publishOn(m_app->view().engine());
        // A link followed by forty repeats of a phrase, far more than six lines at width 400.
        QString caption = QStringLiteral("https://example.com/trip. ");
        for (int i = 0; i < 40; ++i)
            caption += QStringLiteral("A long day by the sea, ");
        auto post = card(false, 0);
        post.caption = caption;
        QVERIFY(show(post));
        auto* paragraph = part("tapTextParagraph");
        // Links become numbered anchors, the first being href "0", placed after the bold author
        // name.
        QVERIFY(paragraph->property("text").toString().startsWith("<b>Ravi  </b><a href=\"0\">"));
        QCOMPARE(paragraph->property("lineCount").toInt(), 6);
        QVERIFY(paragraph->property("truncated").toBool());

        // The author's name comes first; the address fills the rest of the line's start.
        const qreal lineMiddle = paragraph->property("font").value<QFont>().pixelSize() / 2.0 + 2;
        const QPointF onLink(120, lineMiddle);
        QString link;
        // linkAt checks that the point is on anchor "0" before the real click, so a miss shows up
        // as a wrong link rather than a missing open.
        QMetaObject::invokeMethod(paragraph, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, onLink.x()),
                                  Q_ARG(qreal, onLink.y()));
        QCOMPARE(link, QString("0"));
        QTest::mouseClick(&m_app->view(), Qt::LeftButton, {}, paragraph->mapToScene(onLink).toPoint());
        // Anchor 0 opens the address without the trailing full stop, and a tap on a link leaves
        // the caption folded.
        QTRY_COMPARE(launcher.opened, QList<QUrl>{QUrl("https://example.com/trip")});
        QVERIFY(paragraph->property("truncated").toBool());

        // A tap on the words shows the whole caption; another folds it again.
        const QPointF onWords(paragraph->width() / 2, paragraph->height() - lineMiddle);
        QTest::mouseClick(&m_app->view(), Qt::LeftButton, {}, paragraph->mapToScene(onWords).toPoint());
        QTRY_VERIFY(!paragraph->property("truncated").toBool());
        QVERIFY(paragraph->property("lineCount").toInt() > 6);
        // Waiting past the double-click interval keeps the two taps from being read as a double
        // click.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        QTest::mouseClick(&m_app->view(), Qt::LeftButton, {}, paragraph->mapToScene(onWords).toPoint());
        QTRY_COMPARE(paragraph->property("lineCount").toInt(), 6);
        // Neither tap on the words opened anything.
        QCOMPARE(launcher.opened.size(), 1);
    }
};

QTEST_MAIN(PostViewTest)
#include "post_view_test.moc"
