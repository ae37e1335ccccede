#pragma once

#include "ui/PopoverFrame.h"

class BrowserModel;
class LocalizationManager;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

// The browser's filter popover: genre, year, minimum rating in half stars, completed games,
// and a reset while any filter is on. Every change goes straight to the browser's model.
class FilterPopover : public PopoverFrame {
    Q_OBJECT
  public:
    FilterPopover(BrowserModel& model, LocalizationManager& localization, QWidget* parent = nullptr);

    // Opens under the anchor with the choices of the moment.
    void popUp(QWidget* anchor);

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void refresh();
    void apply();

    BrowserModel& m_model;
    LocalizationManager& m_localization;
    QLabel* m_title;
    QLabel* m_genreCaption;
    QComboBox* m_genre;
    QLabel* m_yearCaption;
    QComboBox* m_year;
    QLabel* m_ratingCaption;
    QSlider* m_rating;
    QCheckBox* m_onlyCompleted;
    QPushButton* m_reset;
    bool m_refreshing = false;
};
