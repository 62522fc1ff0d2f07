#pragma once

#include "api/api.h"
#include "api/lumbrel_service.h"
#include "screens/picked_files.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class FileSelectorInterface;
class Navigator;
class Session;

// The post composer: up to ten photos and videos in post order, or one video
// link, with who may see the post and the AI flag, and publishing it. The
// five texts live in the view's editors and come in with `publish`.
class NewPostController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(PickedFiles* files READ files CONSTANT)
    Q_PROPERTY(int fileLimit READ fileMaximum CONSTANT)
    Q_PROPERTY(int captionLimit READ captionMaximum CONSTANT)
    Q_PROPERTY(int locationLimit READ locationMaximum CONSTANT)
    Q_PROPERTY(bool linkMode READ linkMode WRITE setLinkMode NOTIFY linkModeChanged)
    Q_PROPERTY(QString visibility READ visibility WRITE setVisibility NOTIFY visibilityChanged)
    Q_PROPERTY(bool aiMade MEMBER m_aiMade NOTIFY aiMadeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Of the upload under way, from 0 to 1.
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    // In English (or as the server wrote it): the view translates it.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static constexpr int fileLimit = 10;
    static constexpr int captionLimit = 2200;
    static constexpr int locationLimit = 120;
    // Who may see a post, in the order the choice lists them.
    static const QStringList visibilities;

    explicit NewPostController(QObject* parent = nullptr);

    PickedFiles* files() const { return m_files; }
    int fileMaximum() const { return fileLimit; }
    int captionMaximum() const { return captionLimit; }
    int locationMaximum() const { return locationLimit; }
    bool linkMode() const { return m_linkMode; }
    void setLinkMode(bool linkMode);
    QString visibility() const { return m_visibility; }
    // Anything but one of `visibilities` leaves the choice as it was.
    void setVisibility(const QString& visibility);
    bool busy() const { return m_busy; }
    qreal progress() const { return m_progress; }
    QString error() const { return m_error; }
    // Tests hand in their selector; views use the published plug-in.
    void setFileSelector(FileSelectorInterface* selector) { m_selector = selector; }

    // The files the composer opens with (the first ten of them); the view
    // hands in its `files`, a list of UploadFile or nothing.
    void start(const QList<UploadFile>& files);
    Q_INVOKABLE void startWith(const QVariant& files);
    // Appends what the picker gave, as far as the limit allows.
    void add(const QList<UploadFile>& picked);
    Q_INVOKABLE void choose();
    // Files dropped from the file manager, taken as chosen ones.
    Q_INVOKABLE void addDropped(const QList<QUrl>& urls);
    // Adds the clipboard's picture or files; false when it holds neither
    // (or, into a text field, holds text).
    Q_INVOKABLE bool paste(bool intoText = false);
    Q_INVOKABLE void remove(int index);
    // A thumbnail dropped into a gap of the row (see PickedFiles::move).
    Q_INVOKABLE void reorder(int from, int gap);
    // A thumbnail moved one place left (step -1) or right (+1) by keys.
    Q_INVOKABLE void shift(int index, int step);
    Q_INVOKABLE void publish(const QString& caption, const QString& tags, const QString& location,
                             const QString& people, const QString& link);
    QCoro::Task<> runChoose();
    QCoro::Task<> runPublish(QString caption, QString tags, QString location, QString people, QString link);

Q_SIGNALS:
    void collaboratorsChanged();
    void linkModeChanged();
    void visibilityChanged();
    void aiMadeChanged();
    void busyChanged();
    void progressChanged();
    void errorChanged();

private:
    void setBusy(bool busy);
    void setProgress(qreal progress);
    void setError(const QString& error);
    void failed(std::exception_ptr failure);
    FileSelectorInterface* selector();

    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    FileSelectorInterface* m_selector = nullptr;
    PickedFiles* m_files;
    bool m_linkMode = false;
    QString m_visibility = visibilities.first();
    bool m_aiMade = false;
    bool m_busy = false;
    qreal m_progress = 0;
    QString m_error;
};
