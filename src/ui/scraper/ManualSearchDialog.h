#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class ManualSearchResultRow;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ScreenScraperViewModel;
class Spinner;

// Looks a game up on ScreenScraper by a title the user types, over the view model of the progress
// sheet that opens it, and applies the result picked. It closes when the view model's search
// closes; Cancel (Escape) cancels the search by hand.
class ManualSearchDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int sheetWidth = 600;
    static constexpr int sheetHeight = 550;

    explicit ManualSearchDialog(ScreenScraperViewModel& model, QWidget* parent = nullptr);

    QList<ManualSearchResultRow*> resultRows() const { return m_rows; }

  public slots:
    void reject() override;

  private:
    QLayout* makeHeader();
    QLayout* makeSearchBlock();
    QLayout* makeSearchField();
    QWidget* makeErrorRow();
    QWidget* makeResultsArea();
    QWidget* makeResultsPage();
    QWidget* makeSavingRow();
    QLayout* makeFooter();
    void connectSearchField();
    void connectModel(ScreenScraperViewModel& model);
    void search();
    void showHeader();
    void showTerm();
    void showButton();
    void showError();
    void showResults();
    void showArea();
    void showSaving();

    QPointer<ScreenScraperViewModel> m_model;
    QLabel* m_subtitle;
    QLineEdit* m_term;
    QPushButton* m_button;
    Spinner* m_buttonSpinner;
    QWidget* m_errorRow;
    QLabel* m_error;
    QStackedWidget* m_area;
    QLabel* m_heading;
    QVBoxLayout* m_rowsLayout;
    QWidget* m_saving;
    QLabel* m_count;
    QList<ManualSearchResultRow*> m_rows;
};
