/*
 * Tests what the app shows as it starts (a waiting spinner, the sign-in screen or the home) and
 * how the HudBackground paints. Each start test runs an AppHarness against a FakeServer whose
 * replies the test scripts first, and storeSignIn seeds a stored user and secret before show so
 * the start logic finds them. The tests then poll with QTRY_ for items by object name.
 * DestroyedNames swaps the Qt hook that fires as each QObject is destroyed, so a test can count
 * how many times a named page went away. The background tests draw a bare HudBackground in its own
 * QQuickView, compare grabbed pixels, and read paintCount to see which changes make it repaint.
 */
#include "app_harness.h"

#include "theme.h"
#include "widgets/hud.h"

#include <QPointer>
#include <QQmlEngine>
#include <QTest>
#include <private/qhooks_p.h>

namespace {
// Reply body for GET /api/v1/auth/me when a stored sign-in is confirmed, naming the user "demo".
const QJsonObject me{{"user", QJsonObject{{"username", "demo"}}}};

// Counts, by name, the objects destroyed while it lives.
class DestroyedNames {
public:
    // Saves the hook already installed so the destructor can put it back. All instances share the
    // one static list, and building an instance empties it, so counts start at zero.
    DestroyedNames() : m_previous(qtHookData[QHooks::RemoveQObject])
    {
        names().clear();
        // The hook table stores function addresses as integers. From here on, record runs for each
        // QObject being destroyed.
        qtHookData[QHooks::RemoveQObject] = reinterpret_cast<quintptr>(&record);
    }
    // record does not call the saved hook, so that hook is skipped while this object lives and is
    // only put back here.
    ~DestroyedNames() { qtHookData[QHooks::RemoveQObject] = m_previous; }
    int count(const QString& name) const { return names().count(name); }

private:
    // A function-local static is used because record is a plain function with no instance and can
    // reach shared state only this way.
    static QStringList& names()
    {
        static QStringList destroyed;
        return destroyed;
    }
    static void record(QObject* object)
    {
        // Objects with no name are ignored, so only named pages are counted.
        if (!object->objectName().isEmpty())
            names().append(object->objectName());
    }
    const quintptr m_previous;
};
}

class GateTest : public QObject {
    Q_OBJECT

    static void storeSignIn(AppHarness& app, const QString& user)
    {
        // Writes the same user key and secret that expiredStoredSignInShowsSignIn later expects to
        // be cleared. It must run before show so the start logic sees them.
        app.store()->setValue("lumbrel_session_user", user);
        app.secrets()->secret = "tok";
    }
    static void expectNoWarnings(const AppHarness& app)
    {
        // On failure the message lists every collected warning, one per line.
        QVERIFY2(app.warnings().isEmpty(), qPrintable(app.warnings().join('\n')));
    }

private Q_SLOTS:
    void spinnerUntilReadyThenSignIn()
    {
        FakeServer server;
        AppHarness app(server);
        QVERIFY(app.show());
        // Either page may be up at the first check, depending on how far the start has got.
        QVERIFY(app.find("waitingPage") || app.find("loginScreen"));
        QTRY_VERIFY(app.find("loginScreen"));
        QVERIFY(!app.find("waitingPage"));
        expectNoWarnings(app);
    }

    void eachPageIsBuiltOnce()
    {
        DestroyedNames destroyed;
        {
            FakeServer server;
            AppHarness app(server);
            QVERIFY(app.show());
            QTRY_VERIFY(app.find("loginScreen"));
            // Gives any late rebuild 50 ms to happen, so a second build would show up in the
            // counts below.
            QTest::qWait(50);
            // The spinner, when there was one, goes once; the sign-in page stays.
            QVERIFY(destroyed.count("waitingPage") <= 1);
            QCOMPARE(destroyed.count("loginScreen"), 0);
        }
        // Once the harness is gone, exactly one sign-in page has been destroyed, so exactly one
        // was built.
        QCOMPARE(destroyed.count("loginScreen"), 1);
    }

    void storedSignInIsConfirmedBehindTheSpinner()
    {
        FakeServer server;
        server.onJson("GET", "/api/v1/auth/me", 200, me);
        // Holds the answer back until release, so the spinner can be seen while the stored sign-in
        // is being confirmed.
        server.hold("GET", "/api/v1/auth/me");
        AppHarness app(server);
        storeSignIn(app, "demo");
        QVERIFY(app.show());
        QTRY_COMPARE(server.count("GET", "/api/v1/auth/me"), 1);
        QVERIFY(app.find("waitingPage"));
        server.release();
        QTRY_VERIFY(app.find("homePage"));
        QCOMPARE(app.find("ownProfile")->property("username").toString(), QString("demo"));
        expectNoWarnings(app);
    }

    void expiredStoredSignInShowsSignIn()
    {
        FakeServer server;
        // A 401 reply must clear both the stored user and the secret, checked below.
        server.onJson("GET", "/api/v1/auth/me", 401, {{"error", "Not signed in."}});
        AppHarness app(server);
        storeSignIn(app, "demo");
        QVERIFY(app.show());
        QTRY_VERIFY(app.find("loginScreen"));
        QVERIFY(!app.store()->value("lumbrel_session_user"));
        QVERIFY(!app.secrets()->secret);
    }

    void offlineStartKeepsTheStoredMember()
    {
        QString origin;
        {
            // The server is destroyed at the end of this scope, so its origin points at nothing.
            // Requests then fail at transport level, yet the stored member still reaches the home.
            FakeServer gone;
            origin = gone.origin();
        }
        AppHarness app(origin);
        storeSignIn(app, "demo");
        QVERIFY(app.show());
        QTRY_VERIFY(app.find("homePage"));
    }

    void signingOutAndInAgainBuildsAFreshHome()
    {
        FakeServer server;
        server.onJson("GET", "/api/v1/auth/me", 200, me);
        server.onJson("POST", "/api/v1/auth/logout", 200, {});
        server.onJson("POST", "/api/v1/auth/login", 200, {{"token", "t2"}, {"user", QJsonObject{{"username", "demo"}}}});
        server.onJson("GET", "/api/v1/lumbrel/u/demo", 200, {{"profile", QJsonObject{{"owner", "demo"}, {"is_me", true}}}});
        AppHarness app(server);
        storeSignIn(app, "demo");
        QVERIFY(app.show());
        QTRY_VERIFY(app.find("homePage"));
        // This pointer turns null once the first home is destroyed, which the check after signing
        // in again relies on.
        QPointer<QQuickItem> firstHome = app.find("homePage");

        QVERIFY(app.click(app.find("railTab3")));
        QVERIFY(app.click(app.find("signOutButton")));
        QTRY_VERIFY(app.find("confirmButton"));
        QVERIFY(app.click(app.find("confirmButton")));
        QTRY_VERIFY(app.find("loginScreen"));
        QCOMPARE(server.count("POST", "/api/v1/auth/logout"), 1);

        // Signs in through the session object rather than by typing. await waits for the login
        // task to finish.
        await(app.root()->session()->login("demo", "pw"));
        QTRY_VERIFY(app.find("homePage"));
        // Polls until the first home is gone, so the home now shown is a new object and not the
        // old one shown again.
        QTRY_VERIFY(!firstHome);
        expectNoWarnings(app);
    }

    // The background is painted away from the frame; colours changed while a
    // picture is being painted must still reach the screen.
    void backgroundShowsItsNewestColours()
    {
        // Builds a fresh view each call and applies the same recolour either before or after the
        // item joins the scene. If the two grabs are equal, colours changed after placing still
        // reached the screen.
        const auto drawn = [](bool changedAfterPlacing) {
            QQuickView view;
            view.resize(320, 200);
            auto* background = new HudBackground;
            background->setSize(QSizeF(320, 200));
            const auto recolour = [background] {
                background->setDark(false);
                background->setColorA(QColor(0x20, 0xC0, 0x60));
            };
            if (!changedAfterPlacing)
                recolour();
            background->setParentItem(view.contentItem());
            if (changedAfterPlacing)
                recolour();
            view.show();
            // QTRY_VERIFY returns from the function it is in, and drawn must return an image, so
            // the check runs inside an immediately called void lambda.
            [&] { QTRY_VERIFY(background->paintCount() > 0); }();
            return view.grabWindow();
        };
        const QImage recoloured = drawn(true);
        QVERIFY(!recoloured.isNull());
        QCOMPARE(recoloured, drawn(false));
    }

    // Over the stretched gradient, the grid is drawn one pixel wide every 36
    // pixels from the top left corner.
    void backgroundGridLinesAreOnePixelEvery36()
    {
        QQuickView view;
        view.resize(200, 120);
        auto* background = new HudBackground;
        background->setSize(QSizeF(200, 120));
        background->setParentItem(view.contentItem());
        view.show();
        QTRY_VERIFY(background->paintCount() > 0);
        const QImage shot = view.grabWindow();
        QCOMPARE(shot.size(), QSize(200, 120));
        // In the dark palette a line lightens what is under it.
        const auto lighter = [&shot](QPoint line, QPoint beside) {
            return qGray(shot.pixel(line)) > qGray(shot.pixel(beside));
        };
        // Lines fall on multiples of 36: 0, 36, 72 and 180 (5 × 36) all lie within the 200-pixel
        // width. Each line pixel is lighter than the pixel to its right, and than the pixel to its
        // left except at x 0, which has no left neighbour.
        for (const int x : {0, 36, 72, 180}) {
            QVERIFY2(lighter({x, 50}, {x + 1, 50}), qPrintable(QString::number(x)));
            QVERIFY(x == 0 || lighter({x, 50}, {x - 1, 50}));
        }
        // Rows 0, 36 and 108 (3 × 36) lie within the 120-pixel height and are checked the same
        // way.
        for (const int y : {0, 36, 108}) {
            QVERIFY2(lighter({50, y}, {50, y + 1}), qPrintable(QString::number(y)));
            QVERIFY(y == 0 || lighter({50, y}, {50, y - 1}));
        }
        // Column 18 and row 18 sit halfway between lines, so they must not be lighter than their
        // neighbours.
        QVERIFY(!lighter({18, 50}, {19, 50}) && !lighter({50, 18}, {50, 19}));
    }

    void backgroundRepaintsOnlyForSizeAndPalette()
    {
        FakeServer server;
        AppHarness app(server);
        QVERIFY(app.show());
        QTRY_VERIFY(app.find("loginScreen"));
        auto* background = app.find<HudBackground>("pageBackground");
        QVERIFY(background);
        QTRY_VERIFY(background->paintCount() > 0);
        // Lets the first paints settle before taking the baseline count.
        QTest::qWait(100);
        const int painted = background->paintCount();

        // Typing changes only the text field, so the paint count must stay the same.
        app.find("usernameField")->forceActiveFocus();
        QTest::keyClick(&app.view(), 'a');
        QTest::qWait(100);
        QCOMPARE(background->paintCount(), painted);

        // Looks up the Hud singleton registered in module Lumbrel 1.0.
        auto* hud = app.view().engine()->singletonInstance<Hud*>(qmlTypeId("Lumbrel", 1, 0, "Hud"));
        hud->toggle();
        QTRY_VERIFY(background->paintCount() > painted);
        // The first toggle leaves the accent of buildHudTheme(false), and the second brings back
        // that of buildHudTheme(true).
        QTRY_COMPARE(background->colorA(), buildHudTheme(false).accent);
        hud->toggle();
        QTRY_COMPARE(background->colorA(), buildHudTheme(true).accent);

        const int beforeResize = background->paintCount();
        // A window resize changes the background's size and must repaint it.
        app.view().resize(900, 700);
        QTRY_VERIFY(background->paintCount() > beforeResize);
        expectNoWarnings(app);
    }
};

QTEST_MAIN(GateTest)
#include "gate_test.moc"
