#pragma once

#include "api/lumbrel_service.h"
#include "api/models.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class FileSelectorInterface;
class Navigator;
class Session;

// The member's own name, bio and photo being edited, and their one save.
class EditProfileController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY photoChanged)
    // The chosen photo as a data address; empty when none was chosen or it is held only as a path.
    Q_PROPERTY(QString photoPreview READ photoPreview NOTIFY photoChanged)
    Q_PROPERTY(QString photoName READ photoName NOTIFY photoChanged)

public:
    using QObject::QObject;

    bool saving() const { return m_saving; }
    bool hasPhoto() const { return m_photo.has_value(); }
    QString photoPreview() const { return m_preview; }
    QString photoName() const { return m_photo ? m_photo->name : QString(); }

    // Tests hand in their selector; views use the published plug-in.
    void setFileSelector(FileSelectorInterface* selector) { m_selector = selector; }

    Q_INVOKABLE void choosePhoto();
    QCoro::Task<> runChoosePhoto();
    Q_INVOKABLE void save(const QString& display, const QString& bio);
    QCoro::Task<> runSave(QString display, QString bio);

Q_SIGNALS:
    void collaboratorsChanged();
    void savingChanged();
    void photoChanged();
    // Saved: the editor closes with true.
    void saved();

private:
    FileSelectorInterface* selector();
    void setSaving(bool saving);

    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    FileSelectorInterface* m_selector = nullptr;
    std::optional<UploadFile> m_photo;
    QString m_preview;
    bool m_saving = false;
};
