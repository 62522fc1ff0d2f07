#pragma once

#include <QCborMap>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>
#include <utility>

class QCborValue;

// This app's id in the suite catalogue.
inline constexpr auto vonuSelfId = "lumbrel";

// One app of the suite catalogue. Every text field is always set.
struct VonuApp {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString emoji MEMBER emoji CONSTANT)
    Q_PROPERTY(QString web MEMBER web CONSTANT)
    Q_PROPERTY(QString about MEMBER about CONSTANT)
    Q_PROPERTY(QString section MEMBER section CONSTANT)

public:
    QString id;
    QString name;
    QString emoji;
    QString scheme;
    QString package;
    QString web;
    QString about;
    QString section;
    QMap<QString, QString> aboutByLang;
    std::optional<QCborMap> android;
    std::optional<QCborMap> windows;
    // The "linux" block ("linux" itself is a predefined macro).
    std::optional<QCborMap> linuxRelease;

    // Throws std::invalid_argument when "about_t" or a release block has the
    // wrong kind: such an entry spoils the whole catalogue.
    static VonuApp fromJson(const QCborMap& object);
    // origin + "/static/" + web folder + "/".
    QString webUrl(const QString& origin) const;
};

// One heading of the apps page.
struct VonuSection {
    QString id;
    QString emoji;
    QString title;
    QString blurb;
};

// The five sections, in page order.
const QList<VonuSection>& vonuSections();
// The catalogue the program carries, used until one has been downloaded.
const QList<VonuApp>& vonuBuiltInApps();
// `section` when it is a section id; else the built-in entry's section for
// `id`; else "general".
QString sectionOf(const QString& id, const QString& section);
// The apps of each section, in section order then catalogue order; sections
// without apps are left out.
QList<std::pair<VonuSection, QList<VonuApp>>> vonuBySection(const QList<VonuApp>& apps);

Q_DECLARE_METATYPE(VonuApp)

// A JSON number truncated to a whole number; none for anything else.
std::optional<qint64> vonuNumber(const QCborValue& value);
