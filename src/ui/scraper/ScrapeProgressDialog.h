#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>

class LocalizationManager;
class ManualSearchDialog;
class QLabel;
class QLayout;
class QListView;
class QProgressBar;
class QPushButton;
class ScrapeProgressDelegate;
class ScrapeProgressRowModel;
class ScreenScraperViewModel;

// Follows a scrape run of a view model it does not own: the totals, one row per game, Cancel while
// the run can be cancelled and Done once it has ended. Closing it (Escape, the close button)
// leaves the run going. The manual search of a row the service did
// not identify and the view model's alerts open over it as its own children.
class ScrapeProgressDialog : public QDialog {
    Q_OBJECT
  public:
    // The main window's sheet of a one-game run; its item is the view model.
    inline static const QString sheetId = QStringLiteral("scrapeProgress");
    static constexpr int minimumWidth = 700;
    static constexpr int minimumHeight = 600;

    ScrapeProgressDialog(ScreenScraperViewModel& model, const LocalizationManager& localization,
                         QWidget* parent = nullptr);

    QListView* list() const { return m_list; }
    ScrapeProgressDelegate* delegate() const { return m_delegate; }
    ScrapeProgressRowModel* rows() const { return m_rows; }
    ManualSearchDialog* manualSearch() const;
    QMessageBox* errorAlert() const;
    QMessageBox* successAlert() const;

  private:
    QWidget* makeOverall();
    QLayout* makeOverallHeading();
    QLayout* makeCounters();
    QWidget* makeRateRow();
    QWidget* makeList(ScreenScraperViewModel& model, const LocalizationManager& localization);
    QLayout* makeFooterButtons();
    void connectControls();
    void connectModel(ScreenScraperViewModel& model);
    void showOverall();
    void showRows();
    void showButtons();
    void showAlerts();
    void showManualSearch();
    void searchManually(int row);
    QMessageBox* alert(QMessageBox::Icon icon, const QString& title, const QString& text, const char* name);

    QPointer<ScreenScraperViewModel> m_model;
    QLabel* m_initializing;
    QWidget* m_overall;
    QLabel* m_percent;
    QProgressBar* m_bar;
    QLabel* m_completed;
    QLabel* m_failed;
    QLabel* m_cancelled;
    QLabel* m_total;
    QWidget* m_rateRow;
    QLabel* m_rateIcon;
    QLabel* m_rate;
    ScrapeProgressRowModel* m_rows;
    ScrapeProgressDelegate* m_delegate;
    QListView* m_list;
    QWidget* m_spacer;
    QPushButton* m_cancel;
    QPushButton* m_done;
    QTimer m_spin;
    QPointer<QMessageBox> m_errorAlert;
    QPointer<QMessageBox> m_successAlert;
    QPointer<ManualSearchDialog> m_manualSearch;
};
