#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

// A pool of its own whose threads are all busy until released (or destroyed), so work a window
// queues there stays pending while a test looks at the window's waiting face.
class PoolHold {
  public:
    PoolHold()
    {
        for (int i = 0; i < m_pool.maxThreadCount(); ++i)
            m_pool.start([released = m_released] { released->acquire(); });
    }
    ~PoolHold()
    {
        release();
        m_pool.waitForDone();
    }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    QThreadPool* pool() { return &m_pool; }
    void release() { m_released->release(m_pool.maxThreadCount()); }

  private:
    std::shared_ptr<QSemaphore> m_released = std::make_shared<QSemaphore>();
    QThreadPool m_pool;
};
