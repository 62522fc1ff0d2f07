#pragma once

#include "api/api.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>

class ApiException;
class FileSelectorInterface;
class Navigator;
class Session;
class QMimeData;
class QUrl;

// Whether a picked file's name is a video's (by its extension).
bool isVideoName(const QString& name);

// Lets the member choose photos (and videos, when `videos`) and reads them
// into upload files: pictures into memory at once, so their thumbnails can be
// drawn, videos as paths, streamed only when sent. Empty when the member
// cancelled or a file could not be opened; the latter is told at the bottom
// of the window while `place` is still there.
QCoro::Task<QList<UploadFile>> pickMedia(FileSelectorInterface* selector, QPointer<QObject> place,
                                         QPointer<Navigator> navigator, bool multiple = true, bool videos = true);

// What a thumbnail draws for a picked file: the picture's bytes as a data
// address, or empty for a video or a file held only as a path.
QString previewAddress(const UploadFile& file);

// Files dropped from the file manager, taken as pickMedia takes chosen ones
// (only the first unless `multiple`). A file that is neither a photo nor a
// video (a photo, without `videos`) refuses the whole drop: nothing is given
// back and the member is told why at the bottom of the window.
QList<UploadFile> droppedMedia(const QList<QUrl>& urls, QPointer<Navigator> navigator, bool multiple = true,
                               bool videos = true);

// Whether a paste of `data` is for a composer: file addresses or picture
// data. Into a text field, text in the clipboard is that field's to paste.
bool offersMedia(const QMimeData* data, bool intoText = false);

// What a paste of `data` adds: file addresses as a drop of them, picture data
// as a picture file held in memory.
QList<UploadFile> pastedMedia(const QMimeData* data, QPointer<Navigator> navigator, bool multiple = true,
                              bool videos = true);

// What a composer shows when its upload failed, in English for t(): the
// server's message, except for refusals its words may not explain (too
// large, a kind of file it does not take), or the network's failure. Empty
// when the app took it over: an expired session, or rules to accept.
QString uploadFailure(std::exception_ptr failure, QObject* place, Session* session, Navigator* navigator);
