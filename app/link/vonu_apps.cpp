/*
 * Describes the apps a catalogue can list, drawn either from a fixed built-in table or from server
 * data parsed by VonuApp::fromJson, and groups them under a fixed list of sections. fromJson
 * normalises each app's section through sectionOf, which falls back on the built-in table, so
 * vonuBySection only has to match exact section ids. A malformed release block or about_t makes
 * fromJson throw std::invalid_argument.
 */
#include "vonu_apps.h"

#include "api/json.h"

#include <QCborValue>
#include <stdexcept>

namespace {

// A text member as written: strings unchanged, anything else in its JSON
// form; `absent` when the member is missing.
QString textOf(const QCborMap& object, const char* key, const QString& absent)
{
    // Only a missing member uses absent; a present null goes through json::s like any other value.
    const QCborValue value = object.value(QLatin1String(key));
    return value.isUndefined() ? absent : json::s(value);
}

// Separates an absent block, which is not an error, from a present block that is not an object,
// which throws.
std::optional<QCborMap> releaseBlock(const QCborMap& object, const char* key)
{
    const QCborValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isMap())
        throw std::invalid_argument("a release block is not an object");
    return value.toMap();
}

VonuApp builtIn(const char* id, const char* name, const char* emoji, const char* section, const char* about)
{
    VonuApp app;
    app.id = QString::fromUtf8(id);
    app.name = QString::fromUtf8(name);
    app.emoji = QString::fromUtf8(emoji);
    app.scheme = app.id + QStringLiteral("://");
    app.package = QStringLiteral("com.quovan.") + app.id;
    app.web = app.id;
    app.about = QString::fromUtf8(about);
    app.section = QString::fromUtf8(section);
    return app;
}

} // namespace

VonuApp VonuApp::fromJson(const QCborMap& object)
{
    // A missing id, name, scheme or package becomes the text null rather than empty, while emoji
    // and about default to empty.
    const QString null = QStringLiteral("null");
    VonuApp app;
    app.id = textOf(object, "id", null);
    app.name = textOf(object, "name", null);
    app.emoji = textOf(object, "emoji", {});
    app.scheme = textOf(object, "scheme", null);
    app.package = textOf(object, "package", null);
    // Web defaults to the id read just above, which is itself null when id is missing.
    app.web = textOf(object, "web", app.id);
    app.about = textOf(object, "about", {});
    app.section = sectionOf(app.id, textOf(object, "section", {}));
    const QCborValue about = object.value(QLatin1String("about_t"));
    if (!about.isUndefined()) {
        if (!about.isMap())
            throw std::invalid_argument("about_t is not an object");
        // Entries are taken as given through json::s; only an about_t that is not an object is
        // rejected.
        for (const auto& [lang, text] : about.toMap())
            app.aboutByLang.insert(json::s(lang), json::s(text));
    }
    // Each platform block stays empty when absent; a non-object block throws and abandons the
    // whole app.
    app.android = releaseBlock(object, "android");
    app.windows = releaseBlock(object, "windows");
    app.linuxRelease = releaseBlock(object, "linux");
    return app;
}

QString VonuApp::webUrl(const QString& origin) const
{
    // For origin O and web w the result is O/static/w/.
    return origin + QStringLiteral("/static/") + web + QLatin1Char('/');
}

const QList<VonuSection>& vonuSections()
{
    // This order sets the order of the groups in vonuBySection.
    static const QList<VonuSection> sections = {
        {QStringLiteral("general"), QStringLiteral("🌐"), QStringLiteral("General purpose apps"),
         QStringLiteral("Everyday apps for everyone.")},
        {QStringLiteral("social"), QStringLiteral("💬"), QStringLiteral("Social & communication"),
         QStringLiteral("Chat, mail, photos and videos with the people you know.")},
        {QStringLiteral("business"), QStringLiteral("💼"), QStringLiteral("Business apps"),
         QStringLiteral("Run a shop or a trade — credit, stock, sales and books.")},
        {QStringLiteral("occult"), QStringLiteral("🔮"), QStringLiteral("Specialised: Astrology & occult"),
         QStringLiteral("Expert tools for astrologers, numerologists and readers — and for their clients.")},
        {QStringLiteral("vaastu"), QStringLiteral("🧭"), QStringLiteral("Specialised: Vaastu & home"),
         QStringLiteral("Expert tools for Vaastu consultants, architects and home owners.")},
    };
    return sections;
}

const QList<VonuApp>& vonuBuiltInApps()
{
    // Looked up by sectionOf to give a known id its section when the server sends none or an
    // unknown one.
    static const QList<VonuApp> apps = {
        builtIn("vonunotes", "Vonu Notes", "📝", "general", "Notes and lists that sync."),
        builtIn("vonucalc", "Vonu Calc", "🧮", "general", "A calculator for everyday sums."),
        builtIn("vonuweather", "Vonu Weather", "⛅", "general", "Weather for your town."),
        builtIn("vonucalendar", "Vonu Calendar", "📅", "general", "A calendar with festivals and holidays."),
        builtIn("vonunews", "Vonu News", "📰", "general", "News in your language."),
        builtIn("lumbrel", "Lumbrel", "📸", "social", "Photos, videos and stories from people you follow."),
        builtIn("vonumail", "Vonu Mail", "✉️", "social", "Mail for the whole family."),
        builtIn("vonuchat", "Vonu Chat", "💬", "social", "Messages and calls."),
        builtIn("vonumeet", "Vonu Meet", "🎥", "social", "Video calls with family and friends."),
        builtIn("vonukhata", "Vonu Khata", "📒", "business", "Credit and payments for shops."),
        builtIn("vonustock", "Vonu Stock", "📦", "business", "Stock and sales for small traders."),
        builtIn("vonubill", "Vonu Bill", "🧾", "business", "Bills and GST invoices."),
        builtIn("vonubooks", "Vonu Books", "📊", "business", "Accounts for small firms."),
        builtIn("vonustaff", "Vonu Staff", "👥", "business", "Attendance and wages for your staff."),
        builtIn("vonujyotish", "Vonu Jyotish", "🔮", "occult", "Charts and readings for astrologers."),
        builtIn("vonuank", "Vonu Ank", "🔢", "occult", "Numerology for names and dates."),
        builtIn("vonutarot", "Vonu Tarot", "🃏", "occult", "Tarot spreads and readings."),
        builtIn("vonumuhurat", "Vonu Muhurat", "⏳", "occult", "Good times for weddings and events."),
        builtIn("vonuvaastu", "Vonu Vaastu", "🧭", "vaastu", "Vaastu checks for homes and offices."),
        builtIn("vonuplot", "Vonu Plot", "📐", "vaastu", "Plot sizes and directions."),
        builtIn("vonucompass", "Vonu Compass", "🧲", "vaastu", "A compass for Vaastu readings."),
    };
    return apps;
}

QString sectionOf(const QString& id, const QString& section)
{
    // A known section wins; otherwise a built-in app with the same id lends its section; otherwise
    // the result is general. For example, the id of a built-in social app sent with section
    // "games" becomes social.
    for (const auto& known : vonuSections())
        if (known.id == section)
            return section;
    for (const auto& app : vonuBuiltInApps())
        if (app.id == id)
            return app.section;
    return QStringLiteral("general");
}

QList<std::pair<VonuSection, QList<VonuApp>>> vonuBySection(const QList<VonuApp>& apps)
{
    QList<std::pair<VonuSection, QList<VonuApp>>> groups;
    // Groups follow section order and keep the input order of apps within each; empty sections are
    // left out, as are apps whose section is not listed.
    for (const auto& section : vonuSections()) {
        QList<VonuApp> members;
        for (const auto& app : apps)
            if (app.section == section.id)
                members.append(app);
        if (!members.isEmpty())
            groups.append({section, members});
    }
    return groups;
}

std::optional<qint64> vonuNumber(const QCborValue& value)
{
    // Integers pass through; doubles are truncated toward zero, so 3.9 gives 3 and -2.5 gives -2;
    // any other type gives nothing.
    if (value.isInteger())
        return value.toInteger();
    if (value.isDouble())
        return static_cast<qint64>(value.toDouble());
    return std::nullopt;
}
