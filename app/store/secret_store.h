#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <qt6keychain/keychain.h>

// The protected per-user secret storage holding one entry. Every operation
// throws StoreError when the storage cannot be reached.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    virtual QCoro::Task<> write(QString secret) = 0;
    virtual QCoro::Task<> remove() = 0;
};

// The system's secret service (Secret Service on Linux, Credential Manager on
// Windows) through QtKeychain. Its jobs run on a thread of their own. The
// entry is read as soon as the store is made, so that the first read() (the
// session's start) usually finds it there and need not wait.
class KeychainSecretStore : public SecretStore {
public:
    KeychainSecretStore(QString service, QString key);
    ~KeychainSecretStore() override;
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString secret) override;
    QCoro::Task<> remove() override;

private:
    enum class Kind { Read, Write, Remove };
    struct Outcome {
        QKeychain::Error error = QKeychain::OtherError; // kept when the job never ends
        QString text;
    };
    struct Job;

    std::shared_ptr<Job> start(Kind kind, QString secret = {});
    static QCoro::Task<Outcome> outcomeOf(std::shared_ptr<Job> job);

    QString m_service;
    QString m_key;
    std::shared_ptr<Job> m_firstRead;
};
