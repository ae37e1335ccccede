#pragma once

#include "ui/help/PadGuideState.h"

#include <QWidget>

class LocalizationManager;
class PadGuidePicture;
class QButtonGroup;
class QLabel;
class QListWidget;
class QStackedWidget;

// The controller guide window: the controllers in a sidebar and, for the selected one, a choice
// between its guides, the core they are for and the guide's picture.
class PadGuideWindow : public QWidget {
    Q_OBJECT
  public:
    explicit PadGuideWindow(LocalizationManager& localization, QWidget* parent = nullptr);

    PadGuideState& state() { return m_state; }

  private:
    // The title and the list of controllers.
    QWidget* makeSidebar();
    // The guide page, or the word that there is none.
    QWidget* makeDetail();
    // The controller's name, its guides to choose from, the core and the picture.
    QWidget* makeGuidePage();
    void retitle();
    void refresh();
    void rebuildSegments(const PadGuideController& controller);

    LocalizationManager& m_localization;
    PadGuideState m_state;
    QLabel* m_sidebarTitle;
    QListWidget* m_controllers;
    QStackedWidget* m_detail;
    QLabel* m_name;
    QWidget* m_segments;
    QButtonGroup* m_segmentGroup;
    QString m_segmentsFor;
    QLabel* m_caption;
    PadGuidePicture* m_picture;
    QLabel* m_empty;
};
