#pragma once

#include "api/lumbrel_service.h"
#include "api/models.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>

class Navigator;
class Session;

// Files `post` into the collection the member picks in a bottom sheet (or a
// new one, named at once, or none). `current` puts the check mark; none puts
// it at "no collection". True when the post was filed; false when the member
// dismissed the sheet, anything failed (shown while `place` is there) or
// `place` closed meanwhile.
QCoro::Task<bool> showCollectionPicker(QPointer<QObject> place, QPointer<LumbrelService> service, QPointer<Session> session,
                                       QPointer<Navigator> navigator, PostCard post,
                                       std::optional<qint64> current = std::nullopt);

// The name typed for a new collection, trimmed (possibly empty); none when cancelled.
QCoro::Task<std::optional<QString>> askCollectionName(QPointer<Navigator> navigator);
