/*
 * Tests the translation layer. initI18n reads the chosen language from a KeyValueStore and loads a
 * JSON catalogue of per-language text tables. setLang changes the language and stores it, and t(),
 * rt() and an installed CatalogueTranslator resolve texts through it. appLang() is global, so each
 * test sets the store and language it needs before checking, and several reset to English at the
 * end. The last two tests read the shipped catalogue and QML views from resources and fail on any
 * view text that a language lacks.
 */
#include "i18n/i18n.h"
#include "link/vonu_link_text.h"
#include "store/key_value_store.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

// All tests share one temporary folder, and m_files numbers the files written into it.
class I18nTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    QString write(const QByteArray& content)
    {
        // Each call writes a new numbered file, so tests never share or overwrite a store or
        // catalogue.
        const auto path = m_dir.filePath(QStringLiteral("file-%1.json").arg(++m_files));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

    // The hi table holds a number and lacks Verify, so it also covers non-string values and
    // falling back within one language.
    static constexpr auto catalogue = R"({"hi":{"Sign in":"साइन इन करें","Code":7},"ta":{"Sign in":"உள்நுழை","Verify":"சரிபார்"}})";

private Q_SLOTS:
    void storedLanguage_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("supported") << QByteArray(R"({"app_lang":"ta"})") << "ta";
        QTest::newRow("unsupported") << QByteArray(R"({"app_lang":"fr"})") << "en";
        // A stored value that is not a supported text code, or a store that cannot be read, leaves
        // English.
        QTest::newRow("not text") << QByteArray(R"({"app_lang":3})") << "en";
        QTest::newRow("unreadable store") << QByteArray("not json") << "en";
        QTest::newRow("nothing stored") << QByteArray("{}") << "en";
    }
    void storedLanguage()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        // appLang() survives between rows, so it is reset first; otherwise a language kept from an
        // earlier row could make a fallback row pass.
        appLang()->set("en");
        KeyValueStore store(write(stored));
        initI18n(store, write(catalogue));
        QCOMPARE(appLang()->code(), expected);
    }

    void translations()
    {
        KeyValueStore store(write("{}"));
        initI18n(store, write(catalogue));
        struct Case { const char* lang; QString text; QString expected; };
        const QList<Case> cases{
            {"en", "Sign in", "Sign in"},
            {"hi", "Sign in", "साइन इन करें"},
            {"hi", "Code", "7"},
            {"hi", "Verify", "Verify"},
            {"ta", "Verify", "சரிபார்"},
            {"ta", "", ""},
            {"mr", "Sign in", "Sign in"},
        };
        for (const auto& c : cases) {
            setLang(store, c.lang);
            QCOMPARE(t(c.text), c.expected);
        }
    }

    void brokenCataloguesLeaveEnglish_data()
    {
        QTest::addColumn<QByteArray>("content");
        // One bad language table discards the whole catalogue, including the valid ta table beside
        // it.
        QTest::newRow("a language is a list") << QByteArray(R"({"ta":{"Verify":"சரிபார்"},"hi":["x"]})");
        QTest::newRow("not json") << QByteArray("{oops");
        QTest::newRow("top level list") << QByteArray("[]");
        QTest::newRow("missing file") << QByteArray();
    }
    void brokenCataloguesLeaveEnglish()
    {
        QFETCH(QByteArray, content);
        KeyValueStore store(write("{}"));
        initI18n(store, content.isEmpty() ? m_dir.filePath("absent.json") : write(content));
        setLang(store, "ta");
        // The language still switches; only the texts stay in English.
        QCOMPARE(appLang()->code(), QString("ta"));
        QCOMPARE(t("Verify"), QString("Verify"));
    }

    void setLangStoresTheChoiceAndFallsBackToEnglish()
    {
        KeyValueStore store(write("{}"));
        setLang(store, "kok");
        // kok is kept as chosen, while the unsupported fr is replaced by en, both in appLang and
        // in the store.
        QCOMPARE(store.text("app_lang"), std::optional<QString>("kok"));
        setLang(store, "fr");
        QCOMPARE(appLang()->code(), QString("en"));
        QCOMPARE(store.text("app_lang"), std::optional<QString>("en"));
        // The test expects 17 language codes, with en first.
        QCOMPARE(AppLang::codes().size(), 17);
        QCOMPARE(AppLang::codes().first(), QString("en"));
        QCOMPARE(AppLang::nativeName("doi"), QString("डोगरी"));
    }

    void qmlTextsRerenderOnLanguageChange()
    {
        KeyValueStore store(write("{}"));
        initI18n(store, write(catalogue));
        setLang(store, "en");
        QQmlEngine engine;
        CatalogueTranslator translator;
        // qsTr in QML reaches the catalogue only through an installed translator. The application
        // keeps a pointer to it, so it must be removed before this local object goes out of scope.
        QCoreApplication::installTranslator(&translator);
        // retranslate re-evaluates the qsTr bindings whenever the language changes, and that is
        // what updates the text read below.
        connect(appLang(), &AppLang::changed, &engine, [&engine] { engine.retranslate(); });
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nText { text: qsTr(\"Sign in\") }", QUrl());
        std::unique_ptr<QObject> text(component.create());
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(), QString("Sign in"));
        setLang(store, "hi");
        QCOMPARE(text->property("text").toString(), QString("साइन इन करें"));
        setLang(store, "en");
        QCOMPARE(text->property("text").toString(), QString("Sign in"));
        QCoreApplication::removeTranslator(&translator);
    }

    void suiteTextsComeFromTheSuiteTableFirst()
    {
        KeyValueStore store(write("{}"));
        // The app's own catalogue translates "Cancel" differently, and knows a text the table lacks.
        initI18n(store, write(R"({"ta":{"Cancel":"app-cancel","Sign in":"உள்நுழை"},"sa":{"Cancel":"sa-cancel"}})"));
        struct Case { const char* lang; QString text; QString expected; };
        const QList<Case> cases{
            {"ta", "Cancel", "ரத்துசெய்"},
            {"hi", "Help & support", "मदद और सहायता"},
            {"ta", "Sign in", "உள்நுழை"},
            {"en", "Cancel", "Cancel"},
            {"sa", "Cancel", "sa-cancel"},
            {"mr", "Not a suite text", "Not a suite text"},
        };
        for (const auto& c : cases) {
            setLang(store, c.lang);
            QCOMPARE(rt(c.text), c.expected);
        }
        // The test ends in English so the language does not carry into later tests.
        setLang(store, "en");
    }

    void suiteTextsInViewsFollowTheLanguage()
    {
        KeyValueStore store(write("{}"));
        initI18n(store, write(catalogue));
        setLang(store, "en");
        QQmlEngine engine;
        CatalogueTranslator translator;
        QCoreApplication::installTranslator(&translator);
        connect(appLang(), &AppLang::changed, &engine, [&engine] { engine.retranslate(); });
        QQmlComponent component(&engine);
        // qsTranslate with the "vonu" context goes through the suite table and qsTr through the
        // catalogue, both resolved by the one installed translator.
        component.setData("import QtQuick\nText { text: qsTranslate(\"vonu\", \"Help & support\") + qsTr(\"Sign in\") }", QUrl());
        std::unique_ptr<QObject> text(component.create());
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(), QString("Help & supportSign in"));
        setLang(store, "hi");
        QCOMPARE(text->property("text").toString(), QString("मदद और सहायतासाइन इन करें"));
        setLang(store, "en");
        QCoreApplication::removeTranslator(&translator);
    }

    void everyViewTextIsTranslated()
    {
        QFile file(":/assets/i18n.json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto catalogue = QJsonDocument::fromJson(file.readAll()).object();
        // Matches qsTr called with a string literal, allowing backslash escapes inside it. The
        // captured text is what the catalogue must hold.
        static const QRegularExpression qsTr(QStringLiteral("qsTr\\(\"((?:[^\"\\\\]|\\\\.)*)\"\\)"));
        int texts = 0;
        for (QDirIterator it(":/qt/qml/Lumbrel", {"*.qml"}, QDir::Files); it.hasNext();) {
            QFile view(it.next());
            QVERIFY(view.open(QIODevice::ReadOnly));
            const QString source = QString::fromUtf8(view.readAll());
            for (auto match = qsTr.globalMatch(source); match.hasNext();) {
                const QString text = match.next().captured(1);
                ++texts;
                // Every language except English must hold each text.
                for (const auto& code : AppLang::codes()) {
                    if (code != "en")
                        QVERIFY2(catalogue.value(code).toObject().contains(text),
                                 qPrintable(code + ": " + text + " (" + view.fileName() + ")"));
                }
            }
        }
        // More than 20 matches shows that the resource path and the pattern really found the
        // views, so an empty scan cannot pass.
        QVERIFY(texts > 20);
        static const QRegularExpression suiteText(
            QStringLiteral("qsTranslate\\(\"vonu\", \"((?:[^\"\\\\]|\\\\.)*)\"\\)"));
        for (QDirIterator it(":/qt/qml/Lumbrel", {"*.qml"}, QDir::Files); it.hasNext();) {
            QFile view(it.next());
            QVERIFY(view.open(QIODevice::ReadOnly));
            const QString source = QString::fromUtf8(view.readAll());
            for (auto match = suiteText.globalMatch(source); match.hasNext();) {
                const QString text = match.next().captured(1);
                // Texts under the "vonu" context must be in the suite table rather than in the
                // catalogue.
                QVERIFY2(hasSuiteText(text), qPrintable(text + " (" + view.fileName() + ")"));
            }
        }
    }

    void shippedCatalogueCoversEveryLanguage()
    {
        QFile file(":/assets/i18n.json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto doc = QJsonDocument::fromJson(file.readAll()).object();
        const QStringList required{"Sign in", "Sign in to Lumbrel", "Two-step verification", "Verify", "Username",
                                   "Password", "Code", "Sign-in failed.", "Sign out", "Signed in as %1",
                                   "Could not reach the server. Check your internet connection."};
        for (const auto& code : AppLang::codes()) {
            if (code == "en")
                continue;
            const auto texts = doc.value(code).toObject();
            for (const auto& text : required)
                QVERIFY2(!texts.value(text).toString().isEmpty(), qPrintable(code + ": " + text));
            // A translation of Signed in as %1 must keep the %1 placeholder so the user name can
            // be filled in.
            QVERIFY2(texts.value("Signed in as %1").toString().contains("%1"), qPrintable(code));
        }
    }
};

QTEST_MAIN(I18nTest)
#include "i18n_test.moc"
