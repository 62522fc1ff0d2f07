#include "secret_store.h"
#include "key_value_store.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <chrono>
#include <qt6keychain/keychain.h>

namespace {

// A secret service that waits on a prompt nobody answers must not hold up
// signing in: after this long the storage counts as failed.
constexpr std::chrono::seconds jobLimit{10};

struct JobOutcome {
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Runs a keychain job to its end or to the limit. The wait belongs to this
// coroutine alone: a job may finish inside start() itself and deletes itself
// afterwards, so neither its signal's timing nor its lifetime may decide
// whether the caller ever resumes.
QCoro::Task<JobOutcome> run(QKeychain::Job* job)
{
    job->setAutoDelete(true);
    JobOutcome outcome;
    QTimer wake;
    wake.setSingleShot(true);
    QObject::connect(job, &QKeychain::Job::finished, &wake, [&outcome, &wake](QKeychain::Job* done) {
        outcome.error = done->error();
        if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome.text = reading->textData();
        wake.start(0);
    });
    wake.start(jobLimit);
    job->start();
    co_await wake;
    co_return outcome;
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
    const auto outcome = co_await run(job);
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        throw StoreError("the secret storage cannot be read");
    co_return outcome.text;
}

QCoro::Task<> KeychainSecretStore::write(QString secret)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_key);
    job->setTextData(secret);
    const auto outcome = co_await run(job);
    if (outcome.error != QKeychain::NoError)
        throw StoreError("the secret storage cannot be written");
}

QCoro::Task<> KeychainSecretStore::remove()
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(m_key);
    const auto outcome = co_await run(job);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw StoreError("the secret storage cannot be changed");
}
