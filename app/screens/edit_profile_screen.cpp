/*
 * Lets the member pick a new profile photo and save it with a display name and bio. choosePhoto
 * asks the file selector plug-in, found through the QML engine when first needed, for one file and
 * keeps it along with its preview address. save sends the photo, the trimmed bio and the trimmed
 * name, clears saving on both outcomes and emits saved only on success.
 */
#include "edit_profile_screen.h"
#include "nav.h"
#include "store/session.h"
#include "navigator.h"
#include "utils/guarded.h"
#include "widgets/pickers.h"

#include <QQmlEngine>
#include <lumbrel_plugins/file_selector.h>
#include <lumbrel_plugins/plugin_lookup.h>

FileSelectorInterface* EditProfileController::selector()
{
    // The lookup waits until first use, since qmlEngine(this) is known only once QML has created
    // the object. A selector already set through setFileSelector is kept.
    if (!m_selector)
        m_selector = lumbrel::plugins::findPlugin<FileSelectorInterface>(qmlEngine(this));
    return m_selector;
}

void EditProfileController::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

void EditProfileController::choosePhoto()
{
    runChoosePhoto();
}

QCoro::Task<> EditProfileController::runChoosePhoto()
{
    QPointer<EditProfileController> self(this);
    const QList<UploadFile> picked = co_await pickMedia(selector(), this, m_navigator, false, false);
    // An empty pick, such as a cancelled dialog, keeps the photo chosen earlier.
    if (!self || picked.isEmpty())
        co_return;
    m_photo = picked.first();
    m_preview = previewAddress(*m_photo);
    Q_EMIT photoChanged();
}

void EditProfileController::save(const QString& display, const QString& bio)
{
    runSave(display, bio);
}

QCoro::Task<> EditProfileController::runSave(QString display, QString bio)
{
    if (m_saving || !m_service)
        co_return;
    setSaving(true);
    const auto failed = [this](std::exception_ptr failure) {
        Nav(m_session, m_navigator).showApiError(this, failure);
        // On failure the flag is cleared here, because the lines below are skipped when no reply
        // comes.
        setSaving(false);
    };
    const auto reply = co_await guarded(this, m_service->editProfile(m_photo, bio.trimmed(), display.trimmed()), failed);
    if (!reply)
        co_return;
    setSaving(false);
    Q_EMIT saved();
}
