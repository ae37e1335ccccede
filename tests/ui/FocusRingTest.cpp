#include "ui/FocusRing.h"

#include "support/EventLoop.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

const QColor accent(0xff, 0x2d, 0x55);

// A window of widgets that draw their focus in different ways: a button styled without a frame,
// a text field, a list (its content is on a viewport) and a button whose owner marks its focus.
class FocusRingTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        QPalette palette;
        palette.setColor(QPalette::Highlight, accent);
        QApplication::setPalette(palette);
        auto* column = new QVBoxLayout(&window);
        first = new QPushButton(QStringLiteral("First"));
        styled = new QPushButton(QStringLiteral("Styled"));
        styled->setStyleSheet(QStringLiteral("QPushButton { border: none; background: rgb(20, 20, 31); "
                                             "color: white; padding: 10px; }"));
        field = new QLineEdit;
        list = new QListWidget;
        list->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        own = new QPushButton(QStringLiteral("Own"));
        FocusRing::leaveTo(own);
        for (QWidget* w :
             {static_cast<QWidget*>(first), static_cast<QWidget*>(styled), static_cast<QWidget*>(field),
              static_cast<QWidget*>(list), static_cast<QWidget*>(own)})
            column->addWidget(w);
        window.resize(300, 400);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { QApplication::setPalette(QPalette()); }

    // Whether the left edge of what `widget` draws on shows the accent colour.
    bool ringed(QWidget* widget)
    {
        QWidget* surface = widget;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            surface = area->viewport();
        const QImage picture = window.grab().toImage();
        const QPoint edge = surface->mapTo(&window, QPoint(1, surface->height() / 2));
        return picture.pixelColor(edge) == accent;
    }
    FocusRing ring;
    QWidget window;
    QPushButton* first = nullptr;
    QPushButton* styled = nullptr;
    QLineEdit* field = nullptr;
    QListWidget* list = nullptr;
    QPushButton* own = nullptr;
};

} // namespace

TEST_F(FocusRingTest, KeyboardFocusIsRingedInTheAccentColourAndAClickIsNot)
{
    first->setFocus(Qt::OtherFocusReason);
    drainEvents();
    EXPECT_TRUE(ringed(first));

    const struct {
        const char* name;
        QWidget* focus;
        bool ring;
    } tabs[] = {
        {"styled button", styled, true},
        {"text field", field, true},
        {"list, on its viewport", list, true},
        {"a widget that marks its own focus", own, false},
    };
    QWidget* previous = first;
    for (const auto& c : tabs) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        drainEvents();
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        EXPECT_EQ(ringed(c.focus), c.ring);
        EXPECT_FALSE(ringed(previous));
        if (c.focus == styled)
            saveScreenshot(window, QStringLiteral("focus-ring-styled-button"));
        previous = c.focus;
    }

    // A click moves the focus without a ring; the keyboard brings it back.
    QTest::mouseClick(styled, Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), styled);
    EXPECT_FALSE(ringed(styled));
    QTest::keyClick(styled, Qt::Key_Tab);
    drainEvents();
    EXPECT_TRUE(ringed(field));
}
