#pragma once

#include <QObject>

// A scan waiting for the running one to end; the callers that joined it wait for `ended`.
class QueuedScan : public QObject {
    Q_OBJECT
  signals:
    void ended();
};
