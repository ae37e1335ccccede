#pragma once

#include <QObject>
#include <QString>

#include <optional>

class LocalizationManager;
class Preferences;
class RetroArchVersionProbe;

// The RetroArch group of the settings window: the executable and cores-folder fields, stored on
// every edit (an emptied field stores ""), and the installed version, probed when the window
// shows, when the executable field is left and when the update sheet closes.
class SettingsRetroArchState : public QObject {
    Q_OBJECT
  public:
    SettingsRetroArchState(Preferences& preferences, LocalizationManager& localization,
                           RetroArchVersionProbe& probe, QObject* parent = nullptr);

    QString execPath() const { return m_execPath; }
    QString coresDir() const { return m_coresDir; }
    void setExecPath(const QString& path);
    void setCoresDir(const QString& folder);

    // The program launched while the executable field is empty: the first of `defaults` that
    // exists, else the first, Zorvane's own copy, which the first launch installs.
    static QString defaultExecutable(const QStringList& defaults);
    // The executable field's placeholder: the default program of the moment.
    static QString execPathPlaceholder();

    // Reads both fields again and probes the version.
    void refresh();
    // Asks the probe again; an answer that a later request overtook is dropped.
    void probeVersion();

    // Whether a probe has answered since the state was made.
    bool versionKnown() const { return m_versionKnown; }
    std::optional<QString> version() const { return m_version; }
    // The line under "update RetroArch": the version found, or "not detected"; empty until the
    // first answer.
    QString versionLine() const;
    // The section's footer, naming the folders searched for cores while the field is empty.
    QString footer() const;

  signals:
    void fieldsChanged();
    void versionChanged();

  private:
    Preferences& m_preferences;
    LocalizationManager& m_localization;
    RetroArchVersionProbe& m_probe;
    QString m_execPath;
    QString m_coresDir;
    bool m_versionKnown = false;
    std::optional<QString> m_version;
    quint64 m_probeGeneration = 0;
};
