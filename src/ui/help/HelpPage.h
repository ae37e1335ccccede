#pragma once

#include "core/SupportedLanguage.h"
#include "ui/help/HelpValues.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QStringList>

class LocalizationManager;

// One help page's texts, read from ":/Help/<name>.json": per language its paragraphs, bullets
// and folder descriptions, the headings' translations, and the order of the page's sections.
class HelpPage {
  public:
    struct FolderRow {
        QString icon;
        QString name;
        QString description;
    };
    // A heading with bullets, an example tree or a folder list.
    struct Block {
        QString heading;
        QStringList bullets;
        QString tree;
        QList<FolderRow> folders;
    };
    struct Content {
        QString title;
        QStringList intro;
        QList<Block> blocks;
    };

    explicit HelpPage(QJsonObject data) : m_data(std::move(data)) {}
    // An empty page (logged) when the resource is missing or not a JSON object.
    static HelpPage load(const QString& name);

    QSize minimumSize() const;
    // Everything the page shows in that language, with the values filled in. A bullet whose
    // value is empty (an address this build was not given) is left out.
    Content content(SupportedLanguage language, const LocalizationManager& strings,
                    const HelpValues& values) const;
    // The English heading in that language; any other text unchanged.
    QString header(const QString& english, SupportedLanguage language) const;

    // The tree's text: the root label and "/", then one line per entry drawn with ├─ └─ │.
    static QString treeText(const QString& rootLabel, const QJsonArray& entries);

    const QJsonObject& data() const { return m_data; }

  private:
    QJsonObject m_data;
};
