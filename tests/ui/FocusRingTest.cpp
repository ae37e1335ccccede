/*
 * Checks the focus ring by what is drawn: windows are grabbed into images and single pixels are
 * compared with the accent colour or measured for contrast. The fixture shows one active window
 * with widgets of several kinds and a FocusRing that lives as long as the test. Focus is moved by
 * keys, clicks or direct calls, pending events are run, and only then is the picture taken. A
 * separate test needs no window and checks the contrast of the ring's line colours by calculation.
 */
#include "ui/FocusRing.h"

#include "support/EventLoop.h"
#include "support/Screenshot.h"
#include "ui/Appearance.h"
#include "ui/ProminentButton.h"
#include "ui/TextContrast.h"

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

#include <algorithm>

namespace {

// Used as the highlight colour of the palette, and compared exactly with the grabbed pixels.
const QColor accent(0xff, 0x2d, 0x55);

// A window of widgets that draw their focus in different ways: a button styled without a frame,
// a text field, a list (its content is on a viewport) and a button whose owner marks its focus.
class FocusRingTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The palette belongs to the whole application and is set before the widgets are made;
        // TearDown puts the default back for later tests.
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
        // Tells the ring to stay off this button, which the Tab walk later confirms.
        FocusRing::leaveTo(own);
        // The widgets join the window in the order in which the Tab key is expected to visit them.
        for (QWidget* w :
             {static_cast<QWidget*>(first), static_cast<QWidget*>(styled), static_cast<QWidget*>(field),
              static_cast<QWidget*>(list), static_cast<QWidget*>(own)})
            column->addWidget(w);
        window.resize(300, 400);
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window: without one QApplication::focusWidget() is null
        // and the key events would have no target.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { QApplication::setPalette(QPalette()); }

    // Whether the left edge of what `widget` draws on shows the accent colour.
    bool ringed(QWidget* widget)
    {
        // A scroll area shows its content on its viewport, so the edge to look at is the
        // viewport's and not that of the outer frame.
        QWidget* surface = widget;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            surface = area->viewport();
        const QImage picture = window.grab().toImage();
        // One pixel in from the left, at half the height, turned into window coordinates because
        // the picture is of the whole window.
        const QPoint edge = surface->mapTo(&window, QPoint(1, surface->height() / 2));
        return picture.pixelColor(edge) == accent;
    }
    // Declared before the window, so it exists before the widgets do and is destroyed after them.
    FocusRing ring;
    QWidget window;
    // Owned by the window once the layout has taken them in; the tests do not delete them.
    QPushButton* first = nullptr;
    QPushButton* styled = nullptr;
    QLineEdit* field = nullptr;
    QListWidget* list = nullptr;
    QPushButton* own = nullptr;
};

} // namespace

TEST_F(FocusRingTest, KeyboardFocusIsRingedInTheAccentColourAndAClickIsNot)
{
    // Focus set by the program, not by a click, is ringed too.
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
        // The key goes to whichever widget has the focus now, so each step starts where the last
        // one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        drainEvents();
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        EXPECT_EQ(ringed(c.focus), c.ring);
        // The ring must also leave the widget that lost the focus, or two would be marked at once.
        EXPECT_FALSE(ringed(previous));
        if (c.focus == styled)
            saveScreenshot(window, QStringLiteral("focus-ring-styled-button"));
        previous = c.focus;
    }

    // A click moves the focus without a ring; the keyboard brings it back.
    QTest::mouseClick(styled, Qt::LeftButton);
    drainEvents();
    // Makes sure the click did move the focus; without that a missing ring would prove nothing.
    ASSERT_EQ(QApplication::focusWidget(), styled);
    EXPECT_FALSE(ringed(styled));
    // The next widget after the styled button is the text field, and Tab brings the ring with it.
    QTest::keyClick(styled, Qt::Key_Tab);
    drainEvents();
    EXPECT_TRUE(ringed(field));
}

// One of the ring's lines reads on every fill the windows draw: the window and its buttons, light
// and dark, the accent of a main action, white, black and the tones between.
TEST(FocusRingLines, OneLineStandsOutOnEveryFillInEveryAccent)
{
    QList<QColor> fills{Qt::white,          Qt::black,           QColor(239, 239, 239), QColor(53, 53, 53),
                        QColor(42, 42, 42), QColor(60, 60, 60),  QColor(85, 85, 85),    QColor(128, 128, 128),
                        QColor(0, 99, 219), QColor(142, 68, 173)};
    // The accents themselves are fills too, as on a main action, where the accent line would
    // vanish into its background.
    for (const AccentColorOption option : AccentColor::allCases())
        fills << Appearance::accentColor(option);
    for (const AccentColorOption option : AccentColor::allCases()) {
        const QColor accent = Appearance::accentColor(option);
        const QList<QColor> lines = FocusRing::lines(accent);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines.first(), accent);
        for (const QColor& fill : fills) {
            // The ring passes when the best of its three lines reaches the minimum ratio. On a
            // fill of the accent itself the first line has a ratio of 1, so one of the other two
            // must stand out.
            double best = 0;
            for (const QColor& line : lines)
                best = std::max(best, TextContrast::ratio(line, fill));
            EXPECT_GE(best, TextContrast::minimumRatio)
                << AccentColor::rawValue(option).toStdString() << " on " << fill.name().toStdString();
        }
    }
}

// A main action filled with the accent shows its ring, light and dark.
TEST_F(FocusRingTest, TheRingShowsOnAButtonFilledWithTheAccent)
{
    auto* prominent = new QPushButton(QStringLiteral("Wait and Check Again"));
    makeProminent(prominent);
    window.layout()->addWidget(prominent);
    for (const bool dark : {false, true}) {
        // The constructor with two colours takes the button colour first and the window colour
        // second; the rest of the palette is derived from them.
        QPalette palette =
            dark ? QPalette(QColor(53, 53, 53), QColor(42, 42, 42)) : QPalette(QColor(239, 239, 239));
        palette.setColor(QPalette::Highlight, accent);
        QApplication::setPalette(palette);
        // Applied again after the palette has changed, so that the button is measured in the
        // colours of this round.
        makeProminent(prominent);
        prominent->setFocus(Qt::TabFocusReason);
        drainEvents();
        const QImage picture = prominent->grab().toImage();
        // A pixel near the top centre stands for the fill.
        const QColor fill = picture.pixelColor(prominent->width() / 2, 6);
        double best = 0;
        // Looks at the five leftmost pixels at half height, where the ring's lines run down the
        // side, and keeps the strongest contrast with the fill.
        for (int x = 0; x < 5; ++x)
            best = std::max(best, TextContrast::ratio(picture.pixelColor(x, prominent->height() / 2), fill));
        EXPECT_GE(best, TextContrast::minimumRatio) << (dark ? "dark" : "light");
        saveScreenshot(*prominent, dark ? QStringLiteral("focus-ring-prominent-dark")
                                        : QStringLiteral("focus-ring-prominent-light"));
    }
}
