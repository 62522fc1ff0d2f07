#include "secret_store.h"
#include "key_value_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace {

// A secret service that waits on a prompt nobody answers must not hold up
// signing in: after this long the storage counts as failed.
constexpr std::chrono::seconds jobLimit{10};

// The thread every keychain job runs on. Its D-Bus round trips then never
// wait for a busy UI thread (the views being built at start). Ended with the
// application.
QObject* keychainThread()
{
    static QObject* const home = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("keychain"));
        auto* object = new QObject;
        object->moveToThread(thread);
        QObject::connect(thread, &QThread::finished, object, &QObject::deleteLater);
        thread->start();
        qAddPostRoutine([] {
            QThread* running = keychainThread()->thread();
            running->quit();
            running->wait();
            delete running;
        });
        return object;
    }();
    return home;
}

} // namespace

// One keychain job: started on the keychain thread, its outcome left here for
// the thread that waits for it. The waiter's timer lives on the waiter's
// thread and is deleted there.
struct KeychainSecretStore::Job {
    QMutex mutex;
    std::optional<Outcome> outcome;
    std::unique_ptr<QTimer, void (*)(QTimer*)> wake{new QTimer, [](QTimer* timer) { timer->deleteLater(); }};
    QDeadlineTimer limit{jobLimit};

    std::optional<Outcome> takeOutcome()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(outcome, std::nullopt);
    }
};

KeychainSecretStore::KeychainSecretStore(QString service, QString key)
    : m_service(std::move(service)), m_key(std::move(key)), m_firstRead(start(Kind::Read))
{
}

KeychainSecretStore::~KeychainSecretStore() = default;

std::shared_ptr<KeychainSecretStore::Job> KeychainSecretStore::start(Kind kind, QString secret)
{
    auto job = std::make_shared<Job>();
    job->wake->setSingleShot(true);
    QMetaObject::invokeMethod(keychainThread(), [job, kind, service = m_service, key = m_key, secret] {
        QKeychain::Job* running = nullptr;
        switch (kind) {
        case Kind::Read:
            running = new QKeychain::ReadPasswordJob(service);
            break;
        case Kind::Write: {
            auto* writing = new QKeychain::WritePasswordJob(service);
            writing->setTextData(secret);
            running = writing;
            break;
        }
        case Kind::Remove:
            running = new QKeychain::DeletePasswordJob(service);
            break;
        }
        running->setKey(key);
        running->setAutoDelete(true);
        // Read here, on the keychain thread, while the job still exists.
        QObject::connect(running, &QKeychain::Job::finished, [job](QKeychain::Job* done) {
            Outcome outcome{done->error(), QString()};
            if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                outcome.text = reading->textData();
            {
                QMutexLocker lock(&job->mutex);
                job->outcome = std::move(outcome);
            }
            QTimer* wake = job->wake.get();
            QMetaObject::invokeMethod(wake, [wake] { wake->start(0); });
        });
        running->start();
    });
    return job;
}

// The wait belongs to this coroutine alone: it ends at the job's outcome or at
// the limit, whichever comes first, whatever becomes of the job.
QCoro::Task<KeychainSecretStore::Outcome> KeychainSecretStore::outcomeOf(std::shared_ptr<Job> job)
{
    if (auto outcome = job->takeOutcome())
        co_return *outcome;
    job->wake->start(int(job->limit.remainingTime()));
    co_await *job->wake;
    co_return job->takeOutcome().value_or(Outcome{});
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read()
{
    auto job = std::exchange(m_firstRead, nullptr);
    if (!job)
        job = start(Kind::Read);
    const auto outcome = co_await outcomeOf(std::move(job));
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        throw StoreError("the secret storage cannot be read");
    co_return outcome.text;
}

QCoro::Task<> KeychainSecretStore::write(QString secret)
{
    // A read started before would answer with the entry as it was.
    m_firstRead.reset();
    const auto outcome = co_await outcomeOf(start(Kind::Write, std::move(secret)));
    if (outcome.error != QKeychain::NoError)
        throw StoreError("the secret storage cannot be written");
}

QCoro::Task<> KeychainSecretStore::remove()
{
    m_firstRead.reset();
    const auto outcome = co_await outcomeOf(start(Kind::Remove));
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw StoreError("the secret storage cannot be changed");
}
