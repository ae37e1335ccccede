/*
 * Operates the BIOS import sheet, the BIOS status window and the RetroArch diagnostics window
 * through their child widgets, found by object name. A fake open panel supplies the picked files,
 * and a click on a pick button then runs the import into the BIOS folders under the test's private
 * home. The results are read back both from the widgets, as rows marked found or missing, and from
 * the files on disk. The diagnostics test compares the window's text with a report made directly
 * from the same inputs.
 */
#include "ui/install/BIOSImportSheet.h"
#include "ui/install/BIOSStatusWindow.h"
#include "ui/install/RetroArchDiagnosticsWindow.h"

#include "launching/BIOSRequirements.h"
#include "launching/RetroArchDiagnostics.h"
#include "support/FakeOpenPanel.h"
#include "support/FileTree.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "ui/Icons.h"
#include "ui/install/InstallWindowsFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

class BIOSWindowsTest : public InstallWindowsFixture {
  protected:
    // A file the user picks, `size` bytes long.
    QString pickFile(const QString& name, qint64 size)
    {
        // The counter gives each pick its own folder, so two picks of the same name do not
        // overwrite each other. The name is appended after arg(), so a percent sign in it would
        // not be taken for a placeholder.
        const QString file = dir.filePath(QStringLiteral("picked/%1/").arg(++picks) + name);
        FileTree::write(file, QByteArray(size, 'b'));
        return file;
    }

    // "name+" for each found row of the widget, "name-" for each missing one, in order.
    static QStringList rows(const QWidget& widget)
    {
        drainEvents(); // rows added to a shown window show on the next turn
        QStringList list;
        for (const QWidget* row : widget.findChildren<QWidget*>()) {
            // A row is recognised by its `found` property; for other widgets the QVariant is
            // invalid and they are skipped. isHidden() leaves out rows that were hidden
            // explicitly.
            const QVariant found = row->property("found");
            // mid(9) cuts a nine-character prefix off the object name so that the file name
            // remains. A change to that prefix in the windows has to be matched here.
            if (found.isValid() && !row->isHidden())
                list.append(row->objectName().mid(9) + (found.toBool() ? u'+' : u'-'));
        }
        return list;
    }
    static bool shown(const QWidget& dialog, const char* name)
    {
        // isVisibleTo() asks whether the widget would show if the dialog did, so the answer does
        // not depend on the dialog itself being open. A widget that does not exist counts as not
        // shown, so a misspelt name also gives false.
        const auto* widget = dialog.findChild<QWidget*>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(&dialog);
    }
    static QString text(const QWidget& dialog, const char* name)
    {
        // The label must exist, since the result of the search is used without a check.
        return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    static void click(QWidget& dialog, const char* name)
    {
        // Takes any widget as the root, so a single section can be searched. This matters in the
        // status window, where the sections' pick buttons share the name "biosPick". The click is
        // delivered before this returns, so its effect can be checked on the next line.
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    // The status window's section of a system.
    static QWidget& section(BIOSStatusWindow& window, const QString& system)
    {
        // Sections of an earlier build are hidden until they go; new ones show on the next turn.
        drainEvents();
        // An import or a refresh can build the sections anew, so callers look the section up again
        // after a click instead of keeping the reference.
        for (QWidget* section : window.findChildren<QWidget*>(QStringLiteral("biosSection_") + system))
            if (!section->isHidden())
                return *section;
        // Records the failure and returns the window, because the caller needs a valid reference
        // to go on with.
        ADD_FAILURE() << system.toStdString();
        return window;
    }

    FakeOpenPanel panel;
    int picks = 0;
};

// The order counts: rows are compared in this order, and a pick under an unknown name is expected
// to fill the first entry.
const QStringList psx{QStringLiteral("scph5500.bin"), QStringLiteral("scph5501.bin"),
                      QStringLiteral("scph5502.bin")};

} // namespace

TEST_F(BIOSWindowsTest, AnImportedFileTurnsItsRowGreenAndTheSheetSaysSo)
{
    BIOSImportSheet sheet(QStringLiteral("PSX"), psx, localization(), &panel);
    sheet.show();
    EXPECT_EQ(text(sheet, "biosImportHeadline"), QStringLiteral("BIOS Files for PSX"));
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Import BIOS"));
    EXPECT_EQ(rows(sheet), (QStringList{"scph5500.bin-", "scph5501.bin-", "scph5502.bin-"}));
    EXPECT_TRUE(shown(sheet, "biosImportPick"));
    EXPECT_FALSE(shown(sheet, "biosImportOk"));
    EXPECT_FALSE(shown(sheet, "biosImportError"));
    EXPECT_TRUE(text(sheet, "biosImportNote").contains(QStringLiteral("shared folder")));
    screenshot(sheet, QStringLiteral("bios-import-missing"));

    // The picked name matches none of the expected files. The import stores it as scph5500.bin,
    // the first missing one.
    panel.answer = QStringList{pickFile(QStringLiteral("my-psx-bios.bin"), 2048)};
    click(sheet, "biosImportPick");
    EXPECT_EQ(rows(sheet), (QStringList{"scph5500.bin+", "scph5501.bin-", "scph5502.bin-"}));
    // One of the three files is enough for this system: the sheet reports success and swaps the
    // pick button for OK while two rows are still missing.
    EXPECT_TRUE(shown(sheet, "biosImportAllFound"));
    EXPECT_TRUE(shown(sheet, "biosImportOk"));
    EXPECT_FALSE(shown(sheet, "biosImportPick"));
    EXPECT_TRUE(QFileInfo(BIOSRequirements::biosFolder() + QStringLiteral("/scph5500.bin")).isFile());
    screenshot(sheet, QStringLiteral("bios-import-found"));
    click(sheet, "biosImportOk");
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
}

// Each case opens a sheet, picks its files and compares the rows, the buttons, the file on disk
// and the message. The CD32 case is the counterpart to PSX: with one of its two files present the
// pick button stays.
TEST_F(BIOSWindowsTest, ImportSheetCases)
{
    struct Case {
        const char* label;
        QString system;
        QStringList expected;
        QStringList picked; // name:size
        QStringList after;
        bool pickStays;
        QString written;   // a file the import leaves, relative to its folder
        const char* error; // part of the message shown, if any
    };
    // Built inside the test because its paths come from the BIOS folder functions, which are to be
    // asked after the fixture has set the private home.
    const std::vector<Case> cases{
        {"one of the two files a CD32 launch needs",
         QStringLiteral("Amiga CD32"),
         {"kick40060.CD32", "kick40060.CD32.ext"},
         {"kick40060.CD32:4096"},
         {"kick40060.CD32+", "kick40060.CD32.ext-"},
         true,
         BIOSRequirements::biosFolder() + QStringLiteral("/kick40060.CD32"),
         nullptr},
        {"too small to be a BIOS file",
         QStringLiteral("PSX"),
         psx,
         {"scph5500.bin:500"},
         {"scph5500.bin-", "scph5501.bin-", "scph5502.bin-"},
         true,
         {},
         "too small"},
        {"Neo Geo CD under another name",
         QStringLiteral("Neo Geo CD"),
         {"neocd.bin"},
         {"front-loader.rom:2048"},
         {"neocd.bin+"},
         false,
         BIOSRequirements::neoCDFolder() + QStringLiteral("/neocd.bin"),
         nullptr},
        {"nothing expected", QStringLiteral("Game Boy"), {}, {"anything.bin:2048"}, {}, true, {}, nullptr},
    };
    // The cases share one set of BIOS folders, and files written by one are still there for the
    // next. The PSX case expects three missing rows, so a case that imports a PSX file
    // successfully must not come before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BIOSImportSheet sheet(c.system, c.expected, localization(), &panel);
        sheet.show();
        QStringList picked;
        // Splits at the first colon: "kick40060.CD32:4096" gives the name kick40060.CD32 and a
        // size of 4096 bytes.
        for (const QString& pick : c.picked)
            picked.append(pickFile(pick.section(u':', 0, 0), pick.section(u':', 1).toLongLong()));
        panel.answer = picked;
        click(sheet, "biosImportPick");
        EXPECT_EQ(rows(sheet), c.after);
        EXPECT_EQ(shown(sheet, "biosImportPick"), c.pickStays);
        // The two buttons exclude each other: OK appears exactly when the pick button goes away.
        EXPECT_EQ(shown(sheet, "biosImportOk"), !c.pickStays);
        // The cases give full paths here; an empty one skips the check.
        if (!c.written.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.written).isFile()) << c.written.toStdString();
        }
        if (c.error) {
            EXPECT_TRUE(shown(sheet, "biosImportError"));
            EXPECT_TRUE(text(sheet, "biosImportError").contains(QString::fromLatin1(c.error)))
                << text(sheet, "biosImportError").toStdString();
            // Plain text keeps Qt from reading anything in the message as markup.
            EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("biosImportError"))->textFormat(),
                      Qt::PlainText);
            screenshot(sheet, QStringLiteral("bios-import-error"));
        } else {
            EXPECT_FALSE(shown(sheet, "biosImportError"));
        }
    }
    // Nothing expected: nothing was written anywhere.
    EXPECT_FALSE(QFileInfo::exists(BIOSRequirements::biosFolder() + QStringLiteral("/anything.bin")));
}

TEST_F(BIOSWindowsTest, StatusWindowListsTheSystemsAndImportsSystemBySystem)
{
    // Written before the window is built, so that this system starts with nothing missing.
    FileTree::write(BIOSRequirements::biosFolder() + QStringLiteral("/disksys.rom"), QByteArray(8192, 'f'));
    BIOSStatusWindow window(localization(), &panel);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("BIOS Status"));
    EXPECT_GE(window.width(), BIOSStatusWindow::minimumWidth);
    EXPECT_GE(window.height(), BIOSStatusWindow::minimumHeight);
    QStringList titles;
    // The section titles share one object name, so the search returns them together, and titles
    // that are not visible are left out.
    for (const QLabel* title : window.findChildren<QLabel*>(QStringLiteral("biosSectionTitle")))
        if (title->isVisibleTo(&window))
            titles.append(title->text());
    EXPECT_EQ(titles.size(), 12);
    EXPECT_EQ(titles.first(), QStringLiteral("Neo Geo (Arcade)"));
    EXPECT_EQ(titles.at(9), QStringLiteral("Dreamcast (optional)"));
    EXPECT_EQ(rows(section(window, QStringLiteral("Dreamcast"))),
              (QStringList{"dc_boot.bin-", "dc_flash.bin-"}));
    // A system with nothing missing has no pick button.
    EXPECT_EQ(rows(section(window, QStringLiteral("Famicom Disk System"))), QStringList{"disksys.rom+"});
    EXPECT_FALSE(section(window, QStringLiteral("Famicom Disk System")).findChild<QPushButton*>());
    screenshot(window, QStringLiteral("bios-status"));

    // A pick too small stays red, with the importer's message; a refresh keeps the message.
    panel.answer = QStringList{pickFile(QStringLiteral("scph5500.bin"), 500)};
    click(section(window, QStringLiteral("PSX")), "biosPick");
    EXPECT_EQ(rows(section(window, QStringLiteral("PSX"))),
              (QStringList{"scph5500.bin-", "scph5501.bin-", "scph5502.bin-"}));
    ASSERT_TRUE(shown(window, "biosStatusError"));
    EXPECT_TRUE(text(window, "biosStatusError").contains(QStringLiteral("too small")));
    click(window, "biosStatusRefresh");
    EXPECT_TRUE(shown(window, "biosStatusError"));
    screenshot(window, QStringLiteral("bios-status-error"));

    // Dreamcast's import goes to "dc" in the BIOS folder and turns its row green.
    panel.answer = QStringList{pickFile(QStringLiteral("boot.bin"), 2048)};
    click(section(window, QStringLiteral("Dreamcast")), "biosPick");
    // The successful import clears the message left by the failed PSX pick, which the refresh had
    // not done.
    EXPECT_FALSE(shown(window, "biosStatusError"));
    // boot.bin is stored as dc_boot.bin, the first missing file, and the second row stays missing.
    EXPECT_EQ(rows(section(window, QStringLiteral("Dreamcast"))),
              (QStringList{"dc_boot.bin+", "dc_flash.bin-"}));
    EXPECT_TRUE(QFileInfo(BIOSRequirements::biosFolder() + QStringLiteral("/dc/dc_boot.bin")).isFile());

    click(window, "biosStatusClose");
    EXPECT_FALSE(window.isVisible());
}

TEST_F(BIOSWindowsTest, DiagnosticsShowTheLaunchersReportAsSelectableText)
{
    // The first path does not exist, while the second is a program that is not RetroArch, so the
    // report has both kinds of candidate to describe.
    const QStringList candidates{dir.filePath(QStringLiteral("nowhere/retroarch")),
                                 QStringLiteral("/usr/bin/true")};
    const CoreResolver::CoreFolders folders{std::nullopt, dir.filePath(QStringLiteral("system-cores")),
                                            dir.filePath(QStringLiteral("user-cores"))};
    const QString report = RetroArchDiagnostics::diagnostics(candidates, folders);
    // Several lines are required so that the comparison with the text widget also covers line
    // breaks.
    ASSERT_TRUE(report.contains(u'\n'));

    // The window is given a function instead of a finished text so that it can make the report
    // again. The lambda refers to `candidates` and `folders`, which are declared before the window
    // and so outlive it.
    RetroArchDiagnosticsWindow window(localization(),
                                      [&] { return RetroArchDiagnostics::diagnostics(candidates, folders); });
    window.show();
    EXPECT_EQ(window.size(),
              QSize(RetroArchDiagnosticsWindow::windowWidth, RetroArchDiagnosticsWindow::windowHeight));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Diagnose RetroArch…"));
    auto* text = window.findChild<QPlainTextEdit*>(QStringLiteral("diagnosticsText"));
    EXPECT_EQ(text->toPlainText(), report);
    EXPECT_TRUE(text->isReadOnly());
    screenshot(window, QStringLiteral("retroarch-diagnostics"));

    // Emptied first, so that text left from an earlier copy cannot make the check pass.
    QApplication::clipboard()->clear();
    text->setFocus();
    // Select all and copy must work although the widget is read-only, and the copy has to equal
    // the whole report.
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), report);

    // The report is made again in the new language.
    localization().setCurrentLanguage(SupportedLanguage::it);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Diagnostica RetroArch…"));
    // The expected text is made again as well, because `report` was built while English was
    // current.
    EXPECT_EQ(text->toPlainText(), RetroArchDiagnostics::diagnostics(candidates, folders));
}

TEST(InstallWindowSymbols, AreBundled)
{
    // A non-fatal check that prints the name, so one missing symbol does not hide the others.
    for (const char* name : {"arrow.down.circle", "wrench.and.screwdriver", "square.and.arrow.down.on.square",
                             "xmark.circle", "arrow.clockwise", "checkmark.circle.fill", "xmark.circle.fill"})
        EXPECT_TRUE(Icons::exists(QString::fromLatin1(name))) << name;
}
