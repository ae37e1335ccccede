#pragma once

#include "ui/RoutedPage.h"

struct AppContext;
class LoadingLibraryOverlay;
class MainWindowState;
class WindowPresenter;

// The frontend page of the main window: the top bar's place, a divider and the content, with
// the loading overlay over the content while the library loads. Presents its sheets through
// the window's presenter.
class ContentView : public RoutedPage {
    Q_OBJECT
  public:
    inline static const QString manualScanSheet = QStringLiteral("manualScan");

    ContentView(AppContext& context, WindowPresenter& presenter, QWidget* parent = nullptr);

    MainWindowState& state() { return *m_state; }
    // Where the top bar goes.
    QWidget* topBarSlot() const { return m_topBarSlot; }

    void appear() override;
    void disappear() override;

  private:
    AppContext& m_context;
    WindowPresenter& m_presenter;
    MainWindowState* m_state;
    QWidget* m_topBarSlot;
    LoadingLibraryOverlay* m_loadingOverlay;
};
