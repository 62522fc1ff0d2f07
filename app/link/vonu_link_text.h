#pragma once

#include <QString>

struct VonuApp;

// The suite's own texts, translated alike in every app of the family
// whatever the app's catalogue holds. Views reach them through
// qsTranslate("vonu", text), which the catalogue translator sends here.
inline constexpr char vonuTextContext[] = "vonu";

// The text in the current language: the suite table first, then the app's
// catalogue, then the English text itself.
QString rt(const QString& text);

// Whether the suite table has a row for the text (all of its languages).
bool hasSuiteText(const QString& text);

// An app's line in the member's language: the catalogue's own translation
// when it has one, else the suite table's.
QString vonuAbout(const VonuApp& app);
