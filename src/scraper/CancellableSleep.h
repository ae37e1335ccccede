#pragma once

#include "platform/CancelToken.h"

#include <QCoroTask>

#include <chrono>

// Waits `duration` on the event loop; a cancel of `cancel` ends the wait at once. Returns normally
// either way: the caller looks at the token.
QCoro::Task<> cancellableSleep(std::chrono::milliseconds duration, CancelToken cancel);
