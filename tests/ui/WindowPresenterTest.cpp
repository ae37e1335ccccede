/*
 * Checks a presenter that shows one sheet at a time over a window and keeps further requests
 * waiting. The fixture registers a builder and a reset for each sheet id; present() builds a
 * dialog or queues the id, and closing the dialog by key, by accept or reject, or through
 * dismiss() runs the reset and opens the next. The tests read the order from the recorded resets
 * and from the dialogs' object names.
 */
#include "ui/WindowPresenter.h"

#include "support/EventLoop.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace {

// A deleteLater() is carried out by a running event loop, and the tests have none. Sending the
// deferred deletes by hand makes them happen at a known point.
void deleteLaterNow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A window with three sheets: two plain ones and an item sheet, each reset recorded.
class WindowPresenterTest : public ::testing::Test {
  protected:
    // The window is shown first, because the sheets are its children and the tests expect them to
    // be visible.
    void SetUp() override
    {
        window.resize(400, 300);
        window.show();
        for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("item")}) {
            presenter.registerSheet(
                id,
                [this, id](QWidget* parent, const QVariant& item) {
                    auto* dialog = new QDialog(parent);
                    // Puts id and item into the name, so shown() gives "item:core-2" for an item
                    // sheet and "a:" for a plain one, whose item is empty.
                    dialog->setObjectName(id + QLatin1Char(':') + item.toString());
                    ++built;
                    return dialog;
                },
                [this, id] { resets << id; });
        }
    }

    QString shown() const
    {
        return presenter.currentDialog() ? presenter.currentDialog()->objectName() : QString();
    }

    // Declared before the presenter, which takes its address.
    QWidget window;
    WindowPresenter presenter{&window};
    QStringList resets;
    int built = 0;
};

} // namespace

TEST_F(WindowPresenterTest, SheetsOpenOneAtATimeInOrderAndResetTheirStateWhenClosed)
{
    presenter.present(QStringLiteral("a"));
    presenter.present(QStringLiteral("b"));
    presenter.present(QStringLiteral("a")); // already showing: not queued again
    presenter.present(QStringLiteral("b")); // already waiting
    EXPECT_EQ(shown(), "a:");
    EXPECT_TRUE(presenter.currentDialog()->isVisible());
    EXPECT_EQ(presenter.currentDialog()->windowModality(), Qt::WindowModal);
    // The queue holds the waiting sheets without the one on screen, and the repeated requests have
    // left no second entry.
    EXPECT_EQ(presenter.queued(), QStringList{"b"});

    // Closed by the user (Esc): its reset runs, the next one opens.
    QPointer<QDialog> first = presenter.currentDialog();
    // Escape rejects a QDialog. The next checks follow without draining events, so the reset and
    // the opening of b must be finished when the key click returns.
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_EQ(resets, QStringList{"a"});
    EXPECT_EQ(shown(), "b:");
    deleteLaterNow();
    EXPECT_FALSE(first); // deleted once closed

    // Closed by its owner.
    presenter.dismiss(QStringLiteral("b"));
    EXPECT_EQ(resets, (QStringList{"a", "b"}));
    EXPECT_FALSE(presenter.current());
    // Four requests, two dialogs: a repeated request builds nothing.
    EXPECT_EQ(built, 2);
}

TEST_F(WindowPresenterTest, DismissingAWaitingSheetDropsItWithoutAReset)
{
    presenter.present(QStringLiteral("a"));
    presenter.present(QStringLiteral("b"));
    // b was never on screen, so it has no state to reset, and closing a afterwards must not bring
    // it up.
    presenter.dismiss(QStringLiteral("b"));
    EXPECT_TRUE(presenter.queued().isEmpty());
    presenter.currentDialog()->accept();
    EXPECT_EQ(resets, QStringList{"a"});
    EXPECT_FALSE(presenter.current());
}

TEST_F(WindowPresenterTest, AnItemSheetGivenAnotherItemShowsTheNewItem)
{
    presenter.present(QStringLiteral("item"), QStringLiteral("core-1"));
    QPointer<QDialog> first = presenter.currentDialog();
    presenter.present(QStringLiteral("item"), QStringLiteral("core-1")); // same item: kept
    EXPECT_EQ(presenter.currentDialog(), first.data());

    // A different item replaces the dialog at once instead of queueing. No reset may run here,
    // since it would clear the item the owner has just set.
    presenter.present(QStringLiteral("item"), QStringLiteral("core-2"));
    EXPECT_EQ(shown(), "item:core-2");
    EXPECT_TRUE(presenter.currentDialog()->isVisible());
    EXPECT_TRUE(resets.isEmpty()); // the owner's new item stays
    deleteLaterNow();
    EXPECT_FALSE(first);

    // Waiting behind another sheet, the newest item is the one shown.
    presenter.present(QStringLiteral("a"));
    // Closes core-2, which records the reset of "item" and brings up a. The two requests below
    // therefore have to wait, and the later one replaces the item of the earlier.
    presenter.dismiss(QStringLiteral("item"));
    presenter.present(QStringLiteral("item"), QStringLiteral("core-3"));
    presenter.present(QStringLiteral("item"), QStringLiteral("core-4"));
    presenter.currentDialog()->reject();
    EXPECT_EQ(shown(), "item:core-4");
    // The item sheet was reset once, by the dismissal, and not when core-2 took the place of
    // core-1.
    EXPECT_EQ(resets, (QStringList{"item", "a"}));
}
