#pragma once

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QEventLoop>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// Runs a task to its end on a nested event loop and hands back its result
// or rethrows its failure, also when it finished before its first wait.
template<typename T>
T await(QCoro::Task<T>&& task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline void await(QCoro::Task<>&& task)
{
    await([](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    }(std::move(task)));
}

class QQuickItem;
class QColor;

// Whether a Text item shows its text as typed: plain text, as wide as the
// literal string in its font (so "<b>x</b>" is not a bold x).
bool showsLiterally(QQuickItem* text);

// The contrast ratio (1 to 21) of two colours, as accessibility guidelines
// measure it; 4.5 or more reads well at small sizes.
double contrast(const QColor& a, const QColor& b);

// One T in memory of its own. `end()` destroys it and fills that memory with
// garbage, so a pointer kept past its end crashes at its first use instead of
// quietly reading what was left there.
template<typename T>
class Perishable {
public:
    Perishable() : m_object(new (m_memory) T) {}
    ~Perishable() { end(); }
    T* get() const { return m_object; }
    void end()
    {
        if (!m_object)
            return;
        m_object->~T();
        m_object = nullptr;
        std::memset(m_memory, 0xA5, sizeof m_memory);
    }

private:
    alignas(T) unsigned char m_memory[sizeof(T)];
    T* m_object;
};

// A small green PNG picture, as a server would send one.
QByteArray greenPng();

// Writes content to path, making its folders; the test fails when it cannot.
void writeFile(const QString& path, const QByteArray& content);

// Collects every warning Qt prints while it lives (QML warnings among them),
// so a test can insist there were none.
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    QStringList warnings() const;

private:
    QtMessageHandler m_previous;
};

// Points HOME and the XDG folders at a fresh temporary folder, so per-user
// files never touch the real ones.
class IsolatedHome {
public:
    // Reuses `existing` when given (it stays), else makes a new folder.
    explicit IsolatedHome(const QString& existing = {});
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
