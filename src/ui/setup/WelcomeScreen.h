#pragma once

#include "ui/RoutedPage.h"
#include "ui/WindowPresenter.h"
#include "ui/setup/FlowDelay.h"
#include "ui/setup/WelcomeState.h"

#include <QHash>
#include <QList>
#include <QPixmap>

#include <functional>
#include <optional>

struct AppContext;
class AudioPlayer;
class FlagButton;
class ModalPrompts;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The home screen: a dark arcade backdrop with scanlines, the language flags and the mute
// switch, the logo and the greeting, and either the joypad (enter the library), the folder
// actions, or the word that the ROM folder is away with the choice to wait for it or choose
// another; the counting and scanning panels, the no-games notice and the scan screen on top.
class WelcomeScreen : public RoutedPage {
    Q_OBJECT
  public:
    inline static const QString scanSheet = QStringLiteral("welcomeScan");
    // The alert a scan request gets while the ROM folder is away.
    inline static const QString scanRefusedSheet = QStringLiteral("welcomeScanRefused");

    WelcomeScreen(AppContext& context, WindowPresenter& presenter, ModalPrompts& prompts, AudioPlayer& audio,
                  FlowDelay delay = realFlowDelay(), QWidget* parent = nullptr);

    WelcomeState& state() { return *m_state; }

    // The rows of the screen's two sheets, over the welcome screen `screen` gives when one opens;
    // the window's sheet table registers them.
    static QList<WindowPresenter::Row> sheets(std::function<WelcomeScreen*()> screen);

    void appear() override;
    void disappear() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The scroll area over the whole screen and the column of its content.
    QVBoxLayout* makeScrollingColumn();
    // The language flags, centred, and the mute switch at the right.
    QHBoxLayout* makeFlagRow();
    // The logo and the subtitle.
    void addTitle(QVBoxLayout* column);
    // The greeting's paragraphs and the joypad instruction.
    QVBoxLayout* makeGreeting();
    QPushButton* makeJoypad();
    // Change the ROM folder, and the setup guide.
    QWidget* makeFolderActions();
    // The word that the ROM folder is away: wait for it, or choose another.
    QWidget* makeRootAwayPanel();
    // "Made with love" and the setup hint.
    void addFooter(QVBoxLayout* column);
    // The dimmed layer with the counting and the scanning panels.
    void makeProgressPanels();
    QWidget* makeCountingPanel();
    QWidget* makeScanningPanel();
    void makeNoGamesNotice();
    void refresh();
    // The way on first, then the flags and the mute switch.
    void orderTabs();
    // The offer's first button takes the focus when the offer changes.
    void focusOffer();
    void fadeContent(bool out);

    AppContext& m_context;
    WindowPresenter& m_presenter;
    WelcomeState* m_state;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_blocksLayout;
    // The backdrop at the screen's size, and the veil in its pixels that fades the content.
    class BackdropVeil;
    QPixmap m_backdrop;
    BackdropVeil* m_veil;
    QHash<QString, FlagButton*> m_flags;
    QPushButton* m_mute;
    QLabel* m_logo;
    QLabel* m_subtitle;
    QList<QLabel*> m_blocks;
    QLabel* m_joystickInstruction;
    QPushButton* m_joypad;
    QString m_joypadImage; // the picture the pad shows
    QWidget* m_folderActions;
    QPushButton* m_changeFolder;
    QPushButton* m_setupGuide;
    QWidget* m_rootAway;
    QLabel* m_rootAwayTitle;
    QLabel* m_rootAwayText;
    QPushButton* m_waitForRoot;
    QPushButton* m_chooseOtherRoot;
    QLabel* m_rootStillAway;
    QLabel* m_madeWithLove;
    QLabel* m_setupHint;
    QWidget* m_dim;
    QWidget* m_countingPanel;
    QLabel* m_countingText;
    QWidget* m_scanningPanel;
    QLabel* m_scanningText;
    QLabel* m_scanningPercent;
    QProgressBar* m_scanningBar;
    QWidget* m_notice;
    QLabel* m_noticeText;
    bool m_faded = false;
    std::optional<WelcomeState::Offer> m_focusedOffer;
};
