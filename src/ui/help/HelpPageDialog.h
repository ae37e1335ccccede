#pragma once

#include "ui/help/HelpPage.h"

#include <QDialog>

class LocalizationManager;
class QPushButton;
class QScrollArea;

// A read-only help page in a scrollable dialog with a close button. It follows the language:
// a change rebuilds every text at once.
class HelpPageDialog : public QDialog {
    Q_OBJECT
  public:
    HelpPageDialog(HelpPage page, LocalizationManager& localization, HelpValues values,
                   QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void rebuild();

    HelpPage m_page;
    LocalizationManager& m_localization;
    HelpValues m_values;
    QScrollArea* m_scroll;
    QPushButton* m_close;
};
