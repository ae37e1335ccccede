/*
 * These tests drive QtOpenPanel through the real Qt file dialog and check what chooseFiles returns
 * and how the dialog was set up. chooseFiles blocks until the dialog closes, so a test has to arm
 * answerDialog first; its timer then fires inside the dialog's own event loop and plays the user.
 * The answer callbacks record the dialog's state in local variables, which the test compares after
 * the call returns.
 */
#include "ui/QtOpenPanel.h"

#include "support/FileTree.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// Answers the next file dialog once it is shown: `answer` gets the dialog and closes it.
void answerDialog(std::function<void(QFileDialog&)> answer)
{
    // The timer lives on the heap because this function returns before the dialog exists.
    auto* timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer)] {
        // Until a file dialog is the active modal widget the cast gives null and the timer simply
        // ticks again.
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Stopping first keeps a later tick from answering twice. The deletion is deferred
            // because this lambda, with the answer it holds, belongs to the timer and is still
            // running.
            timer->stop();
            timer->deleteLater();
            answer(*dialog);
        }
    });
    timer->start();
}

} // namespace

TEST(QtOpenPanel, ChosenFilesOrNothingWhenCancelled)
{
    QTemporaryDir dir;
    FileTree::write(dir.filePath(QStringLiteral("scph5501.bin")), QByteArray(2048, 'x'));
    struct Case {
        const char* label;
        bool multiple;
        bool accept;
        QFileDialog::FileMode mode;
        std::optional<QStringList> result;
    };
    const std::vector<Case> cases{
        {"several files, accepted", true, true, QFileDialog::ExistingFiles,
         QStringList{dir.filePath(QStringLiteral("scph5501.bin"))}},
        {"one file, accepted", false, true, QFileDialog::ExistingFile,
         QStringList{dir.filePath(QStringLiteral("scph5501.bin"))}},
        {"cancelled", true, false, QFileDialog::ExistingFiles, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts as a mode that no row expects, so the check below fails if the callback never
        // ran.
        QFileDialog::FileMode mode = QFileDialog::Directory;
        QString acceptLabel;
        answerDialog([&](QFileDialog& dialog) {
            mode = dialog.fileMode();
            acceptLabel = dialog.labelText(QFileDialog::Accept);
            if (!c.accept) {
                dialog.reject();
                return;
            }
            dialog.setDirectory(dir.path());
            dialog.selectFile(QStringLiteral("scph5501.bin"));
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the cast still reaches the file dialog's version.
            static_cast<QDialog&>(dialog).accept(); // runs the file dialog's own checks
        });
        QtOpenPanel panel;
        OpenPanel::Options options;
        options.prompt = QStringLiteral("Import");
        options.allowsMultipleSelection = c.multiple;

        EXPECT_EQ(panel.chooseFiles(options), c.result);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(acceptLabel, QStringLiteral("Import"));
    }
}

// The panel opens in the home folder, never the program's working folder, then where files
// were last chosen.
TEST(QtOpenPanel, OpensAtHomeThenWhereFilesWereLastChosen)
{
    QTemporaryDir dir;
    const QString bios = dir.filePath(QStringLiteral("bios/scph5501.bin"));
    FileTree::write(bios, QByteArray(2048, 'x'));
    const QString working = QDir::currentPath();
    // Moves the working folder away from home, so that a panel opening in the working folder would
    // be told apart.
    QDir::setCurrent(dir.path());
    QStringList opened;
    const auto open = [&](bool choose) {
        answerDialog([&, choose](QFileDialog& dialog) {
            opened << dialog.directory().absolutePath();
            if (!choose) {
                dialog.reject();
                return;
            }
            dialog.setDirectory(QFileInfo(bios).path());
            dialog.selectFile(QFileInfo(bios).fileName());
            static_cast<QDialog&>(dialog).accept();
        });
        // Each call uses a new panel, so the last folder has to be remembered outside the panel
        // object.
        QtOpenPanel panel;
        return panel.chooseFiles({});
    };
    EXPECT_EQ(open(false), std::nullopt);
    EXPECT_EQ(open(true), QStringList{bios});
    EXPECT_EQ(open(false), std::nullopt);
    // The working folder belongs to the whole process, and the temporary one is deleted when the
    // test ends.
    QDir::setCurrent(working);
    // The second panel still opens at home because the first was cancelled; the third opens in
    // "bios", where the second chose its file.
    EXPECT_EQ(opened, (QStringList{QDir::homePath(), QDir::homePath(), QFileInfo(bios).path()}));
}
