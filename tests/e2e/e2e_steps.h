#pragma once

#include "app_harness.h"
#include "link/vonu_places.h"
#include "server_process.h"

#include <QTest>

// What a member does with keyboard and mouse, shared by the end-to-end tests.

inline void click(AppHarness& app, const QString& name)
{
    QVERIFY2(app.click(app.find(name)), qPrintable(name));
}

inline void type(AppHarness& app, const QString& text)
{
    for (QChar ch : text)
        QTest::keyClick(&app.view(), ch.toLatin1());
}

// Shows the app and types a user name and password into the sign-in screen.
inline void signIn(AppHarness& app, const QString& user, const QString& password)
{
    QVERIFY(app.show());
    QTRY_VERIFY(app.find("loginScreen"));
    QTRY_VERIFY(app.find("usernameField")->hasActiveFocus());
    type(app, user);
    QTest::keyClick(&app.view(), Qt::Key_Return);
    type(app, password);
    QTest::keyClick(&app.view(), Qt::Key_Return);
}

// What the window shows and what the server last did, for a failure message.
inline QString whereThingsStand(AppHarness& app, const ServerProcess& server)
{
    QString screen = QStringLiteral("other page");
    if (auto* error = app.find("errorText"))
        screen = QStringLiteral("sign-in screen, error: \"") + error->property("text").toString()
            + QStringLiteral("\", busy: ") + QString::number(!app.find("submitButton")->isEnabled());
    else if (app.find("waitingPage"))
        screen = QStringLiteral("waiting page");
    return screen + QStringLiteral("\nserver:\n") + server.logTail();
}

// The item named `name` under `under`, in the visual tree.
inline QQuickItem* findUnder(QQuickItem* under, const QString& name)
{
    if (!under || under->objectName() == name)
        return under;
    for (auto* child : under->childItems())
        if (auto* found = findUnder(child, name))
            return found;
    return nullptr;
}

// The demo server's placements have arrived; closes their pop-ups, which
// take every click while they show.
inline void closePlacementPopups(AppHarness& app)
{
    QTRY_VERIFY_WITH_TIMEOUT(!app.root()->places()->items().isEmpty(), 30000);
    while (auto* popup = app.find("placesPopup")) {
        const QVariant shown = app.root()->places()->popup().value("id");
        QVERIFY(app.click(findUnder(popup, "closePlace")));
        QTRY_VERIFY(app.root()->places()->popup().value("id") != shown);
    }
}

// Closes every placement for the day, as a member who wants the whole window.
inline void closePlacements(AppHarness& app)
{
    closePlacementPopups(app);
    VonuPlaces* places = app.root()->places();
    for (const QVariant& place : places->top() + places->bottom()) {
        const QString id = place.toMap().value("id").toString();
        QVERIFY(app.click(findUnder(app.find("place_" + id), "closePlace")));
        QTRY_VERIFY(places->closed().contains(id));
    }
}

// Waits for the home page after signing in, with the whole window for it.
inline void waitForHome(AppHarness& app, const ServerProcess& server)
{
    QTRY_VERIFY2_WITH_TIMEOUT(app.find("homePage"), qPrintable(whereThingsStand(app, server)), 30000);
    closePlacements(app);
}
