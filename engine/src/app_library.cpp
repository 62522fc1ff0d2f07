#include "app_library.h"

#include "message_capture.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>

#include <exception>

namespace lumbrel::engine {

namespace {

constexpr char entryName[] = "lumbrel_app_main";
constexpr char prepareName[] = "lumbrel_app_prepare";

// QLibrary repeats the file name in front of the loader's own reason.
QString loaderReason(const QLibrary& library)
{
    QString reason = library.errorString();
    const QString repeated = QStringLiteral("Cannot load library %1: ").arg(library.fileName());
    if (reason.startsWith(repeated)) {
        reason = reason.mid(repeated.size());
    }
    if (reason.startsWith(QLatin1Char('(')) && reason.endsWith(QLatin1Char(')'))) {
        reason = reason.mid(1, reason.size() - 2);
    }
    return oneLine(reason);
}

} // namespace

std::unique_ptr<AppLibrary> AppLibrary::load(const QString& projectFolder, QString* error)
{
    const QString folder = QDir::cleanPath(projectFolder);
    const QString path = folder + QStringLiteral("/app.so");
    std::unique_ptr<AppLibrary> app(new AppLibrary);
    // Failures name the library as the program's folder sees it ("data/app.so").
    app->m_shownName = QDir(folder).dirName() + QStringLiteral("/app.so");

    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("cannot load %1: no such file").arg(app->m_shownName);
        return nullptr;
    }
    app->m_library.setFileName(path);
    // Bind every symbol now: a library with a missing dependency fails here
    // instead of crashing later.
    app->m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!app->m_library.load()) {
        *error = QStringLiteral("cannot load %1: %2").arg(app->m_shownName, loaderReason(app->m_library));
        return nullptr;
    }
    app->m_entry = reinterpret_cast<Entry>(app->m_library.resolve(entryName));
    if (!app->m_entry) {
        *error = QStringLiteral("cannot start %1: it has no entry %2").arg(app->m_shownName, QLatin1String(entryName));
        return nullptr;
    }
    app->m_prepare = reinterpret_cast<Prepare>(app->m_library.resolve(prepareName));
    // The library stays loaded for the life of the process: the toolkit keeps
    // pointers into it (types, resources) past any engine.
    return app;
}

QString AppLibrary::failureContext() const
{
    return QStringLiteral("cannot start %1").arg(m_shownName);
}

void AppLibrary::prepare(QQmlEngine* engine)
{
    if (m_prepare) {
        m_prepare(engine);
    }
}

bool AppLibrary::run(QQuickView* view, QString* error)
{
    const auto fail = [&](const QString& reason) {
        *error = oneLine(failureContext() + QStringLiteral(": ") + reason);
        return false;
    };

    int code = 0;
    try {
        code = m_entry(view);
    } catch (const std::exception& e) {
        return fail(QStringLiteral("its entry threw: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return fail(QStringLiteral("its entry threw"));
    }
    if (code != 0) {
        return fail(QStringLiteral("its entry failed with code %1").arg(code));
    }
    if (view->status() == QQuickView::Error) {
        const QList<QQmlError> errors = view->errors();
        return fail(errors.isEmpty() ? QStringLiteral("its view has errors") : errors.first().toString());
    }
    if (view->status() != QQuickView::Ready || !view->rootObject()) {
        return fail(QStringLiteral("its entry set no root item"));
    }
    return true;
}

} // namespace lumbrel::engine
