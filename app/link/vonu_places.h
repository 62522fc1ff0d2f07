#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <memory>

class KeyValueStore;
class QNetworkAccessManager;

// The placements the suite server puts around the app: the list for the
// member's language (the last one kept for the next start), and the ids the
// member closed today. One per process.
class VonuPlaces : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The placements are owned by the application root")
    // What the host shows: the views of the top and bottom strips' items, and
    // of the first pop-up (an empty map when there is none).
    Q_PROPERTY(QVariantList top READ top NOTIFY shownChanged)
    Q_PROPERTY(QVariantList bottom READ bottom NOTIFY shownChanged)
    Q_PROPERTY(QVariantMap popup READ popup NOTIFY shownChanged)
    Q_PROPERTY(bool hasPopup READ hasPopup NOTIFY shownChanged)

public:
    static constexpr auto storedPrefix = "vonu.places.";
    static constexpr auto closedPrefix = "vonu.places.closed.";

    // `plugins` is the object the host's URL launcher is published on (the
    // application's QML engine).
    VonuPlaces(QString origin, std::shared_ptr<KeyValueStore> store, QObject* plugins, QObject* parent = nullptr);
    ~VonuPlaces() override;

    QList<QJsonObject> items() const { return m_items; }
    QSet<QString> closed() const { return m_closed; }
    bool started() const { return m_started; }

    QVariantList top() const { return shown(QStringLiteral("top")); }
    QVariantList bottom() const { return shown(QStringLiteral("bottom")); }
    QVariantMap popup() const;
    bool hasPopup() const { return !popup().isEmpty(); }

    // Shows the stored list and today's closed ids, then downloads the list
    // once per process.
    Q_INVOKABLE void start();
    QCoro::Task<> refresh(QString lang);
    // Hides a placement for the rest of the India-time day.
    Q_INVOKABLE void close(const QString& id);
    // Opens an http(s), tel or mailto address outside the app; nothing else.
    Q_INVOKABLE void open(const QString& url);

    // The date in India as "2026-05-01".
    static QString today(const QDateTime& now = QDateTime::currentDateTimeUtc());
    // What a view of one placement shows, read from the server's object.
    static QVariantMap view(const QJsonObject& item);

Q_SIGNALS:
    void itemsChanged();
    void closedChanged();
    void shownChanged();

private:
    QVariantList shown(const QString& pos) const;
    void setItems(QList<QJsonObject> items);

    QString m_origin;
    std::shared_ptr<KeyValueStore> m_store;
    QObject* m_plugins;
    QNetworkAccessManager* m_network;
    QList<QJsonObject> m_items;
    QSet<QString> m_closed;
    bool m_started = false;
};

// A countdown placement's text, "2d 5h 7m", or `after` once the target is
// past or unreadable; redone every 30 seconds while the view stands.
class VonuCountdownController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString until READ until WRITE setUntil NOTIFY textChanged)
    Q_PROPERTY(QString after READ after WRITE setAfter NOTIFY textChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit VonuCountdownController(QObject* parent = nullptr);

    QString until() const { return m_until; }
    void setUntil(const QString& until);
    QString after() const { return m_after; }
    void setAfter(const QString& after);
    QString text() const;

    // A target without a zone is a moment in India.
    static QString textAt(const QString& until, const QString& after, const QDateTime& now);

Q_SIGNALS:
    void textChanged();

private:
    QString m_until;
    QString m_after;
    QTimer m_timer;
};
