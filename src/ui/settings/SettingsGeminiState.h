#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

class LocalizationManager;

// The Gemini group of the settings window: the typed key (never filled from the keyring), whether
// a key is stored (read when the window shows and after each save or removal, never per paint),
// and the line that reports the last save or removal.
class SettingsGeminiState : public QObject {
    Q_OBJECT
  public:
    inline static const QString header = QStringLiteral("Gemini AI");

    explicit SettingsGeminiState(LocalizationManager& localization, QObject* parent = nullptr);

    QString input() const { return m_input; }
    void setInput(const QString& text);
    // Something other than blanks and line breaks is typed, and no change is running.
    bool canSave() const;

    // Whether the keyring held a key at the last read; false until it has answered.
    bool keyStored() const { return m_keyStored; }
    // A save or removal is running: the buttons wait for it.
    bool busy() const { return m_busy; }
    // The result of the last save or removal, in the current language; nullopt before the first.
    std::optional<QString> statusText() const;

    // Asks the keyring whether a key is stored.
    void refresh();
    void save();
    void remove();

  signals:
    void inputChanged();
    // The key state, the busy flag or the status line changed.
    void changed();

  private:
    struct Status {
        QString key;
        QVariantList arguments;
    };

    void finish(std::optional<Status> status);

    LocalizationManager& m_localization;
    QString m_input;
    bool m_keyStored = false;
    bool m_busy = false;
    std::optional<Status> m_status;
    quint64 m_readGeneration = 0;
};
