#pragma once

#include <QLibrary>
#include <QString>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace lumbrel::engine {

// The application library of a project, "app.so" in the project folder,
// loaded at run time. Its entry is
//     extern "C" int lumbrel_app_main(QQuickView* view);
// which prepares the application and sets the view's source; 0 means success.
// It may also export
//     extern "C" void lumbrel_app_prepare(QQmlEngine* engine);
// which the engine calls before it makes the window, so that the application
// can start what takes time (loading its views, reading its stores) while the
// window is made.
class AppLibrary
{
public:
    // Null with *error set when the file is missing, cannot be loaded or has
    // no entry.
    static std::unique_ptr<AppLibrary> load(const QString& projectFolder, QString* error);

    // What failures of the entry start with ("cannot start data/app.so").
    QString failureContext() const;

    // Runs the library's early start on the engine, when it has one.
    void prepare(QQmlEngine* engine);

    // Runs the entry in view. False with *error set when the entry fails or
    // leaves the view without a ready root item.
    bool run(QQuickView* view, QString* error);

private:
    using Entry = int (*)(QQuickView*);
    using Prepare = void (*)(QQmlEngine*);

    AppLibrary() = default;

    QString m_shownName; // how failures name the library
    QLibrary m_library;
    Entry m_entry = nullptr;
    Prepare m_prepare = nullptr;
};

} // namespace lumbrel::engine
