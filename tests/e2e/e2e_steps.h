#pragma once

#include "app_harness.h"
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

// Waits for the home page after signing in.
inline void waitForHome(AppHarness& app, const ServerProcess& server)
{
    QTRY_VERIFY2_WITH_TIMEOUT(app.find("homePage"), qPrintable(whereThingsStand(app, server)), 30000);
}
