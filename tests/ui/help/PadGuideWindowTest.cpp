/*
 * Checks the window that shows how a controller's buttons are mapped: a list of controllers, a
 * segment for each guide of the selected one, a caption and a picture, which must agree after each
 * choice. The fixture opens the window on the shared LocalizationManager; its helpers click a row
 * or segment, drain events and read the result back by object name. The tests count on the
 * catalog's order, with two guides in row 0 and one in row 1. PadGuideState, which picks the
 * controller and guide, is also tested without a window.
 */
#include "ui/help/PadGuideWindow.h"

#include "support/ShellFixture.h"
#include "ui/FocusRing.h"
#include "ui/help/PadGuidePicture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QTest>

namespace {

class PadGuideWindowTest : public ShellFixture {
  protected:
    // The window is created here and not with the fixture object, so that ShellFixture::SetUp()
    // has run before the window is built.
    void SetUp() override
    {
        ShellFixture::SetUp();
        window = std::make_unique<PadGuideWindow>(LocalizationManager::shared());
        window->resize(1000, 700);
        window->show();
        drainEvents();
    }

    // The fatal ASSERT macros work only in functions that return void, so a missing widget is
    // recorded by name and the null pointer is still returned.
    template <typename T> T* child(const QString& name) const
    {
        T* found = window->findChild<T*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    // Puts titles and choice into one list by marking the checked segment with a star, as in "Sega
    // Saturn*". Hidden buttons are skipped, so the result is empty when no controller is selected,
    // and the window must be visible for it to mean anything.
    QStringList segments() const
    {
        QStringList titles;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->objectName().startsWith(QStringLiteral("padGuideSegment:")) && button->isVisible())
                titles << button->text() + (button->isChecked() ? QStringLiteral("*") : QString());
        }
        return titles;
    }
    QString caption() const { return child<QLabel>(QStringLiteral("padGuideCaption"))->text(); }
    PadGuidePicture* picture() const { return child<PadGuidePicture>(QStringLiteral("padGuidePicture")); }
    // visualItemRect() answers in the viewport's coordinates, so the click goes to the viewport
    // and not to the list itself.
    void clickController(int row) const
    {
        auto* list = child<QListWidget>(QStringLiteral("padGuideControllers"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        drainEvents();
    }
    void clickSegment(const QString& guideId) const
    {
        QTest::mouseClick(child<QAbstractButton>(QStringLiteral("padGuideSegment:") + guideId),
                          Qt::LeftButton);
        drainEvents();
    }

    std::unique_ptr<PadGuideWindow> window;
};

} // namespace

TEST_F(PadGuideWindowTest, OpensOnTheFirstControllersFirstGuide)
{
    auto* list = child<QListWidget>(QStringLiteral("padGuideControllers"));
    // Asserted, because first() below needs a selected item.
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first()->text(), "8BitDo M30");
    EXPECT_EQ(child<QLabel>(QStringLiteral("padGuideTitle"))->text(), "Controllers");
    EXPECT_EQ(child<QLabel>(QStringLiteral("padGuideName"))->text(), "8BitDo M30");
    EXPECT_EQ(segments(), QStringList({"Mega Drive · Sega CD*", "Sega Saturn"}));
    EXPECT_EQ(caption(), "RetroArch mapping for the Genesis Plus GX core");
    EXPECT_EQ(picture()->imageName(), "PadGuide_8BitDoM30_MegaDrive");
    EXPECT_FALSE(picture()->showsFallback());
    EXPECT_EQ(picture()->accessibleName(), "8BitDo M30 – Mega Drive · Sega CD");
    EXPECT_GE(window->minimumWidth(), 820);
    EXPECT_GE(window->minimumHeight(), 560);
    screenshot(*window, QStringLiteral("pad-guide"));
}

TEST_F(PadGuideWindowTest, ANewlySelectedControllerStartsAtItsFirstGuide)
{
    // Leaves the first guide on purpose: when row 0 is chosen again at the end, the star must be
    // back on the first segment, not on the one picked here.
    clickSegment(QStringLiteral("8bitdo-m30-saturn"));
    EXPECT_EQ(segments(), QStringList({"Mega Drive · Sega CD", "Sega Saturn*"}));
    EXPECT_EQ(caption(), "RetroArch mapping for the Beetle Saturn core");
    EXPECT_EQ(picture()->imageName(), "PadGuide_8BitDoM30_Saturn");
    screenshot(*window, QStringLiteral("pad-guide-saturn"));

    // A controller with one guide still shows its one segment.
    clickController(1);
    EXPECT_EQ(child<QLabel>(QStringLiteral("padGuideName"))->text(), "8BitDo SF30 Pro");
    EXPECT_EQ(segments(), QStringList({"Super Nintendo*"}));
    EXPECT_EQ(caption(), "RetroArch mapping for the Snes9x core");
    EXPECT_EQ(picture()->imageName(), "PadGuide_8BitDoSF30Pro_SNES");
    EXPECT_EQ(picture()->accessibleName(), "8BitDo SF30 Pro – Super Nintendo");

    clickController(0);
    EXPECT_EQ(segments(), QStringList({"Mega Drive · Sega CD*", "Sega Saturn"}));
    EXPECT_EQ(picture()->imageName(), "PadGuide_8BitDoM30_MegaDrive");
}

TEST_F(PadGuideWindowTest, NoSelectionShowsTheEmptyText)
{
    auto* list = child<QListWidget>(QStringLiteral("padGuideControllers"));
    // Row 0 is selected from the start. A plain click would keep it so; with Control held, the
    // click takes the selection away.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(0)).center());
    drainEvents();
    EXPECT_FALSE(window->state().selectedController());
    auto* empty = child<QLabel>(QStringLiteral("padGuideEmpty"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), "Select a controller to see its button layout.");
    EXPECT_TRUE(segments().isEmpty());

    // The language changes the window's own texts; the controller names stay.
    LocalizationManager::shared().setCurrentLanguage(SupportedLanguage::de);
    EXPECT_EQ(empty->text(), "Wähle einen Controller, um seine Tastenbelegung zu sehen.");
    EXPECT_EQ(child<QLabel>(QStringLiteral("padGuideTitle"))->text(), "Controller");
    clickController(1);
    EXPECT_EQ(caption(), "RetroArch-Belegung für den Core Snes9x");
}

TEST(PadGuideStateTest, AGuideMissingFromTheBundleShowsThePhotoSymbolAndAnUnknownSelectionShowsNothing)
{
    // One controller with one guide, whose picture name is not in the bundle.
    const PadGuideController pad{QStringLiteral("pad"),
                                 QStringLiteral("Pad"),
                                 QStringLiteral("gamecontroller"),
                                 {{QStringLiteral("g"), QStringLiteral("NoSuchPicture"),
                                   QStringLiteral("NES"), QStringLiteral("Mesen")}}};
    PadGuideState state({pad});
    // Nothing was selected by hand: the state starts on the first controller and its first guide.
    ASSERT_TRUE(state.guide());
    EXPECT_EQ(state.guide()->imageName, "NoSuchPicture");
    // A guide id of another controller falls back to the first guide.
    state.setSelectedGuide(QStringLiteral("8bitdo-m30-saturn"));
    EXPECT_EQ(state.guide()->id, "g");
    // Unlike an unknown guide id, an unknown controller id does not fall back to the first entry;
    // controller and guide are both empty.
    state.setSelectedController(QStringLiteral("gone"));
    EXPECT_FALSE(state.controller());
    EXPECT_FALSE(state.guide());
    EXPECT_FALSE(PadGuideState(QList<PadGuideController>{}).selectedController());

    PadGuidePicture picture;
    picture.resize(300, 200);
    picture.setImageName(QStringLiteral("NoSuchPicture"));
    EXPECT_TRUE(picture.showsFallback());
    // grab() makes the widget paint itself, so the drawing of the fallback symbol runs too. It
    // needs the size set above, since an empty widget gives a null pixmap.
    EXPECT_FALSE(picture.grab().isNull());
}

TEST_F(PadGuideWindowTest, EscapeAndControlWCloseTheWindow)
{
    const FocusRing ring;
    // The first entry is spelled out as a QKeyCombination because a braced list needs one type
    // throughout, and Qt::CTRL | Qt::Key_W already has it.
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_W}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        // The round before closed the window, so it is shown again. Closing must only hide it, as
        // the fixture still owns the object.
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        auto* list = child<QListWidget>(QStringLiteral("padGuideControllers"));
        list->setFocus(Qt::TabFocusReason);
        screenshot(*window, QStringLiteral("pad-guide-keyboard"));
        // The key goes to the focused list and not to the window, so closing must work while a
        // child widget has the focus.
        QTest::keyClick(list, keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(window->isVisible());
    }
}
