#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

// Tells the waiters of a SharedTask that its result is in.
class SharedTaskSignal : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void finished();
};

// One running operation that any number of callers await for the same
// result (a load or download that runs once however many ask). The task
// must not throw.
template<typename T>
class SharedTask {
public:
    explicit SharedTask(QCoro::Task<T> task) : m_state(std::make_shared<State>())
    {
        run(m_state, std::move(task));
    }

    bool isFinished() const { return m_state->value.has_value(); }
    QCoro::Task<T> result() const { return wait(m_state); }

private:
    struct State {
        SharedTaskSignal signal;
        std::optional<T> value;
    };

    static QCoro::Task<> run(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        state->value = co_await std::move(task);
        Q_EMIT state->signal.finished();
    }
    static QCoro::Task<T> wait(std::shared_ptr<State> state)
    {
        if (!state->value)
            co_await qCoro(&state->signal, &SharedTaskSignal::finished);
        co_return *state->value;
    }

    std::shared_ptr<State> m_state;
};
