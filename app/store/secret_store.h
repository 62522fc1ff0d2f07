#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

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
// Windows) through QtKeychain.
class KeychainSecretStore : public SecretStore {
public:
    KeychainSecretStore(QString service, QString key);
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString secret) override;
    QCoro::Task<> remove() override;

private:
    QString m_service;
    QString m_key;
};
