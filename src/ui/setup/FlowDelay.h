#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

// A pause inside a screen's flow; tests give one that returns at once or when they say.
using FlowDelay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

// Waits on a timer of the event loop.
FlowDelay realFlowDelay();
