#pragma once

#include <QProcess>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// A QProcess whose program leads a process group of its own. Ending it ends the whole group, so
// that nothing the program started outlives the test: killing only xvfb-run's shell would leave
// its X server running for good. The destructor ends the group too, whatever path the test took.
class GroupProcess : public QProcess {
  public:
    explicit GroupProcess(QObject* parent = nullptr) : QProcess(parent)
    {
        setChildProcessModifier([] { ::setpgid(0, 0); });
        connect(this, &QProcess::started, this, [this] { m_group = pid_t(processId()); });
    }
    ~GroupProcess() override { endGroup(); }
    GroupProcess(const GroupProcess&) = delete;
    GroupProcess& operator=(const GroupProcess&) = delete;

    // Kills every process of the group, the program's own children included, and waits for the
    // program.
    void endGroup()
    {
        if (m_group > 0)
            ::kill(-m_group, SIGKILL);
        if (state() != QProcess::NotRunning)
            waitForFinished();
    }

  private:
    pid_t m_group = 0;
};
