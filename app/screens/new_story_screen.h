#pragma once

#include "api/api.h"
#include "api/lumbrel_service.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class FileSelectorInterface;
class Navigator;
class Session;

// The new story composer: the one chosen photo or video, the AI flag, and
// sharing it. Closes itself (`shared`) once the server has it.
class NewStoryController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(bool hasFile READ hasFile NOTIFY fileChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY fileChanged)
    Q_PROPERTY(bool fileIsVideo READ fileIsVideo NOTIFY fileChanged)
    Q_PROPERTY(QString preview READ preview NOTIFY fileChanged)
    Q_PROPERTY(int captionLimit READ captionMaximum CONSTANT)
    Q_PROPERTY(bool aiMade MEMBER m_aiMade NOTIFY aiMadeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // How much of the running upload has gone out, 0 to 1.
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    // In English (or as the server wrote it): the view translates it.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static constexpr int captionLimit = 300;

    using QObject::QObject;

    bool hasFile() const { return m_file.has_value(); }
    QString fileName() const { return m_file ? m_file->name : QString(); }
    int captionMaximum() const { return captionLimit; }
    bool fileIsVideo() const;
    QString preview() const { return m_preview; }
    bool busy() const { return m_busy; }
    qreal progress() const { return m_progress; }
    QString error() const { return m_error; }
    // Tests hand in their selector; views use the published plug-in.
    void setFileSelector(FileSelectorInterface* selector) { m_selector = selector; }

    Q_INVOKABLE void choose();
    Q_INVOKABLE void removeFile();
    // Files dropped from the file manager, taken as chosen ones.
    Q_INVOKABLE void addDropped(const QList<QUrl>& urls);
    // Takes a picture or file from the clipboard as a chosen one; false when
    // the clipboard holds none (into a text field: or holds text).
    Q_INVOKABLE bool paste(bool intoText = false);
    Q_INVOKABLE void share(const QString& caption);
    QCoro::Task<> runChoose();
    QCoro::Task<> runShare(QString caption);

Q_SIGNALS:
    void collaboratorsChanged();
    void fileChanged();
    void aiMadeChanged();
    void busyChanged();
    void progressChanged();
    void errorChanged();
    // The story is on the server: the page closes, handing back true.
    void shared();

private:
    void setFile(std::optional<UploadFile> file);
    void take(const QList<UploadFile>& files);
    void setBusy(bool busy);
    void setProgress(qreal progress);
    void setError(const QString& error);
    FileSelectorInterface* selector();

    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    FileSelectorInterface* m_selector = nullptr;
    std::optional<UploadFile> m_file;
    QString m_preview;
    bool m_aiMade = false;
    bool m_busy = false;
    qreal m_progress = 0;
    QString m_error;
};
