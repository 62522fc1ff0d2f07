/*
 * Tests the placements shown around the signed-in home: the top and bottom strips, the blocking
 * pop-up, and closing each. Each test calls show(), which registers the placements reply before
 * building and signing in the harness, so the reply is in place before the app can ask for it. The
 * lookup helpers walk the visual item tree depth-first and return the first match.
 * RecordingLauncher collects the URLs the app asks to open and opens none of them.
 */
#include "app_harness.h"
#include "link/vonu_places.h"
#include "recording_launcher.h"
#include "theme.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QTest>
#include <functional>

namespace {

// Pre-order depth-first search: under itself is tested first, then each child's subtree in order;
// a null start gives nullptr.
QQuickItem* findItem(QQuickItem* under, const std::function<bool(QQuickItem*)>& wanted)
{
    if (!under)
        return nullptr;
    if (wanted(under))
        return under;
    for (auto* child : under->childItems())
        if (auto* found = findItem(child, wanted))
            return found;
    return nullptr;
}

// The shown Text under `under` that reads exactly `text`.
QQuickItem* findText(QQuickItem* under, const QString& text)
{
    return findItem(under, [&](QQuickItem* item) {
        // Only visible Text items count, and the match is exact, so markup in the text must appear
        // verbatim.
        return item->inherits("QQuickText") && item->isVisible() && item->property("text").toString() == text;
    });
}

QQuickItem* findButton(QQuickItem* under, const QString& text)
{
    return findItem(under, [&](QQuickItem* item) {
        // Buttons are matched by text whether or not they are visible or enabled.
        return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
    });
}

QQuickItem* findNamed(QQuickItem* under, const QString& name)
{
    return findItem(under, [&](QQuickItem* item) { return item->objectName() == name; });
}

// Four placements: a top one with its own colours and a link button, a countdown whose end time
// has passed so its "after" text shows, a row of buttons where one has no URL, and a quote.
const QJsonArray demo{
    QJsonObject{{"id", "hello"}, {"pos", "top"}, {"bg1", "#9B6BFF"}, {"bg2", "#FF3DCB"},
                {"title", "<b>Hello</b> there"}, {"text", "Plain & simple"}, {"label", "Call us"},
                {"url", "tel:+911234567890"}},
    QJsonObject{{"id", "walk"}, {"pos", "bottom"}, {"type", "countdown"}, {"title", "Photo walk"},
                {"until", "2020-01-01T10:00"}, {"after", "It has started!"}},
    QJsonObject{{"id", "row"}, {"pos", "bottom"}, {"type", "buttons"},
                {"items", QJsonArray{QJsonObject{{"label", "Open"}, {"url", "https://lumbrel.in/a"}},
                                     QJsonObject{{"label", "Soon"}, {"kind", "ghost"}}}}},
    QJsonObject{{"id", "q"}, {"pos", "bottom"}, {"type", "quote"}, {"text", "Light is everything"}, {"by", "Asha"}},
};

} // namespace

// The placements around the signed-in home: strips, the pop-up, closing.
class PlacementsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;
    RecordingLauncher m_launcher;

    // Builds a new harness for each call; the launcher's record is cleared and it is published on
    // the new engine.
    void show(const QJsonArray& items)
    {
        m_server->onJson("GET", "/api/v1/apps/placements", 200, {{"ok", true}, {"items", items}});
        m_app = std::make_unique<AppHarness>(*m_server);
        m_launcher.opened.clear();
        m_launcher.publishOn(m_app->view().engine());
        QVERIFY(m_app->showSignedIn(*m_server));
    }

private Q_SLOTS:
    // Only the server is made here; the harness comes from show(), so m_app may still be null in
    // cleanup.
    void init() { m_server = std::make_unique<FakeServer>(); }
    void cleanup()
    {
        auto warnings = m_app ? m_app->warnings() : QStringList();
        // The picture that never comes, as the tests ask.
        warnings.removeIf([](const QString& w) { return w.contains("/media/missing.png - server replied: Not Found"); });
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void stripsShowEachKindAndClose()
    {
        show(demo);
        QTRY_VERIFY(m_app->find("place_hello"));
        auto* top = m_app->find("placesTop");
        auto* bottom = m_app->find("placesBottom");
        QVERIFY(top->isVisible() && bottom->isVisible());
        // At most 30 % of the window, the bottom strip scrolling inside.
        QVERIFY(bottom->height() <= m_app->view().height() * 0.3 + 0.5);
        // The top strip starts at the window's top edge and the bottom strip ends at its bottom
        // edge.
        QCOMPARE(top->mapToScene({0, 0}).y(), 0.0);
        QCOMPARE(bottom->mapToScene({0, bottom->height()}).y(), qreal(m_app->view().height()));
        // The home lies between the strips.
        auto* home = m_app->find("homePage");
        QVERIFY(home->mapToScene({0, 0}).y() >= top->height() - 0.5);

        auto* hello = m_app->find("place_hello");
        auto* title = findText(hello, "<b>Hello</b> there");
        QVERIFY(title);
        QVERIFY(showsLiterally(title));
        // A placement with its own background colours shows its title in white.
        QCOMPARE(title->property("color").value<QColor>(), QColor(Qt::white));
        QVERIFY(findText(m_app->find("place_walk"), "It has started!"));
        // The quote is shown wrapped in curly quotation marks, with its author after a dash.
        QVERIFY(findText(m_app->find("place_q"), "“Light is everything”"));
        QVERIFY(findText(m_app->find("place_q"), "— Asha"));

        QVERIFY(m_app->click(findButton(hello, "Call us")));
        // The button's URL goes to the launcher exactly once.
        QCOMPARE(m_launcher.opened, QList<QUrl>{QUrl("tel:+911234567890")});
        auto* soon = findButton(m_app->find("place_row"), "Soon");
        // An item with no URL is a disabled button, while its neighbour with a URL stays enabled.
        QVERIFY(soon && !soon->isEnabled());
        QVERIFY(findButton(m_app->find("place_row"), "Open")->isEnabled());

        // A placement without colours of its own takes the theme's text colour.
        QVERIFY(m_app->setDark(false));
        // Compared against the light theme's text colour; dark mode is switched back afterwards.
        QCOMPARE(findText(m_app->find("place_walk"), "Photo walk")->property("color").value<QColor>(),
                 buildHudTheme(false).text);
        QVERIFY(m_app->setDark(true));

        QVERIFY(m_app->click(findNamed(hello, "closePlace")));
        QTRY_VERIFY(!m_app->find("place_hello"));
        // The top strip hides once its only placement is closed.
        QVERIFY(!top->isVisible());
        // Closing stores VonuPlaces::today() under a key built from the placement id; other
        // placements stay.
        QCOMPARE(m_app->store()->text("vonu.places.closed.hello"), std::optional<QString>(VonuPlaces::today()));
        QVERIFY(m_app->find("place_walk"));
    }

    void popupBlocksTheAppUntilClosed()
    {
        show({QJsonObject{{"id", "first"}, {"pos", "popup"}, {"title", "First news"}},
              QJsonObject{{"id", "second"}, {"pos", "popup"}, {"type", "image"}, {"src", m_server->origin() + "/media/missing.png"},
                          {"caption", "A picture that never comes"}}});
        QTRY_VERIFY(m_app->find("placesPopup"));
        QVERIFY(findText(m_app->find("placesPopup"), "First news"));
        // A click on the home below reaches nothing.
        const int depth = m_app->root()->navigator()->depth();
        QVERIFY(m_app->click(m_app->find("messagesButton")));
        // The navigator depth is unchanged, so the click never reached the home below.
        QCOMPARE(m_app->root()->navigator()->depth(), depth);

        QVERIFY(m_app->click(findNamed(m_app->find("place_first"), "closePlace")));
        // Pop-ups come one at a time: the second appears only after the first is closed.
        QTRY_VERIFY(m_app->find("place_second"));
        auto* second = m_app->find("place_second");
        QVERIFY(findText(second, "A picture that never comes"));
        auto* picture = findNamed(second, "placePicture");
        // Once loading fails the picture item hides, while its caption stays.
        QTRY_VERIFY(picture && !picture->isVisible());

        QVERIFY(m_app->click(findNamed(second, "closePlace")));
        QTRY_VERIFY(!m_app->find("placesPopup"));
        QVERIFY(m_app->click(m_app->find("messagesButton")));
        // With the pop-up gone, the same click opens a page, one level deeper.
        QTRY_COMPARE(m_app->root()->navigator()->depth(), depth + 1);
    }
};

QTEST_MAIN(PlacementsTest)
#include "placements_test.moc"
