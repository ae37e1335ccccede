#pragma once

#include <QThread>

#include <functional>
#include <memory>

class QObject;

// An object run on a thread of its own, such as a server that must answer whatever the test's
// thread is doing.
namespace OwnThread {

// Starts a thread, moves `object` onto it and runs `start` there; returns once `start` has run.
std::unique_ptr<QThread> start(QObject& object, const std::function<void()>& start);
// Deletes the object's children on that thread (sockets and timers go on the thread they belong
// to), brings the object back to the calling thread and ends the thread.
void end(QObject& object, QThread& thread);

} // namespace OwnThread
