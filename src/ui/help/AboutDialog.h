#pragma once

#include "ui/help/ProjectInfo.h"

#include <QDialog>

class UrlOpener;
class QVBoxLayout;

// The About window: name, version and build, the last two releases, credits, a note on the
// project, support links and the trademark notice. Its texts are Italian whatever the language.
class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    AboutDialog(UrlOpener& opener, ProjectInfo info = ProjectInfo::current(), QWidget* parent = nullptr);

    // "Versione <version> (<build>)", with "—" for what this build does not know.
    static QString versionLine(const QString& version, const QString& build);

  private:
    // The symbol, the name and the version line.
    void addHeader(QVBoxLayout* column, const ProjectInfo& info);
    // The support note and the links this build was given.
    void addSupport(QVBoxLayout* column, const ProjectInfo& info);
    void addLink(QVBoxLayout* layout, const QString& name, const QString& title, const QUrl& url,
                 bool footnote);

    UrlOpener& m_opener;
};
