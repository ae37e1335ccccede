/*
 * Reads, writes and deletes secrets by wrapping QtKeychain jobs as coroutines. Each operation
 * builds its job with makeJob, awaits it in run, and only then turns the job's error into an
 * Outcome. Errors that an operation doesn't settle itself go to failureOf, which asks the session
 * bus whether a Secret Service exists, to tell an absent keyring from one that failed.
 */
#include "platform/KeychainSecretStore.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QStringList>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");

// Deletion waits for the event loop, because the job's own code may still be on the stack when its
// owner goes out of scope.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
template <typename JobType> using JobPointer = std::unique_ptr<JobType, DeleteLater>;

template <typename JobType> JobPointer<JobType> makeJob(const QString& service, const QString& key)
{
    JobPointer<JobType> job(new JobType(service));
    // With auto-delete on, the job would delete itself after finishing, yet its error and text are
    // read later and JobPointer already owns it.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Runs the job to its end; the job may finish inside start() when the keyring is unreachable.
QCoro::Task<> run(QKeychain::Job* job)
{
    // Connected before start(), so a finish inside it is noticed; awaiting the signal after that
    // would never resume.
    auto finished = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [finished] { *finished = true; });
    job->start();
    if (!*finished)
        co_await qCoro(job, &QKeychain::Job::finished);
}

// QtKeychain reports a missing Secret Service as a generic error, so the bus is asked.
SecretStore::Outcome failureOf(const QKeychain::Job& job)
{
    if ((job.error() == QKeychain::OtherError || job.error() == QKeychain::NoBackendAvailable) &&
        !KeychainSecretStore::secretServiceOnBus())
        return SecretStore::Outcome::noKeyring();
    return SecretStore::Outcome::failure(QStringLiteral("Keyring error: ") + job.errorString());
}

} // namespace

bool KeychainSecretStore::secretServiceOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(secretServiceName))
        return true;
    // Reached when nobody owns the name yet; an invalid reply counts as no service.
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(secretServiceName);
}

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::read(QString service, QString key)
{
    const auto job = makeJob<QKeychain::ReadPasswordJob>(service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError)
        co_return ReadResult{Outcome::success(), job->textData()};
    // A missing entry is an answer: success without a value, distinct from an empty secret.
    if (job->error() == QKeychain::EntryNotFound)
        co_return ReadResult{Outcome::success(), std::nullopt};
    co_return ReadResult{failureOf(*job), std::nullopt};
}

QCoro::Task<SecretStore::Outcome> KeychainSecretStore::write(QString service, QString key, QString value)
{
    const auto job = makeJob<QKeychain::WritePasswordJob>(service, key);
    job->setTextData(value);
    co_await run(job.get());
    co_return job->error() == QKeychain::NoError ? Outcome::success() : failureOf(*job);
}

QCoro::Task<SecretStore::Outcome> KeychainSecretStore::remove(QString service, QString key)
{
    const auto job = makeJob<QKeychain::DeletePasswordJob>(service, key);
    co_await run(job.get());
    // Removing an absent entry succeeds, so the call can be repeated.
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return Outcome::success();
    co_return failureOf(*job);
}
