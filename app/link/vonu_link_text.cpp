/*
 * Looks up suite-wide translations in a fixed table first, and falls back to the app's own
 * translator.
 */
#include "vonu_link_text.h"

#include "i18n/i18n.h"
#include "link/vonu_apps.h"
#include "vonu_link_text_table.h"

#include <QHash>

#include <algorithm>

namespace {

const QHash<QString, const SuiteTextRow*>& rowsByText()
{
    // Built once and keyed by the English text, so a later row with the same English replaces an
    // earlier one.
    static const auto rows = [] {
        QHash<QString, const SuiteTextRow*> byText;
        for (const auto& row : suiteTextTable)
            byText.insert(QString::fromUtf8(row.english), &row);
        return byText;
    }();
    return rows;
}

} // namespace

QString rt(const QString& text)
{
    const QString code = appLang()->code();
    const auto language = std::find_if(suiteTextLanguages.begin(), suiteTextLanguages.end(),
                                       [&code](const char* each) { return code == QLatin1String(each); });
    const auto row = rowsByText().constFind(text);
    // A language code missing from the table, or a text with no row, goes to t().
    if (language == suiteTextLanguages.end() || row == rowsByText().constEnd())
        return t(text);
    // The language's position in suiteTextLanguages picks the column in the row's translations.
    return QString::fromUtf8((*row)->translations[std::distance(suiteTextLanguages.begin(), language)]);
}

bool hasSuiteText(const QString& text)
{
    return rowsByText().contains(text);
}

QString vonuAbout(const VonuApp& app)
{
    const QString own = app.aboutByLang.value(appLang()->code());
    return own.isEmpty() ? rt(app.about) : own;
}
