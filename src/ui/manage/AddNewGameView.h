#pragma once

#include <QDialog>

#include <functional>

class AddGameFormState;
class GameLibraryManager;
class LocalizationManager;
class QComboBox;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The form that adds one game by hand, opened over the game management window. Save appends the
// game to the library and closes the form; Cancel closes it and adds nothing.
class AddNewGameView : public QDialog {
    Q_OBJECT
  public:
    static constexpr int minimumWidth = 500;
    static constexpr int minimumHeight = 400;

    AddNewGameView(GameLibraryManager& library, const LocalizationManager& localization,
                   QWidget* parent = nullptr);

    AddGameFormState& state() const { return *m_state; }

  private:
    QString text(const char* key) const;
    QWidget* makeBaseInfo();
    QWidget* makeTechnicalConfig();
    QWidget* makeOptional();
    QLayout* makeButtons();
    // An integer field in the form's locale, grouping included; what does not read as a number
    // leaves the value as it was.
    QLineEdit* integerField(qint64 value, std::function<void(qint64)> set, std::function<qint64()> get,
                            const QString& name, int width);

    const LocalizationManager& m_localization;
    AddGameFormState* m_state;
    QLineEdit* m_core = nullptr;
    QPushButton* m_save = nullptr;
    QPlainTextEdit* m_description = nullptr;
};
