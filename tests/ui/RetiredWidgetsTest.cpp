#include "ui/RetiredWidgets.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A list of buttons made again from the click of one of them, the way a row's action can
// change what the list shows.
class ButtonList : public QWidget {
  public:
    ButtonList()
    {
        auto* layout = new QVBoxLayout(this);
        m_field = new QLineEdit;
        layout->addWidget(m_field);
        make();
    }
    void make()
    {
        ++made;
        RetiredWidgets::retireAll(m_buttons);
        for (int i = 0; i < 3; ++i) {
            auto* button = new QPushButton(QStringLiteral("Row %1").arg(i), this);
            button->setObjectName(QStringLiteral("row%1").arg(i));
            connect(button, &QPushButton::clicked, this, [this] { make(); });
            layout()->addWidget(button);
            m_buttons.append(button);
        }
    }
    QList<QPushButton*> m_buttons;
    QLineEdit* m_field;
    int made = 0;
};

} // namespace

TEST(RetiredWidgetsTest, AListMadeAgainFromItsOwnClickOutlivesTheClickAndKeepsTheKeyboardWhereItWas)
{
    ButtonList list;
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QPointer<QPushButton> clicked = list.m_buttons.at(1);
    clicked->setFocus();
    // The click ends inside the button's own handler after the list has been made again.
    QTest::mouseClick(clicked, Qt::LeftButton);
    EXPECT_EQ(list.made, 2);
    ASSERT_TRUE(clicked) << "deleted under its own click";
    EXPECT_FALSE(clicked->isVisible());
    EXPECT_TRUE(clicked->objectName().isEmpty());
    EXPECT_EQ(list.findChild<QPushButton*>(QStringLiteral("row1")), list.m_buttons.at(1));
    // The keyboard is not handed on to another widget; the list's owner decides where it goes.
    QWidget* focused = list.focusWidget();
    EXPECT_TRUE(!focused || focused == clicked) << focused->objectName().toStdString();
    // Back in the event loop the old buttons are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(clicked);
    EXPECT_EQ(list.findChildren<QPushButton*>().size(), 3);
}
