#include "secret_store.h"
#include "key_value_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

// Runs a keychain job to its end; the job deletes itself afterwards.
QCoro::Task<QKeychain::Error> run(QKeychain::Job* job)
{
    job->setAutoDelete(true);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await finished;
    co_return job->error();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, QString key)
    : m_service(std::move(service)), m_key(std::move(key))
{
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read()
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_key);
    QString secret;
    QObject::connect(job, &QKeychain::Job::finished, job, [&secret, job] { secret = job->textData(); });
    const auto error = co_await run(job);
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError)
        throw StoreError("the secret storage cannot be read");
    co_return secret;
}

QCoro::Task<> KeychainSecretStore::write(QString secret)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_key);
    job->setTextData(secret);
    if (co_await run(job) != QKeychain::NoError)
        throw StoreError("the secret storage cannot be written");
}

QCoro::Task<> KeychainSecretStore::remove()
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(m_key);
    const auto error = co_await run(job);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw StoreError("the secret storage cannot be changed");
}
