#pragma once

#include "ui/DiagnosticsFrame.h"

#include <QDialog>

#include <functional>

class LocalizationManager;
class QPlainTextEdit;

// The launcher's report of what it finds (engine, sample cores, fallback overlays) as one
// read-only, selectable monospaced text in a fixed window. The report is made on opening and
// again on a language change.
class RetroArchDiagnosticsWindow : public QDialog {
    Q_OBJECT
  public:
    static constexpr int windowWidth = 560;
    static constexpr int windowHeight = 420;

    using Report = std::function<QString()>;

    // `report` makes the text; the launcher's own diagnostics when empty.
    explicit RetroArchDiagnosticsWindow(LocalizationManager& localization, Report report = {},
                                        QWidget* parent = nullptr);

  private:
    void rebuild();

    LocalizationManager& m_localization;
    Report m_report;
    DiagnosticsFrame m_frame;
    QPlainTextEdit* m_text;
};
