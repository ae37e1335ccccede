#pragma once

#include "ui/DiagnosticsFrame.h"

#include <QDialog>
#include <QThreadPool>

class GameLibraryManager;
class LocalizationManager;
class OverlayDiagnosticsState;
class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// Where the overlays are out of step with the library: games without one, overlay files that
// fit no game and images in the ROM folders, grouped per system in collapsed groups whose rows
// are made on first expansion. The reports run once per opening, off the GUI thread.
class OverlayDiagnosticsSheet : public QDialog {
    Q_OBJECT
  public:
    static constexpr int sheetWidth = 560;
    static constexpr int sheetHeight = 420;

    // The reports are made on `pool`.
    OverlayDiagnosticsSheet(GameLibraryManager& library, LocalizationManager& localization,
                            QWidget* parent = nullptr, QThreadPool* pool = QThreadPool::globalInstance());
    ~OverlayDiagnosticsSheet() override;

    OverlayDiagnosticsState& state() { return *m_state; }
    // Expanded groups whose rows are still being made, a chunk per turn of the event loop.
    bool isFilling() const { return m_filling > 0; }

  private:
    void showResult();
    void showTexts();
    void fillGroup(QTreeWidgetItem* group);
    void fillFrom(QTreeWidgetItem* group, qsizetype from, int generation);

    static constexpr qsizetype fillChunk = 500;

    LocalizationManager& m_localization;
    OverlayDiagnosticsState* m_state;
    DiagnosticsFrame m_frame;
    QStackedWidget* m_pages;
    QLabel* m_running;
    QTreeWidget* m_tree;
    int m_generation = 0;
    int m_filling = 0;
};
