/*
 * Opens real message boxes over a test window and answers them by keyboard. Each test starts the
 * alert as a task with open, looks at the box while the task waits for an answer, presses a key,
 * and has finish return the number of the chosen button. Only one box may exist at a time, as it
 * is looked up by its object name, so an alert must be finished before the next is opened.
 */
#include "ui/main/QtUpdateAlerts.h"
#include "services/UpdateAlertTexts.h"
#include "support/QStringPrinter.h"
#include "support/Screenshot.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

class QtUpdateAlertsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        window.resize(900, 600);
        window.show();
    }

    // Shows the alert and waits until its box is on screen.
    std::shared_ptr<TaskOutcome<int>> open(const UpdateAlert& alert)
    {
        auto outcome = startTask(alerts.show(alert));
        // The outcome of the wait is not reported here; tests check box() themselves before they
        // use it.
        processEventsUntil([&] { return box() && box()->isVisible(); });
        return outcome;
    }

    // Null while no alert is open, which is also how a test sees that the box is gone.
    QMessageBox* box() const { return window.findChild<QMessageBox*>(QStringLiteral("updateAlert")); }

    int finish(const std::shared_ptr<TaskOutcome<int>>& outcome)
    {
        EXPECT_TRUE(processEventsUntil([&] { return outcome->done; }));
        // The task can be done before the box is deleted. Draining the events lets a pending
        // deletion happen, so the next lookup does not find the old box.
        drainEvents();
        // -2 stands for a task that gave no value; it matches none of the button numbers expected
        // here.
        return outcome->value ? *outcome->value : -2;
    }

    QWidget window;
    // Takes the window's address, so it stays declared after the window.
    QtUpdateAlerts alerts{&window};
};

} // namespace

TEST_F(QtUpdateAlertsTest, ScreenshotsOfTheFourAlerts)
{
    const UpdateInfo info{QStringLiteral("3.10"), QUrl(QStringLiteral("https://updates.example.org/")),
                          QStringLiteral("Faster library scans.\nNew controller mappings for 8BitDo pads.")};
    const QString settingsFile = QStringLiteral("/home/user/.config/Zorvane/Zorvane.conf");
    // Two languages with four alerts each make eight pictures, told apart by language and name in
    // the file name.
    for (const SupportedLanguage language : {SupportedLanguage::en, SupportedLanguage::de}) {
        const std::vector<std::pair<const char*, UpdateAlert>> cases{
            {"announcement", UpdateAlertTexts::announcement(language, info, QStringLiteral("3.9"))},
            {"up-to-date", UpdateAlertTexts::upToDate(language, QStringLiteral("3.10"))},
            {"failed", UpdateAlertTexts::failed(language)},
            {"not-configured", UpdateAlertTexts::notConfigured(language, settingsFile)},
        };
        for (const auto& [name, alert] : cases) {
            SCOPED_TRACE(Language::rawValue(language).toStdString() + ' ' + name);
            const auto outcome = open(alert);
            ASSERT_TRUE(box() && box()->isVisible());
            // Window modal blocks the parent window only, not the rest of the application.
            EXPECT_EQ(box()->windowModality(), Qt::WindowModal);
            EXPECT_EQ(box()->text(), alert.title);
            saveScreenshot(*box(), QStringLiteral("update-alert-%1-%2")
                                       .arg(Language::rawValue(language), QString::fromLatin1(name)));

            // The first button is the default: Return chooses it.
            QTest::keyClick(box(), Qt::Key_Return);
            EXPECT_EQ(finish(outcome), 0);
            EXPECT_EQ(box(), nullptr);
        }
    }
}

TEST_F(QtUpdateAlertsTest, NotesShowTheirTagsAndEscapeMeansLater)
{
    // Release notes come from outside the program, so markup in them must appear as typed and not
    // turn into bold text or a link.
    const UpdateInfo info{QStringLiteral("3.10"), QUrl(QStringLiteral("https://updates.example.org/")),
                          QStringLiteral("<b>x</b> <a href=\"https://evil.test/\">y</a>")};
    const UpdateAlert alert =
        UpdateAlertTexts::announcement(SupportedLanguage::en, info, QStringLiteral("3.9"));
    const auto outcome = open(alert);
    ASSERT_TRUE(box());
    QLabel* notes = nullptr;
    for (QLabel* label : box()->findChildren<QLabel*>()) {
        // The label is known by the literal tags in its text; labels without them, such as one for
        // the title, are passed over.
        if (label->text().contains(QStringLiteral("<b>x</b>")))
            notes = label;
    }
    ASSERT_NE(notes, nullptr);
    // As it came, long words free to break after their slashes.
    EXPECT_EQ(QString(notes->text()).remove(QChar(0x200B)), alert.text);
    // Set explicitly because a QLabel guesses the format by default and would render these tags.
    EXPECT_EQ(notes->textFormat(), Qt::PlainText);

    const QList<QPushButton*> buttons = box()->findChildren<QPushButton*>();
    QStringList texts;
    for (const QPushButton* button : buttons)
        texts.append(button->text());
    // Sorted because the order of the buttons in the box differs between platforms; only their
    // texts matter here.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Download"), QStringLiteral("Later")}));

    QTest::keyClick(box(), Qt::Key_Escape);
    // 1 is the second button, Later: Escape must never count as Download, which is 0.
    EXPECT_EQ(finish(outcome), 1);
}

TEST_F(QtUpdateAlertsTest, AddressesInTheTextCanBeSelected)
{
    // Appears only in the alert about the address that is not https, which names the file to be
    // corrected.
    const QString settingsFile = QStringLiteral("/home/user/.config/Zorvane/Zorvane.conf");
    const struct {
        const char* name;
        UpdateAlert alert;
        QString address;
    } cases[] = {
        {"no-browser", UpdateAlertTexts::noBrowser(QUrl(QStringLiteral("https://updates.example.org/"))),
         QStringLiteral("https://updates.example.org/")},
        {"not-https", UpdateAlertTexts::notHttps(QStringLiteral("http://updates.example.org"), settingsFile),
         QStringLiteral("http://updates.example.org")},
    };
    // Both alerts show an address the user may have to copy by hand.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = open(c.alert);
        ASSERT_TRUE(box());
        const QLabel* text = nullptr;
        // The address can be in any of the box's labels, so it is found by its text.
        for (const QLabel* label : box()->findChildren<QLabel*>())
            if (label->text().contains(c.address))
                text = label;
        ASSERT_NE(text, nullptr);
        // The flags are a set, so only the mouse bit is tested and others may be present.
        EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        saveScreenshot(*box(), QStringLiteral("update-alert-en-%1").arg(QString::fromLatin1(c.name)));
        // Return closes the box, so the next case starts with none open.
        QTest::keyClick(box(), Qt::Key_Return);
        EXPECT_EQ(finish(outcome), 0);
    }
}
