#pragma once

#include "store/key_value_store.h"
#include "store/secret_store.h"

#include <memory>

// An in-memory secret storage whose contents and failures tests control.
// The state is shared so a test keeps a handle after handing the store over.
class MemorySecretStore : public SecretStore {
public:
    struct State {
        std::optional<QString> secret;
        bool broken = false;
        int writes = 0;
    };

    explicit MemorySecretStore(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    QCoro::Task<std::optional<QString>> read() override
    {
        if (m_state->broken)
            throw StoreError("no secret service");
        co_return m_state->secret;
    }
    QCoro::Task<> write(QString secret) override
    {
        if (m_state->broken)
            throw StoreError("no secret service");
        ++m_state->writes;
        m_state->secret = secret;
        co_return;
    }
    QCoro::Task<> remove() override
    {
        if (m_state->broken)
            throw StoreError("no secret service");
        m_state->secret.reset();
        co_return;
    }

private:
    std::shared_ptr<State> m_state;
};
