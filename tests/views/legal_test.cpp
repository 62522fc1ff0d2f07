/*
 * Tests the legal flows. ensureRules reads /legal/api/status and pushes a rules screen for
 * unaccepted sets, whose ticks enable its accept button. Nav::showApiError turns failures into a
 * sign-out, a snackbar message or the rules screen. showReportSheet loads reasons and posts
 * reports, and RulesScreenController resolves links. Each test gets a fresh server and signed-in
 * app, plus m_place, the context object handed to each routine. start runs the routines against a
 * given navigator, so the last test can destroy that navigator while the status request is held.
 */
#include "app_harness.h"
#include "legal/vonu_legal.h"
#include "nav.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

// The points list holds a number (42) alongside text. reason is included only when it is not
// empty.
QJsonObject ruleSet(bool accepted, const QString& reason = {})
{
    QJsonObject set{{"accepted", accepted}, {"points", QJsonArray{"Be kind.", 42}}, {"accept_text", "I accept these rules"}};
    if (!reason.isEmpty())
        set.insert("reason", reason);
    set.insert("privacy_text", "I accept the privacy terms");
    return set;
}

// Wraps an ApiException in an exception_ptr, the form showApiError takes.
std::exception_ptr apiFailure(int status, const QString& message, const QString& code = {})
{
    return std::make_exception_ptr(ApiException(status, message, code));
}

} // namespace

class LegalTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;
    // Passed to each routine as its context. A null pointer stands for a screen that has closed,
    // as failuresAreShownUnlessTheScreenClosed shows.
    std::unique_ptr<QObject> m_place;

    QQuickItem* item(const QString& name) const { return m_app->find(name); }
    // Visible, and settled inside the window (no page or sheet still sliding in).
    bool shown(const QString& name) const
    {
        auto* target = item(name);
        // An item shown while the navigator is still animating counts as not shown.
        if (!target || !target->isVisible() || item("navigator")->property("busy").toBool())
            return false;
        const QRectF window(QPointF(0, 0), m_app->view().size());
        // The item must lie fully inside the window.
        return window.contains(target->mapRectToScene(target->boundingRect()));
    }
    void click(const QString& name)
    {
        QVERIFY2(m_app->click(item(name)), qPrintable(name));
    }
    QString snackbar() const { return m_app->root()->navigator()->message(); }
    Nav nav() const { return m_app->root()->nav(); }
    Api* api() const { return m_app->root()->api(); }
    Navigator* navigator() const { return m_app->root()->navigator(); }

    // A routine that waits for the status before it uses the navigator.
    QCoro::Task<> start(QString routine, Navigator* through)
    {
        // Built on the given navigator instead of the app's, so every routine below reaches only
        // that one.
        const Nav nav(m_app->root()->session(), through);
        if (routine == "rules")
            co_await ensureRules(m_place.get(), api(), through);
        else if (routine == "report")
            co_await showReportSheet(m_place.get(), api(), through, "post", "ravi", 7);
        else
            co_await nav.showApiError(m_place.get(), apiFailure(403, "Accept the rules.", "accept_rules"));
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->showSignedIn(*m_server));
        m_place = std::make_unique<QObject>();
    }
    void cleanup()
    {
        const auto warnings = m_app->warnings();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void nothingToAcceptOpensNothing()
    {
        m_server->onJson("GET", "/legal/api/status", 200,
                         {{"platform", QJsonObject{{"accepted", true}}}, {"social", QJsonObject{{"accepted", true}}}});
        // With both sets accepted, the call returns true and pushes nothing. The status request
        // carries lang=en.
        QVERIFY(await(ensureRules(m_place.get(), api(), navigator())));
        QCOMPARE(navigator()->depth(), 1);
        QCOMPARE(m_server->last("GET", "/legal/api/status").rawQuery, QString("lang=en"));
    }

    void unavailableStatusLetsTheMemberContinue()
    {
        // A 503 status still returns true and pushes nothing.
        m_server->onJson("GET", "/legal/api/status", 503, {});
        QVERIFY(await(ensureRules(m_place.get(), api(), navigator())));
        QCOMPARE(navigator()->depth(), 1);
    }

    void expiredSessionSignsOutOnceAndShowsNothing()
    {
        // Two 401 failures sign out only once and show no message.
        QSignalSpy notified(m_app->root()->session(), &Session::changed);
        await(nav().showApiError(m_place.get(), apiFailure(401, "Not signed in.")));
        await(nav().showApiError(m_place.get(), apiFailure(401, "Not signed in.")));
        QTRY_VERIFY(m_app->find("loginScreen"));
        QCOMPARE(notified.size(), 1);
        QVERIFY(snackbar().isEmpty());
    }

    void failuresAreShownUnlessTheScreenClosed()
    {
        await(nav().showApiError(m_place.get(), apiFailure(500, "Server on fire.")));
        QCOMPARE(snackbar(), QString("Server on fire."));
        QTRY_VERIFY(shown("snackbar"));
        await(nav().showApiError(m_place.get(), std::make_exception_ptr(TransportError("refused"))));
        QCOMPARE(snackbar(), QString("Could not reach the server. Check your internet connection."));
        // A default QPointer is null, like a closed screen, so the message stays the previous one.
        QPointer<QObject> closed;
        await(nav().showApiError(closed, apiFailure(500, "Too late.")));
        QCOMPARE(snackbar(), QString("Could not reach the server. Check your internet connection."));
    }

    void rulesRefusalAsksForTheSocialRulesAndThanks()
    {
        // Only the social set needs accepting, so only its tick shows.
        m_server->onJson("GET", "/legal/api/status", 200, {{"platform", QJsonObject{{"accepted", true}}}, {"social", ruleSet(false)}});
        m_server->onJson("POST", "/legal/api/accept", 200, {});
        auto reporting = nav().showApiError(m_place.get(), apiFailure(403, "Accept the rules.", "accept_rules"));
        QTRY_VERIFY(shown("rulesScreen"));
        QCOMPARE(item("rulesScreen")->property("title").toString(), QString("Before you post"));
        QVERIFY(!shown("platformTick") && !shown("privacyTick"));
        QVERIFY(!item("acceptButton")->isEnabled());
        click("socialTick");
        QTRY_VERIFY(item("acceptButton")->isEnabled());
        click("acceptButton");
        await(std::move(reporting));
        QCOMPARE(m_server->count("POST", "/legal/api/accept"), 1);
        // Accepting posts kind social and lang en, then thanks the member and pops the rules page.
        QCOMPARE(m_server->last("POST", "/legal/api/accept").json(), QJsonObject({{"kind", "social"}, {"lang", "en"}}));
        QCOMPARE(snackbar(), QString("Thank you. Please try again."));
        QTRY_COMPARE(navigator()->depth(), 1);
    }

    void leavingTheRulesShowsNothing()
    {
        // With notNow, nothing is posted and no message is shown.
        m_server->onJson("GET", "/legal/api/status", 200, {{"platform", ruleSet(false)}});
        auto reporting = nav().showApiError(m_place.get(), apiFailure(403, "Accept the rules.", "accept_rules"));
        QTRY_VERIFY(shown("rulesScreen"));
        click("notNowButton");
        await(std::move(reporting));
        QVERIFY(snackbar().isEmpty());
        QCOMPARE(m_server->count("POST", "/legal/api/accept"), 0);
    }

    void readyRuleAndAcceptanceOrderWithRetry()
    {
        // Both sets need accepting. The first accept fails with 500, so the on-screen error and a
        // retry can be checked.
        m_server->onJson("GET", "/legal/api/status", 200, {{"platform", ruleSet(false, "changed")}, {"social", ruleSet(false)}});
        m_server->onJson("POST", "/legal/api/accept", 500, {{"error", "Could not save."}});
        auto asking = ensureRules(m_place.get(), api(), navigator());
        QTRY_VERIFY(shown("rulesScreen"));
        QCOMPARE(item("rulesScreen")->property("title").toString(), QString("Please read and accept our rules"));
        auto* accept = item("acceptButton");
        // The platform and privacy ticks leave accept disabled; only the third, social, enables
        // it.
        const QList<QPair<QString, bool>> steps{{"platformTick", false}, {"privacyTick", false}, {"socialTick", true}};
        for (const auto& [tick, readyAfter] : steps) {
            click(tick);
            QTRY_COMPARE(accept->isEnabled(), readyAfter);
        }
        click("acceptButton");
        QTRY_COMPARE(item("rulesError")->property("text").toString(), QString("Could not save."));
        QCOMPARE(m_server->count("POST", "/legal/api/accept"), 1);
        // Platform is posted first. After the failure the button stays enabled for a retry.
        QCOMPARE(m_server->last("POST", "/legal/api/accept").json().value("kind").toString(), QString("platform"));
        QVERIFY(accept->isEnabled());

        m_server->onJson("POST", "/legal/api/accept", 200, {});
        click("acceptButton");
        QVERIFY(await(std::move(asking)));
        const auto requests = m_server->requests();
        QStringList kinds;
        for (const auto& r : requests)
            if (r.path == "/legal/api/accept")
                kinds << r.json().value("kind").toString();
        // Order of posts: platform (failed), platform (retried), social.
        QCOMPARE(kinds, QStringList({"platform", "platform", "social"}));
    }

    void linksOpenOnlyWebAddresses()
    {
        RulesScreenController rules;
        rules.setProperty("api", QVariant::fromValue(api()));
        // Links given as an absolute https address, a server path, and a javascript: string.
        rules.setStatus({{"links", QJsonObject{{"terms", "https://legal.example/terms"}, {"privacy", "/legal/privacy"},
                                               {"grievance", "javascript:alert(1)"}}}});
        QCOMPARE(rules.linkUrl("terms"), QUrl("https://legal.example/terms"));
        QCOMPARE(rules.linkUrl("privacy"), QUrl(m_server->origin() + "/legal/privacy"));
        // A link not in the status falls back to the server origin plus /legal/<name>.
        QCOMPARE(rules.linkUrl("guidelines"), QUrl(m_server->origin() + "/legal/guidelines"));
        // Anything that is not a web address is taken as a path on the server.
        QCOMPARE(rules.linkUrl("grievance").scheme(), QString("http"));
        QVERIFY(rules.linkUrl("grievance").toString().startsWith(m_server->origin() + "/"));
    }

    void reportWithoutReasonsIsRefused()
    {
        // An empty reasons list gives an error message and no sheet.
        m_server->onJson("GET", "/legal/api/status", 200, {{"report_reasons", QJsonArray{}}});
        await(showReportSheet(m_place.get(), api(), navigator(), "post", "ravi", 7, "feed"));
        QCOMPARE(snackbar(), QString("Something went wrong — try again."));
        QVERIFY(!m_app->find("sendReportButton"));
    }

    void reportIsSentAfterARefusal()
    {
        m_server->onJson("GET", "/legal/api/status", 200,
                         {{"report_reasons", QJsonArray{QJsonObject{{"key", "spam"}, {"label", "Spam"}},
                                                        QJsonObject{{"key", "hate"}, {"label", "<b>Hate</b>"}}}}});
        // The first report is answered 429, so its error and a second send can be checked.
        m_server->onJson("POST", "/legal/api/report", 429, {{"error", "Slow down."}});
        auto reporting = showReportSheet(m_place.get(), api(), navigator(), "comment", "ravi", 12, "p9");
        QTRY_VERIFY(shown("sendReportButton"));
        // Send stays disabled until a reason is picked.
        QVERIFY(!item("sendReportButton")->isEnabled());
        // The server's words, markup and all, as it sent them.
        QVERIFY(showsLiterally(item("reason_hate")->property("contentItem").value<QQuickItem*>()));
        click("reason_hate");
        QTRY_VERIFY(item("sendReportButton")->isEnabled());
        // A note of only spaces is sent as an empty string.
        item("noteField")->setProperty("text", "   ");
        click("sendReportButton");
        QTRY_COMPARE(item("reportError")->property("text").toString(), QString("Slow down."));
        QCOMPARE(m_server->last("POST", "/legal/api/report").json(), QJsonObject({{"kind", "comment"}, {"target_id", 12}, {"src", "p9"},
                                                       {"owner", "ravi"}, {"reason", "hate"}, {"note", ""}}));
        m_server->onJson("POST", "/legal/api/report", 200, {});
        click("sendReportButton");
        await(std::move(reporting));
        QCOMPARE(snackbar(), QString("Thank you. Your report was sent and will be reviewed."));
        // Two reports reached the server: the refused one and the one that went through.
        QCOMPARE(m_server->count("POST", "/legal/api/report"), 2);
    }

    // The navigator goes while the status request is on its way: nothing may
    // touch it afterwards (its memory is garbage, so a touch crashes).
    void aNavigatorGoneDuringTheStatusRequestIsLeftAlone_data()
    {
        // The failure row serves both sets as accepted, so no rules screen is due after the status
        // arrives.
        QTest::addColumn<QString>("routine");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("rules") << "rules" << false;
        QTest::newRow("report") << "report" << false;
        QTest::newRow("thanks after a rules refusal") << "failure" << true;
    }
    void aNavigatorGoneDuringTheStatusRequestIsLeftAlone()
    {
        QFETCH(QString, routine);
        QFETCH(bool, accepted);
        m_server->onJson("GET", "/legal/api/status", 200,
                         {{"platform", ruleSet(accepted)}, {"social", ruleSet(accepted)},
                          {"report_reasons", QJsonArray{QJsonObject{{"key", "spam"}, {"label", "Spam"}}}}});
        m_server->hold("GET", "/legal/api/status");
        // Attached to the app's navigator item and ended once its status request has been sent.
        Perishable<Navigator> gone;
        gone.get()->attach(item("navigator"));
        const int asked = m_server->count("GET", "/legal/api/status");
        auto running = start(routine, gone.get());
        // Waits for the held request to arrive, so the routine is suspended awaiting it.
        QTRY_COMPARE(m_server->count("GET", "/legal/api/status"), asked + 1);
        gone.end();
        // The reply arrives only after the navigator has ended.
        m_server->release();
        await(std::move(running));
        // The app's own navigator is untouched: still depth 1, with no rules or report screen.
        QCOMPARE(navigator()->depth(), 1);
        QVERIFY(!m_app->find("rulesScreen") && !m_app->find("sendReportButton"));
    }
};

QTEST_MAIN(LegalTest)
#include "legal_test.moc"
