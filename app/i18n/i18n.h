#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QtQml/qqmlregistration.h>

class KeyValueStore;

// The current language; tells its listeners when it changes.
class AppLang : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The language is process-wide")
    Q_PROPERTY(QString code READ code NOTIFY changed)

public:
    QString code() const { return m_code; }
    void set(const QString& code);

    // Codes and native names of the languages a member can pick, in menu order.
    static const QStringList& codes();
    static QString nativeName(const QString& code);
    // The short label beside the language button in a wide window.
    static QString shortLabel(const QString& code);
    static bool isSupported(const QString& code);

Q_SIGNALS:
    void changed();

private:
    QString m_code = QStringLiteral("en");
};

AppLang* appLang();

// Takes the catalogue's file, then the stored language. A language's texts
// are read when first needed; failures leave them in English.
void initI18n(KeyValueStore& store, const QString& catalogPath = QStringLiteral(":/assets/i18n.json"));
QString t(const QString& text);
// The text in a given language, English when the catalogue has none.
QString translate(const QString& text, const QString& lang);
void setLang(KeyValueStore& store, const QString& code);

// Answers qsTr in QML with t, so views need no catalogue of their own.
class CatalogueTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return false; }
};
