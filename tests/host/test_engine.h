#pragma once

#include "lumbrel_engine.h"

#include <QString>
#include <QTemporaryDir>

class QQmlEngine;
class QQuickWindow;

// An engine with a hidden 640 x 480 view, running the test application from
// a project folder of its own.
class TestEngine
{
public:
    TestEngine();
    ~TestEngine();
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    // A project folder with the test application; empty on failure.
    static QString makeProject(const QTemporaryDir& folder);

    bool isRunning() const { return m_controller != nullptr; }
    QString failure() const { return m_failure; }
    LumbrelViewControllerRef controller() const { return m_controller; }
    LumbrelEngineRef engine() const { return LumbrelViewControllerGetEngine(m_controller); }
    LumbrelViewRef view() const { return LumbrelViewControllerGetView(m_controller); }
    QQmlEngine* qmlEngine() const;
    QQuickWindow* window() const;

private:
    QTemporaryDir m_folder;
    LumbrelViewControllerRef m_controller = nullptr;
    QString m_failure;
};
