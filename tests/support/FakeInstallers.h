/*
 * Supplies lambdas in place of the two installers: they count their calls, keep the progress
 * callback and the cancel token, and then wait in waitForEnd until finish is called. Both installs
 * share ended, failure and token, so one finish ends whichever is running. The lambdas capture
 * this, so the object has to outlive them.
 */
#pragma once

#include "installing/RetroArchInstallerViewModel.h"
#include "platform/Delay.h"

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

// Installers that run until the test ends them, recording what the model asked of them.
struct FakeInstallers {
    int coreInstalls = 0;
    int retroArchInstalls = 0;
    // Counting is all a cancel does; the install keeps waiting until finish is called.
    int coreCancels = 0;
    int retroArchCancels = 0;
    QString coreFileName;
    std::function<void(RetroArchCoreInstaller::Stage)> coreProgress;
    std::function<void(RetroArchInstaller::Stage)> retroArchProgress;
    std::optional<CancelToken> token;
    bool ended = false;
    bool returned = false; // the install has given its outcome to the model's task
    std::exception_ptr failure;

    void finish(std::exception_ptr error = {})
    {
        failure = std::move(error);
        ended = true;
    }

    QCoro::Task<> waitForEnd()
    {
        // Once ended is set it stays set, so an install begun after finish skips this loop.
        while (!ended)
            co_await Delay::wait(std::chrono::milliseconds(1));
        // Set before the rethrow, so that a failed install counts as returned too.
        returned = true;
        if (failure)
            std::rethrow_exception(failure);
    }

    RetroArchInstallerViewModel::Installers installers()
    {
        return {
            [this](QString fileName, std::function<void(RetroArchCoreInstaller::Stage)> progress,
                   CancelToken cancel) -> QCoro::Task<> {
                ++coreInstalls;
                coreFileName = fileName;
                coreProgress = std::move(progress);
                token = cancel;
                return waitForEnd();
            },
            [this] { ++coreCancels; },
            [this](std::function<void(RetroArchInstaller::Stage)> progress,
                   CancelToken cancel) -> QCoro::Task<> {
                ++retroArchInstalls;
                retroArchProgress = std::move(progress);
                token = cancel;
                return waitForEnd();
            },
            [this] { ++retroArchCancels; },
        };
    }
};
