/*
 * Moves an object to a new thread and back; both ways wait on a blocking queued call, so the
 * caller must be on another thread.
 */
#include "support/OwnThread.h"

#include <QObject>

namespace OwnThread {

std::unique_ptr<QThread> start(QObject& object, const std::function<void()>& start)
{
    auto thread = std::make_unique<QThread>();
    thread->start();
    object.moveToThread(thread.get());
    QMetaObject::invokeMethod(&object, start, Qt::BlockingQueuedConnection);
    return thread;
}

void end(QObject& object, QThread& thread)
{
    QThread* const owner = QThread::currentThread();
    QMetaObject::invokeMethod(
        &object,
        [&object, owner] {
            // Deleting a child changes the parent's list, so qDeleteAll needs a copy.
            const QObjectList children = object.children();
            qDeleteAll(children);
            object.moveToThread(owner);
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

} // namespace OwnThread
