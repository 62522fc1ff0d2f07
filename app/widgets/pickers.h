#pragma once

#include "api/api.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class FileSelectorInterface;
class Navigator;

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
