#include "secret_store.h"
#include "key_value_store.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <chrono>
#include <qt6keychain/keychain.h>

namespace {

// A secret service that waits on a prompt nobody answers must not hold up
// signing in: after this long the storage counts as failed.
constexpr std::chrono::seconds jobLimit{10};

// Runs a keychain job to its end; the job deletes itself afterwards.
QCoro::Task<QKeychain::Error> run(QKeychain::Job* job)
{
    job->setAutoDelete(true);
    QPointer<QKeychain::Job> alive(job);
    // Connected before the job starts, so its end cannot slip by.
    auto finished = qCoro(job, &QKeychain::Job::finished, jobLimit);
    job->start();
    const auto done = co_await std::move(finished);
    if (!done || !alive)
        co_return QKeychain::OtherError;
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
    QPointer<QKeychain::ReadPasswordJob> alive(job);
    const auto error = co_await run(job);
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError)
        throw StoreError("the secret storage cannot be read");
    // Still inside the job's finished signal, so the job is alive here.
    co_return alive ? alive->textData() : QString();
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
