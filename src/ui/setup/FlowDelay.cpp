#include "ui/setup/FlowDelay.h"

#include <QCoro/QCoroTimer>

FlowDelay realFlowDelay()
{
    return [](std::chrono::milliseconds delay) -> QCoro::Task<> { co_await QCoro::sleepFor(delay); };
}
