/*
 * Drives a RetroArchInstallerViewModel against FakeInstallers, which count installs and cancels,
 * hand back the progress callbacks and cancel token they received, and return or throw when
 * finish() is called. A typical test builds the model in its confirm phase, calls start(), pumps
 * the Qt event loop until the fake has been entered, then feeds it stage reports or an outcome and
 * compares the phase. The pumping matters because the install begins only after start() has
 * returned, and its end reaches the model through the event loop too. The fake is declared before
 * the model throughout, so it is destroyed after it.
 */
#include "installing/RetroArchInstallerViewModel.h"
#include "installing/DownloadError.h"
#include "installing/SafeInstallError.h"
#include "platform/TaskCancelled.h"
#include "support/EventLoop.h"
#include "support/FakeInstallers.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <memory>

using Phase = RetroArchInstallerViewModel::Phase;
using CoreStage = RetroArchCoreInstaller::Stage;
using RAStage = RetroArchInstaller::Stage;

// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of Phase and not in the anonymous one below. Without it a failed comparison would print Phase as
// raw bytes.
void PrintTo(const Phase& phase, std::ostream* out)
{
    switch (phase.kind()) {
    // Prints "none" for a stage without a fraction, so that it can be told from a progress of 0. A
    // download at 0.42 reads running(installer_stage_downloading, 0.420000).
    case Phase::Kind::running:
        *out << "running(" << phase.stageKey().toStdString() << ", "
             << (phase.progress() ? std::to_string(*phase.progress()) : std::string("none")) << ')';
        break;
    case Phase::Kind::failure:
        *out << "failure(" << phase.message().toStdString() << ')';
        break;
    case Phase::Kind::confirm:
        *out << "confirm";
        break;
    case Phase::Kind::success:
        *out << "success";
        break;
    }
}

namespace {

// The only target made with a file name, which the start test compares with the name the fake core
// installer was given.
const RetroArchInstallTarget coreTarget = RetroArchInstallTarget::core(QStringLiteral("snes9x_libretro.so"));

// The outcome and cancel tests loop over this list, so a new kind of target gets no coverage there
// until it is added here.
std::vector<RetroArchInstallTarget> allTargets()
{
    return {coreTarget, RetroArchInstallTarget::retroArch(), RetroArchInstallTarget::updateRetroArch()};
}

// Starts the model and waits until its installer runs.
void startAndWait(RetroArchInstallerViewModel& model, const FakeInstallers& fake)
{
    model.start();
    // Expects a fake whose counters are still zero; with a used one the wait would end at once. A
    // failed ASSERT leaves only this helper, so the calling test would carry on.
    ASSERT_TRUE(processEventsUntil([&] { return fake.coreInstalls + fake.retroArchInstalls > 0; }));
}

} // namespace

TEST(RetroArchInstallerViewModel, StartShowsTheTargetsFirstStageThenRunsItsInstaller)
{
    struct Case {
        RetroArchInstallTarget target;
        Phase first;
        int coreInstalls;
        int retroArchInstalls;
    };
    // A core install opens with its download, whose fraction is known to be 0.0, while the
    // RetroArch targets open with resolving, which has no fraction at all.
    const std::vector<Case> cases{
        {coreTarget, Phase::running(QStringLiteral("installer_core_stage_downloading"), 0.0), 1, 0},
        {RetroArchInstallTarget::retroArch(),
         Phase::running(QStringLiteral("installer_stage_resolving"), std::nullopt), 0, 1},
        // An update is the very same install; only the sheet's texts differ.
        {RetroArchInstallTarget::updateRetroArch(),
         Phase::running(QStringLiteral("installer_stage_resolving"), std::nullopt), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.target.kind()));
        FakeInstallers fake;
        RetroArchInstallerViewModel model(c.target, fake.installers());
        EXPECT_EQ(model.phase(), Phase::confirm());
        EXPECT_FALSE(model.hasRunningTask());

        // Attached after construction and before start(), so the count of 1 below belongs to
        // start() alone.
        QSignalSpy changes(&model, &RetroArchInstallerViewModel::phaseChanged);
        model.start();
        // Read before any event is processed: start() has to set the first stage itself and not
        // leave it to the task, or the sheet would still show confirm.
        EXPECT_EQ(model.phase(), c.first);
        EXPECT_EQ(changes.count(), 1);
        EXPECT_TRUE(model.hasRunningTask());
        // The installer begins only once start() has returned.
        EXPECT_EQ(fake.coreInstalls + fake.retroArchInstalls, 0);

        ASSERT_TRUE(processEventsUntil([&] { return fake.coreInstalls + fake.retroArchInstalls > 0; }));
        EXPECT_EQ(fake.coreInstalls, c.coreInstalls);
        EXPECT_EQ(fake.retroArchInstalls, c.retroArchInstalls);
        if (c.coreInstalls) {
            EXPECT_EQ(fake.coreFileName, coreTarget.fileName());
        }
        // Lets the waiting fake return. The model hears of it through the event loop, hence the
        // polling on the next line.
        fake.finish();
        ASSERT_TRUE(processEventsUntil([&] { return model.phase() == Phase::success(); }));
    }
}

TEST(RetroArchInstallerViewModel, StageReportsBecomeKeysAndProgress)
{
    struct RACase {
        RAStage report;
        Phase expected;
    };
    const auto running = [](const char* key, std::optional<double> progress) {
        return Phase::running(QString::fromUtf8(key), progress);
    };
    // The order of the rows matters, because one model receives them in turn: the finished row
    // expects the phase that installingShaders left behind. Resolving is also the phase a
    // RetroArch install begins in, so as the first row it would pass even if the report were
    // ignored; at the end it has to replace another stage.
    const std::vector<RACase> retroArchReports{
        {RAStage::downloading(0.42), running("installer_stage_downloading", 0.42)},
        {RAStage::of(RAStage::Kind::mounting), running("installer_stage_mounting", std::nullopt)},
        {RAStage::of(RAStage::Kind::installing), running("installer_stage_installing", std::nullopt)},
        {RAStage::of(RAStage::Kind::verifying), running("installer_stage_verifying", std::nullopt)},
        {RAStage::of(RAStage::Kind::configuring), running("installer_stage_configuring", std::nullopt)},
        {RAStage::downloadingShaders(0.5), running("installer_stage_downloading_shaders", 0.5)},
        {RAStage::of(RAStage::Kind::installingShaders),
         running("installer_stage_installing_shaders", std::nullopt)},
        // The finished report leaves the phase as it was; success waits for the install to return.
        {RAStage::of(RAStage::Kind::finished), running("installer_stage_installing_shaders", std::nullopt)},
        {RAStage::of(RAStage::Kind::resolving), running("installer_stage_resolving", std::nullopt)},
    };
    {
        FakeInstallers fake;
        RetroArchInstallerViewModel model(RetroArchInstallTarget::retroArch(), fake.installers());
        startAndWait(model, fake);
        for (const RACase& c : retroArchReports) {
            // The callback is called directly and the phase compared with no event processing in
            // between, so a report made on this thread has to take effect at once.
            fake.retroArchProgress(c.report);
            EXPECT_EQ(model.phase(), c.expected);
        }
        // Ends the install before the model and the fake go out of scope. The result of the wait
        // is dropped here; the core half below does check for success.
        fake.finish();
        processEventsUntil([&] { return model.phase() == Phase::success(); });
    }

    struct CoreCase {
        CoreStage report;
        Phase expected;
    };
    // These rows build on each other as well: 0.25 differs from the 0.0 that start() sets, and
    // finished has to keep the installing stage.
    const std::vector<CoreCase> coreReports{
        {CoreStage::downloading(0.25), running("installer_core_stage_downloading", 0.25)},
        {CoreStage::extracting(), running("installer_core_stage_extracting", std::nullopt)},
        {CoreStage::installing(), running("installer_core_stage_installing", std::nullopt)},
        {CoreStage::finished(), running("installer_core_stage_installing", std::nullopt)},
    };
    FakeInstallers fake;
    RetroArchInstallerViewModel model(coreTarget, fake.installers());
    startAndWait(model, fake);
    for (const CoreCase& c : coreReports) {
        fake.coreProgress(c.report);
        EXPECT_EQ(model.phase(), c.expected);
    }
    fake.finish();
    EXPECT_TRUE(processEventsUntil([&] { return model.phase() == Phase::success(); }));
}

TEST(RetroArchInstallerViewModel, HowTheInstallEndsDecidesThePhase)
{
    struct Case {
        const char* name;
        // An empty pointer makes the fake return normally; any other is thrown out of the install.
        std::exception_ptr error;
        Phase expected;
    };
    // Both kinds of cancellation lead back to confirm and their text is dropped, so "Operation
    // canceled" is never shown as a failure. Every other error becomes a failure carrying its own
    // text, down to the what() of a plain std::runtime_error. The flag given to SafeInstallError
    // leaves no trace in the phase.
    const std::vector<Case> cases{
        {"returns", {}, Phase::success()},
        {"download cancelled",
         std::make_exception_ptr(
             DownloadError(DownloadError::Kind::cancelled, QStringLiteral("Operation canceled"))),
         Phase::confirm()},
        {"task cancelled", std::make_exception_ptr(TaskCancelled()), Phase::confirm()},
        {"staged install failed",
         std::make_exception_ptr(
             SafeInstallError(QStringLiteral("The installed x failed verification."), true)),
         Phase::failure(QStringLiteral("The installed x failed verification."))},
        {"installer's own error",
         std::make_exception_ptr(
             RetroArchCoreInstaller::InstallError(QStringLiteral("Failed to extract the downloaded core."))),
         Phase::failure(QStringLiteral("Failed to extract the downloaded core."))},
        {"HTTP status",
         std::make_exception_ptr(DownloadError(DownloadError::Kind::httpStatus,
                                               QStringLiteral("Server returned HTTP 404 for x."), 404)),
         Phase::failure(QStringLiteral("Server returned HTTP 404 for x."))},
        {"any other error", std::make_exception_ptr(std::runtime_error("disk full")),
         Phase::failure(QStringLiteral("disk full"))},
    };
    for (const Case& c : cases) {
        // Seven endings times three targets give 21 fresh models. The core installer's own error
        // type is thrown at the RetroArch targets too, so the mapping may not depend on the
        // target.
        for (const RetroArchInstallTarget& target : allTargets()) {
            SCOPED_TRACE(std::string(c.name) + " / target " + std::to_string(int(target.kind())));
            FakeInstallers fake;
            RetroArchInstallerViewModel model(target, fake.installers());
            startAndWait(model, fake);
            fake.finish(c.error);
            // Waits for any phase other than running instead of the expected one, so a wrong
            // ending fails at once with both phases printed and not by a timeout.
            EXPECT_TRUE(processEventsUntil([&] { return model.phase().kind() != Phase::Kind::running; }));
            EXPECT_EQ(model.phase(), c.expected);
        }
    }
}

TEST(RetroArchInstallerViewModel, CancelStopsTheTaskAndTheDownloadAndReturnsToConfirm)
{
    for (const RetroArchInstallTarget& target : allTargets()) {
        SCOPED_TRACE(int(target.kind()));
        // Selects which pair of counters must move; the cancel of the other installer has to stay
        // at 0.
        const bool core = target.kind() == RetroArchInstallTarget::Kind::core;
        FakeInstallers fake;
        RetroArchInstallerViewModel model(target, fake.installers());

        // Nothing running: the installer's cancel is still called, and nothing else changes.
        model.cancel();
        EXPECT_EQ(model.phase(), Phase::confirm());
        EXPECT_EQ(core ? fake.coreCancels : fake.retroArchCancels, 1);

        startAndWait(model, fake);
        // Kept for the comparison after cancel(), since the first stage differs between the
        // targets.
        const Phase running = model.phase();
        model.cancel();
        EXPECT_TRUE(fake.token->isCancelled());
        // Between cancel() and the end of the install the two answers differ: no task counts as
        // running any more, yet the phase still shows the running stage.
        EXPECT_FALSE(model.hasRunningTask());
        // Two calls by now, one from the idle cancel above and one from this cancel.
        EXPECT_EQ(core ? fake.coreCancels : fake.retroArchCancels, 2);
        EXPECT_EQ(core ? fake.retroArchCancels : fake.coreCancels, 0);
        EXPECT_EQ(model.phase(), running); // until the install has stopped

        fake.finish(std::make_exception_ptr(TaskCancelled()));
        EXPECT_TRUE(processEventsUntil([&] { return model.phase() == Phase::confirm(); }));

        // From confirm the user may start again.
        FakeInstallers second;
        // A new fake and a new model for the same target: the earlier cancellation must not carry
        // over into the new token or the new outcome.
        RetroArchInstallerViewModel again(target, second.installers());
        startAndWait(again, second);
        EXPECT_FALSE(second.token->isCancelled());
        second.finish();
        EXPECT_TRUE(processEventsUntil([&] { return again.phase() == Phase::success(); }));
    }
}

TEST(RetroArchInstallerViewModel, CancelBeforeTheInstallBeginsInstallsNothing)
{
    FakeInstallers fake;
    RetroArchInstallerViewModel model(coreTarget, fake.installers());
    // No events are processed between the two calls, so the cancel arrives before the installer
    // has been entered. The model still has to find its way back to confirm, though no installer
    // will ever report an end.
    model.start();
    model.cancel();
    EXPECT_TRUE(processEventsUntil([&] { return model.phase() == Phase::confirm(); }));
    EXPECT_EQ(fake.coreInstalls, 0);
}

TEST(RetroArchInstallerViewModel, AModelDeletedEarlyOrMidwayIsLeftAlone)
{
    {
        // Deleted before its task begins: no install at all.
        FakeInstallers fake;
        // Held by pointer so that the model can be destroyed at a chosen moment while the fake
        // lives on.
        auto model = std::make_unique<RetroArchInstallerViewModel>(RetroArchInstallTarget::retroArch(),
                                                                   fake.installers());
        model->start();
        model.reset();
        // Gives a start that is still queued its chance to run; without this the zero below would
        // prove nothing.
        drainEvents();
        EXPECT_EQ(fake.retroArchInstalls, 0);
    }
    // Deleted while the installer works: later reports and the outcome reach nothing.
    FakeInstallers fake;
    auto model = std::make_unique<RetroArchInstallerViewModel>(coreTarget, fake.installers());
    startAndWait(*model, fake);
    model.reset();
    // The fake still holds the callback it got from the model, and calling it now must not reach
    // into the destroyed object.
    fake.coreProgress(CoreStage::extracting());
    fake.finish(std::make_exception_ptr(std::runtime_error("too late")));
    // The install itself runs to its end without a model. The second drain then delivers whatever
    // was queued by that end, which is where a stale pointer would be used.
    EXPECT_TRUE(processEventsUntil([&] { return fake.returned; }));
    drainEvents();
    EXPECT_EQ(fake.coreInstalls, 1);
}
