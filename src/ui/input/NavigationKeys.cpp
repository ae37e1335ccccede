/*
 * Turns a Qt key code into a Move and passes the moves a controller could also make on to
 * GameControllerManager. The two list functions are plain lookups without state; send alone has an
 * effect. A caller maps the key first and then sends the result, and a false return leaves jumps
 * and the empty move to that caller.
 */
#include "ui/input/NavigationKeys.h"

#include <Qt>

namespace NavigationKeys {

namespace {

using Direction = GameControllerManager::Direction;

Move direction(Direction direction)
{
    return {Move::Kind::direction, direction};
}

// The direction is only filler, equal to the member's default, so two jumps compare equal exactly
// when their targets do.
Move jump(Jump jump)
{
    return {Move::Kind::jump, Direction::up, jump};
}

} // namespace

Move gameList(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return direction(Direction::up);
    case Qt::Key_Down:
        return direction(Direction::down);
    case Qt::Key_Left:
        return direction(Direction::left);
    case Qt::Key_Right:
        return direction(Direction::right);
    case Qt::Key_PageUp:
        return jump(Jump::pageUp);
    case Qt::Key_PageDown:
        return jump(Jump::pageDown);
    case Qt::Key_Home:
        return jump(Jump::home);
    case Qt::Key_End:
        return jump(Jump::end);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {Move::Kind::confirm};
    case Qt::Key_Escape:
        return {Move::Kind::cancel};
    default:
        return {};
    }
}

Move systemList(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return direction(Direction::up);
    case Qt::Key_Down:
        return direction(Direction::down);
    case Qt::Key_Right:
        return direction(Direction::right);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {Move::Kind::confirm};
    default:
        return {};
    }
}

bool send(const Move& move, GameControllerManager& controller, GameControllerManager::FocusZone zone)
{
    switch (move.kind) {
    case Move::Kind::direction:
        // The zone has to be set before the event goes out: sendDirection copies the focus zone
        // into eventZone, which consumers decide by. The confirm and cancel cases depend on the
        // same order.
        controller.setFocusZone(zone);
        controller.sendDirection(move.direction);
        return true;
    case Move::Kind::confirm:
        controller.setFocusZone(zone);
        controller.sendConfirm();
        return true;
    case Move::Kind::cancel:
        controller.setFocusZone(zone);
        controller.sendCancel();
        return true;
    case Move::Kind::none:
    case Move::Kind::jump:
        break;
    }
    return false;
}

} // namespace NavigationKeys
