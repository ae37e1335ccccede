#pragma once

#include <QList>

class QWidget;

// Tab and Shift+Tab through a page's controls in the order they stand on it, whatever order
// their widgets were made in. A stop is passed over while it is hidden, disabled or refuses Tab
// (its focus policy), so each control says itself whether the keyboard has anything to do there.
namespace TabChain {

// The stop after (`forward`) or before the one that holds `focus` (is it or contains it), going
// round past the ends. From a widget holding stops, the first of them or the one before it;
// from elsewhere, the first or the last stop. None when no stop takes Tab.
QWidget* next(const QList<QWidget*>& stops, const QWidget* focus, bool forward);

// Gives `stop` the keyboard as Tab or Shift+Tab does, and brings it into view in the scroll
// areas around it.
void enter(QWidget* stop, bool forward);

} // namespace TabChain
