#include "ui/TabChain.h"

#include <gtest/gtest.h>

#include <QWidget>

// Stops a to f on a shown window, f inside a panel: c is hidden, d disabled, e refuses Tab, and
// a child of b holds no stop of its own.
TEST(TabChain, StepsRoundTheStopsThatTakeTab)
{
    QWidget window;
    auto* panel = new QWidget(&window);
    QList<QWidget*> stops;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        auto* stop = new QWidget(QLatin1String(name) == QLatin1String("f") ? panel : &window);
        stop->setObjectName(QLatin1String(name));
        stop->setFocusPolicy(Qt::StrongFocus);
        stops << stop;
    }
    stops[2]->hide();
    stops[3]->setEnabled(false);
    stops[4]->setFocusPolicy(Qt::ClickFocus);
    auto* inB = new QWidget(stops[1]);
    auto* outside = new QWidget(&window);
    window.show();

    const struct {
        const QWidget* focus;
        bool forward;
        const char* expected;
    } cases[] = {
        {stops[0], true, "a>b"},       {stops[1], true, "b>f"},      {inB, true, "in b>f"},
        {stops[5], true, "f>a"},       {stops[0], false, "a<f"},     {stops[5], false, "f<b"},
        {inB, false, "in b<a"},        {panel, true, "panel>f"},     {panel, false, "panel<b"},
        {&window, true, "window>a"},   {&window, false, "window<f"}, {outside, true, "outside>a"},
        {outside, false, "outside<f"}, {nullptr, true, "none>a"},
    };
    for (const auto& c : cases) {
        const QString expected = QString::fromLatin1(c.expected).right(1);
        const QWidget* next = TabChain::next(stops, c.focus, c.forward);
        ASSERT_TRUE(next) << c.expected;
        EXPECT_EQ(next->objectName(), expected) << c.expected;
    }

    // No stop takes Tab: none, from anywhere.
    for (QWidget* stop : stops)
        stop->setEnabled(false);
    EXPECT_EQ(TabChain::next(stops, stops[0], true), nullptr);
    EXPECT_EQ(TabChain::next({}, nullptr, false), nullptr);
}
