/*
 * Supplies the real pause: a coroutine that awaits Delay::wait.
 */
#include "ui/setup/FlowDelay.h"

#include "platform/Delay.h"

FlowDelay realFlowDelay()
{
    return [](std::chrono::milliseconds delay) -> QCoro::Task<> { co_await Delay::wait(delay); };
}
