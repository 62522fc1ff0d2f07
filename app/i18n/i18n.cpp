/*
 * Keeps the process-wide current language and turns English source texts into it from a JSON
 * catalogue whose top level holds one object per language. initI18n must run first: it sets the
 * catalogue path, clears the cache and restores the stored language, while setLang changes the
 * language and stores the choice. t and translate look texts up through textsOf, which reads one
 * language from the file under a mutex on first use and caches the result, even an empty one.
 * CatalogueTranslator routes qsTr calls here, sending one context to rt instead.
 */
#include "i18n.h"

#include "link/vonu_link_text.h"
#include "store/key_value_store.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace {

// The catalogue file holds every language. A language's texts are read from
// it when first asked for: a start in English reads none of it.
struct Catalogue {
    QMutex mutex;
    QString path;
    // Keyed by language code. An empty map is cached too, so a missing or malformed file is not
    // read again for that language until initI18n clears this.
    QHash<QString, QHash<QString, QString>> languagesRead;
};

Catalogue& catalogue()
{
    static Catalogue instance;
    return instance;
}

// Non-string entries keep their JSON spelling: a number 3 becomes "3", true becomes "true", null
// becomes "null" and an array becomes its compact JSON text.
QString textOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: return value.toVariant().toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default: return {};
    }
}

// One language's texts; none when the file is missing or is not a catalogue
// of languages.
QHash<QString, QString> readLanguage(const QString& path, const QString& lang)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return {};
    const auto top = doc.object();
    // A single non-object top-level member rejects the whole file, not only that language.
    for (const auto& language : top)
        if (!language.isObject())
            return {};
    QHash<QString, QString> texts;
    // A language absent from the file yields an empty object, so every one of its texts falls back
    // to English.
    const auto entries = top.value(lang).toObject();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
        texts.insert(entry.key(), textOf(entry.value()));
    return texts;
}

QHash<QString, QString> textsOf(const QString& lang)
{
    auto& file = catalogue();
    const QMutexLocker lock(&file.mutex);
    // The lookup and the read both stay under the lock, so two threads asking for a new language
    // read the file once.
    auto texts = file.languagesRead.constFind(lang);
    if (texts == file.languagesRead.constEnd())
        texts = file.languagesRead.insert(lang, readLanguage(file.path, lang));
    return *texts;
}

// This order is the menu order and the only source for codes(), so a code not listed here can
// never be set.
const QList<QPair<QString, QString>>& languages()
{
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("hi"), QStringLiteral("हिंदी")},
        {QStringLiteral("mr"), QStringLiteral("मराठी")},
        {QStringLiteral("bn"), QStringLiteral("বাংলা")},
        {QStringLiteral("te"), QStringLiteral("తెలుగు")},
        {QStringLiteral("ta"), QStringLiteral("தமிழ்")},
        {QStringLiteral("gu"), QStringLiteral("ગુજરાતી")},
        {QStringLiteral("kn"), QStringLiteral("ಕನ್ನಡ")},
        {QStringLiteral("ml"), QStringLiteral("മലയാളം")},
        {QStringLiteral("pa"), QStringLiteral("ਪੰਜਾਬੀ")},
        {QStringLiteral("or"), QStringLiteral("ଓଡ଼ିଆ")},
        {QStringLiteral("as"), QStringLiteral("অসমীয়া")},
        {QStringLiteral("ne"), QStringLiteral("नेपाली")},
        {QStringLiteral("sa"), QStringLiteral("संस्कृतम्")},
        {QStringLiteral("mai"), QStringLiteral("मैथिली")},
        {QStringLiteral("kok"), QStringLiteral("कोंकणी")},
        {QStringLiteral("doi"), QStringLiteral("डोगरी")},
    };
    return list;
}

const QString appLangKey = QStringLiteral("app_lang");

} // namespace

const QStringList& AppLang::codes()
{
    static const QStringList list = [] {
        QStringList codes;
        for (const auto& [code, name] : languages())
            codes << code;
        return codes;
    }();
    return list;
}

QString AppLang::nativeName(const QString& code)
{
    for (const auto& [c, name] : languages())
        if (c == code)
            return name;
    return {};
}

QString AppLang::shortLabel(const QString& code)
{
    static const QHash<QString, QString> labels{
        {"en", "EN"}, {"hi", "हिं"}, {"mr", "मरा"}, {"bn", "বাং"}, {"te", "తెలు"}, {"ta", "தமி"},
        {"gu", "ગુજ"}, {"kn", "ಕನ್"}, {"ml", "മല"}, {"pa", "ਪੰ"}, {"or", "ଓଡ଼ି"}, {"as", "অস"},
        {"ne", "ने"}, {"sa", "सं"}, {"mai", "मै"}, {"kok", "कों"}, {"doi", "डो"},
    };
    // An unknown code gets the English label rather than an empty one.
    return labels.value(code, QStringLiteral("EN"));
}

bool AppLang::isSupported(const QString& code)
{
    return codes().contains(code);
}

void AppLang::set(const QString& code)
{
    // Setting the current code again emits nothing, and unsupported codes are ignored, so m_code
    // always stays within codes().
    if (code == m_code || !isSupported(code))
        return;
    m_code = code;
    Q_EMIT changed();
}

AppLang* appLang()
{
    static AppLang instance;
    return &instance;
}

void initI18n(KeyValueStore& store, const QString& catalogPath)
{
    {
        // Resetting the path also drops every cached language, so texts read from an earlier path
        // are not reused.
        auto& file = catalogue();
        const QMutexLocker lock(&file.mutex);
        file.path = catalogPath;
        file.languagesRead.clear();
    }
    try {
        // A failing store or an unsupported stored code leaves the language as it was, which is
        // English on a fresh start.
        if (const auto code = store.text(appLangKey); code && AppLang::isSupported(*code))
            appLang()->set(*code);
    } catch (const StoreError&) {
    }
}

QString t(const QString& text)
{
    return translate(text, appLang()->code());
}

QString translate(const QString& text, const QString& lang)
{
    // English and empty texts skip the catalogue entirely; otherwise a text missing from the
    // language comes back unchanged.
    if (lang == QLatin1String("en") || text.isEmpty())
        return text;
    return textsOf(lang).value(text, text);
}

void setLang(KeyValueStore& store, const QString& code)
{
    // An unsupported code is set and stored as English, so the stored value is always one that
    // initI18n accepts. A store failure is ignored, so the change then lasts only for this run.
    const QString chosen = AppLang::isSupported(code) ? code : QStringLiteral("en");
    appLang()->set(chosen);
    try {
        store.setValue(appLangKey, chosen);
    } catch (const StoreError&) {
    }
}

QString CatalogueTranslator::translate(const char* context, const char* sourceText, const char*, int) const
{
    const QString text = QString::fromUtf8(sourceText);
    // Texts tagged with the shared link context go to rt; every other context, or none, goes to t.
    if (context && qstrcmp(context, vonuTextContext) == 0)
        return rt(text);
    return t(text);
}
