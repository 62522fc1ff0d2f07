/*
 * Runs the signed-in app against a fake server and checks what a screen reader and the keyboard
 * get. Every item reachable with Tab must have a spoken name, taken from its Accessible.name or
 * else from its text or placeholder. Tab must visit each such item and Return must activate the
 * focused one. The names must also follow the language setting. Each test registers the server
 * responses it needs, opens or reloads a screen, waits until the expected items appear, then scans
 * the visual tree of the app's view.
 */
#include "api/models.h"
#include "app_harness.h"
#include "i18n/i18n.h"
#include "nav.h"
#include "screens/home_shell.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QJsonArray>
#include <QTest>

namespace {

QJsonObject post(int id)
{
    // One photo post with a single media path, which init serves as a PNG, so the card's picture
    // can load.
    return {{"id", id}, {"src", "feed"}, {"owner", "ravi"}, {"name", "Ravi"}, {"kind", "photo"}, {"likes", 3},
            {"comments", 1}, {"caption", "Backwaters at dawn"}, {"media", QJsonArray{"/media/1.png"}}};
}

// What a screen reader hears for an item: the name it was given, or what
// the toolkit publishes by itself for a control (its text; a field's
// placeholder).
QString spokenName(QQuickItem* item)
{
    // Accessible.name is an attached property, so it is read through QQmlProperty with the item's
    // QML context instead of through item->property.
    const QString given = QQmlProperty(item, QStringLiteral("Accessible.name"), qmlContext(item)).read().toString();
    if (!given.trimmed().isEmpty())
        return given.trimmed();
    // Only string-typed properties count, so an item whose text property holds something other
    // than a string is treated as having no implicit name.
    for (const char* implicit : {"text", "placeholderText"}) {
        const QVariant value = item->property(implicit);
        if (value.typeId() == QMetaType::QString && !value.toString().trimmed().isEmpty())
            return value.toString().trimmed();
    }
    return {};
}

QString describe(QQuickItem* item)
{
    QStringList path;
    // At most five levels, the item and four ancestors, each named by objectName or else by class,
    // root first, enough to locate an unnamed control in a failure message.
    for (QQuickItem* at = item; at && path.size() < 5; at = at->parentItem())
        path.prepend(at->objectName().isEmpty() ? QString::fromLatin1(at->metaObject()->className())
                                                : at->objectName());
    return path.join(QLatin1String(" > "));
}

// Every item the keyboard can reach with Tab that is on screen now.
void collectFocusable(QQuickItem* item, QList<QQuickItem*>& found)
{
    // An item that is hidden, disabled or fully transparent is skipped together with its whole
    // subtree, since Tab cannot land on any of them.
    if (!item->isVisible() || !item->isEnabled() || item->opacity() == 0)
        return;
    if (item->activeFocusOnTab())
        found.append(item);
    for (QQuickItem* child : item->childItems())
        collectFocusable(child, found);
}

} // namespace

// Screen readers: every control the keyboard reaches has a name, in the
// member's language, that says what it does.
class AccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    // Built on m_server and reset before it in cleanup, so the app never outlives the server it
    // talks to.
    std::unique_ptr<AppHarness> m_app;

    QStringList unnamed()
    {
        QList<QQuickItem*> focusable;
        collectFocusable(m_app->view().contentItem(), focusable);
        QStringList out;
        for (QQuickItem* item : focusable)
            if (spokenName(item).isEmpty())
                out << describe(item);
        // Fewer than three focusable items means the screen did not load or the scan missed it, so
        // this is reported as a failure instead of passing on an empty list.
        if (focusable.size() < 3)
            out << QStringLiteral("only %1 focusable items found").arg(focusable.size());
        return out;
    }

private Q_SLOTS:

    void init()
    {
        m_server = std::make_unique<FakeServer>();
        // Init serves the media path as a PNG so the post card's picture can load.
        m_server->on("GET", "/media/1.png", {200, greenPng(), "image/png", 0, {}});
        m_app = std::make_unique<AppHarness>(*m_server);
    }
    void cleanup()
    {
        m_app.reset();
        m_server.reset();
    }

    void signInScreen()
    {
        QVERIFY(m_app->show());
        QTRY_VERIFY(m_app->find("loginScreen"));
        const QStringList missing = unnamed();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }

    void homeShellWithAPostCard()
    {
        QVERIFY(m_app->showSignedIn(*m_server));
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200,
                         {{"items", QJsonArray{post(7)}}, {"has_more", false}, {"following_count", 3}});
        // The response is registered after sign-in, so the feed is reloaded to pick up the post.
        QMetaObject::invokeMethod(m_app->find("feedScreen"), "reload");
        QTRY_VERIFY(m_app->find("likeButton"));
        const QStringList missing = unnamed();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
        // Each name is read directly, in the default language.
        QCOMPARE(spokenName(m_app->find("likeButton")), QString("Like"));
        // The card is a row of the feed, its picture a picture.
        QCOMPARE(spokenName(m_app->find("postView")), QString("Post by Ravi"));
        QTRY_VERIFY(m_app->find("picture"));
        QCOMPARE(spokenName(m_app->find("picture")), QString("Photo"));
    }

    void postPage()
    {
        QVERIFY(m_app->showSignedIn(*m_server));
        m_server->onJson("GET", "/api/v1/lumbrel/p/7", 200,
                         {{"post", post(7)},
                          {"comments", QJsonArray{QJsonObject{{"id", 1}, {"owner", "zoya"}, {"text", "Lovely"}}}},
                          {"is_owner", false}});
        m_app->root()->nav().openPost(nullptr, PostCard::fromJson(post(7)));
        // The navigator's busy flag is polled so the scan does not catch the page mid-transition.
        QTRY_VERIFY(m_app->find("postScreen") && !m_app->find("navigator")->property("busy").toBool());
        // Waiting for both the editor and the first comment row ensures the fetched page, with its
        // comment, is on screen before scanning.
        QTRY_VERIFY(m_app->find("commentEditor") && m_app->find("comment_0"));
        const QStringList missing = unnamed();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }

    // Tab reaches every control on screen, the tabs and story rings among
    // them, and Enter presses the focused one.
    void tabReachesEveryControlAndEnterPressesIt()
    {
        QVERIFY(m_app->showSignedIn(*m_server));
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200,
                         {{"items", QJsonArray{post(7)}}, {"has_more", false}, {"following_count", 3},
                          {"stories", QJsonArray{QJsonObject{{"owner", "zoya"}, {"name", "Zoya"}, {"unseen", true}}}}});
        QMetaObject::invokeMethod(m_app->find("feedScreen"), "reload");
        QTRY_VERIFY(m_app->find("likeButton"));
        QList<QQuickItem*> focusable;
        collectFocusable(m_app->view().contentItem(), focusable);
        QSet<QQuickItem*> visited;
        // One Tab more than there are focusable items, so focus goes all the way round and every
        // item has had its turn.
        for (int i = 0; i < focusable.size() + 1; ++i) {
            QTest::keyClick(&m_app->view(), Qt::Key_Tab);
            visited.insert(m_app->view().activeFocusItem());
        }
        QStringList missed;
        for (QQuickItem* item : focusable)
            if (!visited.contains(item))
                missed << describe(item);
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join('\n')));
        QStringList names;
        for (QQuickItem* item : focusable)
            names << spokenName(item);
        for (const char* expected : {"Home", "Discover", "Reels", "You", "Zoya"})
            QVERIFY2(names.contains(t(expected)), qPrintable(names.join(", ")));

        // Enter on the "Discover" tab opens it.
        while (spokenName(m_app->view().activeFocusItem()) != t("Discover"))
            QTest::keyClick(&m_app->view(), Qt::Key_Tab);
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
        auto* shell = m_app->find("homePage")->findChild<HomeShellController*>();
        QVERIFY(shell);
        // Discover is the second tab, index 1.
        QTRY_COMPARE(shell->selectedTab(), 1);
    }

    void namesFollowTheLanguage()
    {
        QVERIFY(m_app->showSignedIn(*m_server));
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200,
                         {{"items", QJsonArray{post(7)}}, {"has_more", false}, {"following_count", 3}});
        QMetaObject::invokeMethod(m_app->find("feedScreen"), "reload");
        QTRY_VERIFY(m_app->find("likeButton"));
        setLang(*m_app->store(), "hi");
        // Polled, because the new language reaches the QML names only after the bindings update.
        QTRY_COMPARE(spokenName(m_app->find("likeButton")), t("Like"));
        // Proves the Hindi string differs, so the previous check could not pass just by leaving
        // the English name in place.
        QVERIFY(t("Like") != "Like");
        setLang(*m_app->store(), "en");
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
