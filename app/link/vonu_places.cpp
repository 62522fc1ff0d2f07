/*
 * Keeps the placements the suite server sends for this app and turns each one into a flat map for
 * the QML views. start shows the stored list and today's closed ids; refresh then downloads the
 * current list and stores it per language. close records an id with today's date. The strip and
 * pop-up properties are worked out again whenever the items or the closed ids change. A separate
 * controller formats the time left until a countdown's target.
 */
#include "vonu_places.h"
#include "vonu_send.h"
#include "vonu_json.h"
#include "store/key_value_store.h"
#include "utils/ist.h"
#include "widgets/open_external.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRegularExpression>

namespace {

using namespace std::chrono_literals;

// Any value as JSON text; a missing one as null.
QString jsonText(const QJsonValue& value)
{
    // QJsonDocument only writes arrays and objects, so the value is wrapped in a one-element array
    // and the brackets are cut off; an undefined value becomes null.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value.isUndefined() ? QJsonValue() : value})
                                   .toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1).chopped(1));
}

QString field(const QJsonObject& item, const char* key)
{
    return vonuText(item.value(QLatin1String(key))).trimmed();
}

// "#a1b2c3" exactly, else no colour.
QColor hex(const QJsonValue& value)
{
    // Only exactly six hex digits pass: "#abc", colour names and forms with alpha all give an
    // invalid colour.
    static const QRegularExpression form(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    const QString text = vonuText(value);
    return form.match(text).hasMatch() ? QColor(text) : QColor();
}

QList<QJsonObject> objectsOf(const QJsonValue& list)
{
    // A value that is not an array gives an empty list, and elements that are not objects are
    // dropped.
    QList<QJsonObject> objects;
    for (const QJsonValue& element : list.toArray())
        if (element.isObject())
            objects.append(element.toObject());
    return objects;
}

QVariantList buttonsOf(const QJsonObject& item)
{
    QVariantList buttons;
    for (const QJsonObject& element : objectsOf(item.value(QLatin1String("items")))) {
        const QString label = vonuText(element.value(QLatin1String("label")));
        // A button with no label is left out; its url may still be empty.
        if (label.isEmpty())
            continue;
        buttons.append(QVariantMap{
            {QStringLiteral("label"), label},
            {QStringLiteral("url"), vonuText(element.value(QLatin1String("url")))},
            {QStringLiteral("ghost"), vonuText(element.value(QLatin1String("kind"))) == QLatin1String("ghost")}});
    }
    return buttons;
}

QVariantList cardsOf(const QJsonObject& item)
{
    QVariantList cards;
    for (const QJsonObject& element : objectsOf(item.value(QLatin1String("items")))) {
        QVariantMap card;
        for (const char* key : {"url", "img", "icon", "title", "text"})
            card.insert(QLatin1String(key), vonuText(element.value(QLatin1String(key))));
        cards.append(card);
    }
    return cards;
}

QString kindOf(const QString& type)
{
    static const QStringList kinds{QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("countdown"),
                                   QStringLiteral("buttons"), QStringLiteral("cards"), QStringLiteral("quote")};
    // A slider is shown as cards, and any type not listed, an empty one included, is shown as
    // text.
    if (type == QLatin1String("slider"))
        return QStringLiteral("cards");
    return kinds.contains(type) ? type : QStringLiteral("text");
}

} // namespace

VonuPlaces::VonuPlaces(QString origin, std::shared_ptr<KeyValueStore> store, QObject* plugins, QObject* parent)
    : QObject(parent), m_origin(std::move(origin)), m_store(std::move(store)), m_plugins(plugins),
      m_network(new QNetworkAccessManager(this))
{
    // Both sources of the visible lists re-emit shownChanged, so top, bottom, popup and hasPopup
    // are read again.
    connect(this, &VonuPlaces::itemsChanged, this, &VonuPlaces::shownChanged);
    connect(this, &VonuPlaces::closedChanged, this, &VonuPlaces::shownChanged);
}

VonuPlaces::~VonuPlaces() = default;

QString VonuPlaces::today(const QDateTime& now)
{
    return ist(now).toString(QStringLiteral("yyyy-MM-dd"));
}

void VonuPlaces::setItems(QList<QJsonObject> items)
{
    m_items = std::move(items);
    Q_EMIT itemsChanged();
}

void VonuPlaces::start()
{
    if (m_started)
        return;
    m_started = true;
    QString lang = QStringLiteral("en");
    try {
        if (const auto stored = m_store->text(QStringLiteral("app_lang")))
            lang = *stored;
        if (const auto list = m_store->text(QLatin1String(storedPrefix) + lang))
            setItems(objectsOf(QJsonDocument::fromJson(list->toUtf8()).array()));
        const QString day = today();
        const QString prefix = QLatin1String(closedPrefix);
        QSet<QString> closed;
        // Only marks holding today's date count; marks from earlier days are ignored but stay in
        // the store.
        for (const QString& key : m_store->keys())
            if (key.startsWith(prefix) && m_store->text(key) == day)
                closed.insert(key.mid(prefix.size()));
        m_closed = closed;
        Q_EMIT closedChanged();
    } catch (const StoreError&) {
        // A store error returns here, so no download is made either.
        return;
    }
    refresh(lang);
}

QCoro::Task<> VonuPlaces::refresh(QString lang)
{
    const QUrl url(m_origin + QStringLiteral("/api/v1/apps/placements?app=")
                   + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("lumbrel")))
                   + QStringLiteral("&lang=") + QString::fromLatin1(QUrl::toPercentEncoding(lang)));
    // The object may be destroyed while the request is awaited; self then turns null and nothing
    // is touched.
    QPointer<VonuPlaces> self(this);
    const auto reply = co_await vonuSend(m_network, QNetworkRequest(url), "GET", {}, 8s);
    if (!self || !reply || reply->status != 200)
        co_return;
    const QJsonObject body = QJsonDocument::fromJson(reply->body).object();
    // Only a reply whose "ok" member is the boolean true is used; a 200 without it leaves the
    // shown list as it was.
    if (body.value(QLatin1String("ok")) != QJsonValue(true))
        co_return;
    const QJsonValue items = body.value(QLatin1String("items"));
    setItems(objectsOf(items));
    try {
        // The raw items text is stored under the language's key, so the next start can show it
        // before any download. If storing fails, the new list lasts for this run only.
        m_store->setValue(QLatin1String(storedPrefix) + lang, jsonText(items));
    } catch (const StoreError&) {
    }
}

void VonuPlaces::close(const QString& id)
{
    // Hidden at once; if storing fails, the placement stays hidden only until the next start.
    m_closed.insert(id);
    Q_EMIT closedChanged();
    try {
        m_store->setValue(QLatin1String(closedPrefix) + id, today());
    } catch (const StoreError&) {
    }
}

void VonuPlaces::open(const QString& url)
{
    launchExternal(m_plugins, externalLink(url.trimmed(), LinkUse::Placement));
}

QVariantList VonuPlaces::shown(const QString& pos) const
{
    QVariantList views;
    for (const QJsonObject& item : m_items)
        if (item.value(QLatin1String("pos")) == QJsonValue(pos) && !m_closed.contains(field(item, "id")))
            views.append(view(item));
    return views;
}

QVariantMap VonuPlaces::popup() const
{
    const QVariantList popups = shown(QStringLiteral("popup"));
    return popups.isEmpty() ? QVariantMap() : popups.first().toMap();
}

QVariantMap VonuPlaces::view(const QJsonObject& item)
{
    QVariantMap view;
    for (const char* key : {"id", "title", "text", "label", "url", "src", "alt", "link", "caption", "until", "after", "by"})
        view.insert(QLatin1String(key), field(item, key));
    const QString kind = kindOf(field(item, "type"));
    view.insert(QStringLiteral("kind"), kind);
    const QColor first = hex(item.value(QLatin1String("bg1")));
    view.insert(QStringLiteral("colored"), first.isValid());
    // Colours are set only when bg1 is valid: bg2 falls back to bg1, and the ink falls back to
    // white.
    if (first.isValid()) {
        const QColor second = hex(item.value(QLatin1String("bg2")));
        const QColor ink = hex(item.value(QLatin1String("color")));
        view.insert(QStringLiteral("bg1"), first);
        view.insert(QStringLiteral("bg2"), second.isValid() ? second : first);
        view.insert(QStringLiteral("ink"), ink.isValid() ? ink : QColor(Qt::white));
    }
    // The lists are filled only for their own kind; every other kind carries empty lists.
    view.insert(QStringLiteral("buttons"), kind == QLatin1String("buttons") ? buttonsOf(item) : QVariantList());
    view.insert(QStringLiteral("cards"), kind == QLatin1String("cards") ? cardsOf(item) : QVariantList());
    return view;
}

VonuCountdownController::VonuCountdownController(QObject* parent) : QObject(parent)
{
    // The timer only re-emits textChanged, and text() works the time out again on each read.
    m_timer.setInterval(30s);
    connect(&m_timer, &QTimer::timeout, this, &VonuCountdownController::textChanged);
    m_timer.start();
}

void VonuCountdownController::setUntil(const QString& until)
{
    if (m_until == until)
        return;
    m_until = until;
    Q_EMIT textChanged();
}

void VonuCountdownController::setAfter(const QString& after)
{
    if (m_after == after)
        return;
    m_after = after;
    Q_EMIT textChanged();
}

QString VonuCountdownController::text() const
{
    return textAt(m_until, m_after, QDateTime::currentDateTimeUtc());
}

QString VonuCountdownController::textAt(const QString& until, const QString& after, const QDateTime& now)
{
    // A target given to the minute without a zone gains ":00" and the +05:30 offset. A target that
    // already has seconds or a zone fails that parse and is read as it stands.
    QDateTime target = QDateTime::fromString(until + QStringLiteral(":00+05:30"), Qt::ISODate);
    if (!target.isValid())
        target = QDateTime::fromString(until, Qt::ISODate);
    // An unreadable target is treated as past, so `after` is shown. Exactly zero seconds left
    // still gives "0h 0m".
    const qint64 remaining = target.isValid() ? now.secsTo(target) : -1;
    if (remaining < 0)
        return after;
    // For example, 191220 seconds left gives 2 days, 53 hours mod 24 = 5 and 3187 minutes mod 60 =
    // 7, so "2d 5h 7m"; with under a day left, the day part is left off.
    const qint64 days = remaining / 86400;
    const QString clock = QStringLiteral("%1h %2m").arg((remaining / 3600) % 24).arg((remaining / 60) % 60);
    return days >= 1 ? QStringLiteral("%1d ").arg(days) + clock : clock;
}
