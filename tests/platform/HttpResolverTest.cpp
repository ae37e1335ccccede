#include "platform/HttpTransfer.h"
#include "support/ChildRole.h"
#include "support/EventLoop.h"
#include "support/HangBound.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <netdb.h>
#include <unistd.h>

using Kind = HttpTransferError::Kind;
using std::chrono::milliseconds;

namespace {

// A reserved name whose resolution hangs, as with a name server that never answers.
constexpr const char* hangingHost = "resolver-hangs.invalid";

// While a case runs, resolutions of the reserved name hang until it ends, or give up after a bound
// that only a stop waiting for them ever sees pass.
struct HangingResolver {
    std::mutex mutex;
    std::condition_variable released;
    bool hanging = false;
    int entered = 0;
    int gaveUp = 0;

    void hang()
    {
        std::unique_lock lock(mutex);
        ++entered;
        if (!released.wait_for(lock, hangBound(std::chrono::seconds(5)), [this] { return !hanging; }))
            ++gaveUp;
    }
    void setHanging(bool on)
    {
        {
            std::lock_guard lock(mutex);
            hanging = on;
        }
        released.notify_all();
    }
    int enteredCount()
    {
        std::lock_guard lock(mutex);
        return entered;
    }
    int gaveUpCount()
    {
        std::lock_guard lock(mutex);
        return gaveUp;
    }
};

// Never destroyed: a resolution left to finish on its own may outlive the test's statics.
HangingResolver& hangingResolver()
{
    static auto* resolver = new HangingResolver;
    return *resolver;
}

QUrl hangingUrl()
{
    return QUrl(QStringLiteral("https://%1/game").arg(QLatin1String(hangingHost)));
}

} // namespace

// Replaces the C library's for this test program: only the reserved name hangs.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    using Resolve = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Resolve>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node && std::strcmp(node, hangingHost) == 0) {
        hangingResolver().hang();
        return EAI_NONAME;
    }
    return real(node, service, hints, result);
}

TEST(HttpResolver, EveryWayATransferStopsReturnsWithoutWaitingForTheResolver)
{
    using Stop = std::function<void(HttpTransfer::Options&, HttpTransferSession*&)>;
    struct Case {
        const char* name;
        milliseconds idleTimeout;
        std::optional<milliseconds> deadline;
        Stop stop; // once the name is being resolved; none: a time limit stops it
        Kind kind;
    };
    const std::vector<Case> cases{
        {"cancelled", milliseconds(60000), std::nullopt,
         [](HttpTransfer::Options& options, HttpTransferSession*&) { options.cancel.cancel(); },
         Kind::cancelled},
        {"idle past the time-out", milliseconds(50), std::nullopt, {}, Kind::timedOut},
        {"past the deadline", milliseconds(60000), milliseconds(50), {}, Kind::timedOut},
        {"the session deleted", milliseconds(60000), std::nullopt,
         [](HttpTransfer::Options&, HttpTransferSession*& session) {
             delete std::exchange(session, nullptr);
         },
         Kind::network},
    };
    HangingResolver& resolver = hangingResolver();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* session = new HttpTransferSession;
        HttpTransfer::Options options;
        options.maxBytes = 100;
        options.deadline = c.deadline;
        const HttpTransferRequest request(hangingUrl(), c.idleTimeout);
        const int entered = resolver.enteredCount();
        const int gaveUp = resolver.gaveUpCount();
        resolver.setHanging(true);

        const auto outcome = startTask(HttpTransfer::get(*session, request, options));
        if (c.stop) {
            ASSERT_TRUE(processEventsUntil([&] { return resolver.enteredCount() > entered; }));
            c.stop(options, session);
        }
        processEventsUntil([&] { return outcome->done; });
        // The transfer ended while the name was still being resolved.
        EXPECT_EQ(resolver.gaveUpCount(), gaveUp);
        resolver.setHanging(false);
        delete session;

        ASSERT_TRUE(outcome->done);
        const auto error = outcome->errorAs<HttpTransferError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind) << error->what();
    }
}

namespace {

// Exit code of a program whose end waited for the resolver.
constexpr int waitedAtExit = 3;

} // namespace

// Ends while a transfer on the shared session waits for a name that never resolves.
ZORVANE_CHILD_ROLE(EndWhileResolving)
{
    HangingResolver& resolver = hangingResolver();
    resolver.setHanging(true);
    // Runs once the application and the shared session are gone.
    std::atexit([] {
        if (hangingResolver().gaveUpCount() > 0)
            _exit(waitedAtExit);
    });
    HttpTransfer::Options options;
    options.maxBytes = 100;
    [[maybe_unused]] const auto outcome = startTask(
        HttpTransfer::get(HttpTransferSession::shared(), HttpTransferRequest(hangingUrl()), options));
    return processEventsUntil([&] { return resolver.enteredCount() > 0; }) ? 0 : 1;
}

TEST(HttpResolver, TheProgramEndsWithoutWaitingForTheResolver)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildRole::variable), QStringLiteral("EndWhileResolving"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(int(hangBound(std::chrono::seconds(60)).count())));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}
