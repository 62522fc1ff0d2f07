#pragma once

#include "api/api.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <exception>

class Navigator;

// The member's legal status; failures reach the caller.
QCoro::Task<QJsonObject> legalStatus(Api* api);
// True exactly when the failure is a refusal until the rules are accepted.
bool isRulesError(std::exception_ptr failure);
// True when nothing needs accepting or the member accepted; false when they
// left the rules screen without accepting or `place` (or the navigator) went
// meanwhile.
QCoro::Task<bool> ensureRules(QPointer<QObject> place, QPointer<Api> api, QPointer<Navigator> navigator);
QCoro::Task<> showReportSheet(QPointer<QObject> place, QPointer<Api> api, QPointer<Navigator> navigator, QString kind,
                              QString owner, qint64 targetId, QString src = {});

// The rules screen: which rule sets need accepting, their points, the tick
// boxes and the acceptance, platform first.
class RulesScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Api* api MEMBER m_api NOTIFY changed REQUIRED)
    Q_PROPERTY(QJsonObject status READ status WRITE setStatus NOTIFY changed REQUIRED)
    Q_PROPERTY(bool platformNeeded MEMBER m_platformNeeded NOTIFY changed REQUIRED)
    Q_PROPERTY(bool socialNeeded MEMBER m_socialNeeded NOTIFY changed REQUIRED)
    Q_PROPERTY(bool platformTicked MEMBER m_platformTicked NOTIFY changed)
    Q_PROPERTY(bool privacyTicked MEMBER m_privacyTicked NOTIFY changed)
    Q_PROPERTY(bool socialTicked MEMBER m_socialTicked NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString introduction READ introduction NOTIFY changed)
    Q_PROPERTY(QStringList platformPoints READ platformPoints NOTIFY changed)
    Q_PROPERTY(QStringList socialPoints READ socialPoints NOTIFY changed)
    Q_PROPERTY(QString platformAcceptText READ platformAcceptText NOTIFY changed)
    Q_PROPERTY(QString privacyText READ privacyText NOTIFY changed)
    Q_PROPERTY(QString socialAcceptText READ socialAcceptText NOTIFY changed)

public:
    using QObject::QObject;

    QJsonObject status() const { return m_status; }
    void setStatus(const QJsonObject& status);
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    bool ready() const;
    QString title() const;
    QString introduction() const;
    QStringList platformPoints() const;
    QStringList socialPoints() const;
    QString platformAcceptText() const;
    QString privacyText() const;
    QString socialAcceptText() const;

    Q_INVOKABLE void accept();
    QCoro::Task<> runAccept();
    // The address a link button opens, or an empty URL for a scheme other than http(s).
    Q_INVOKABLE QUrl linkUrl(const QString& key) const;
    Q_INVOKABLE void open(const QString& key);

Q_SIGNALS:
    void changed();
    void accepted();

private:
    QPointer<Api> m_api;
    QJsonObject m_status;
    bool m_platformNeeded = false;
    bool m_socialNeeded = false;
    bool m_platformTicked = false;
    bool m_privacyTicked = false;
    bool m_socialTicked = false;
    bool m_saving = false;
    QString m_error;
};

// The report sheet: a reason, an optional note, and the report.
class ReportSheetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Api* api MEMBER m_api NOTIFY changed REQUIRED)
    Q_PROPERTY(QVariantList reasons MEMBER m_reasons NOTIFY changed REQUIRED)
    Q_PROPERTY(QString kind MEMBER m_kind NOTIFY changed REQUIRED)
    Q_PROPERTY(qint64 targetId MEMBER m_targetId NOTIFY changed REQUIRED)
    Q_PROPERTY(QString src MEMBER m_src NOTIFY changed REQUIRED)
    Q_PROPERTY(QString owner MEMBER m_owner NOTIFY changed REQUIRED)
    Q_PROPERTY(QString selectedKey MEMBER m_selectedKey NOTIFY changed)
    Q_PROPERTY(QString note MEMBER m_note NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)

public:
    using QObject::QObject;

    bool sending() const { return m_sending; }
    QString error() const { return m_error; }
    bool canSend() const { return !m_selectedKey.isEmpty() && !m_sending; }

    Q_INVOKABLE void send();
    QCoro::Task<> runSend();

Q_SIGNALS:
    void changed();
    void sent();

private:
    QPointer<Api> m_api;
    QVariantList m_reasons;
    QString m_kind;
    qint64 m_targetId = 0;
    QString m_src;
    QString m_owner;
    QString m_selectedKey;
    QString m_note;
    bool m_sending = false;
    QString m_error;
};
