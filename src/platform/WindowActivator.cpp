/*
 * Picks the activator by Qt's platform name: "xcb" gets the X11 one, and others, Wayland included,
 * get one that does nothing.
 */
#include "platform/WindowActivator.h"

#include "platform/X11WindowActivator.h"

#include <QGuiApplication>

namespace {
class NoWindowActivator final : public WindowActivator {
  public:
    QList<quint32> windowsOfProcess(qint64) override { return {}; }
    void activate(const QList<quint32>&) override {}
};
} // namespace

std::shared_ptr<WindowActivator> WindowActivator::system()
{
    // The name is known only once the application object exists.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return std::make_shared<X11WindowActivator>();
    return std::make_shared<NoWindowActivator>();
}
