/*
 * Turns a JSON resource into the texts of one help page. load() reads the file, and content()
 * walks its "blocks" list, where an entry names the keys under which its bullets, tree or folder
 * rows are stored. Wording is looked up per language, while the tree entries and the folder names
 * and icons are shared between languages. Lookups of missing keys yield empty values, so an
 * incomplete page comes out with gaps instead of failing.
 */
#include "ui/help/HelpPage.h"

#include "core/AppLog.h"
#include "core/LocalizationManager.h"

#include <QFile>
#include <QJsonDocument>

#include <optional>

namespace {

QStringList strings(const QJsonValue& value)
{
    // An item that is not a string becomes an empty entry instead of being skipped. This keeps
    // positions intact, which matters for folder descriptions, matched to folders by row.
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list << item.toString();
    return list;
}

// Fills "{name}" placeholders; nullopt when one of them has no value.
std::optional<QString> filled(QString text, const HelpValues& values)
{
    const QList<std::pair<QString, QString>> fields{
        {QStringLiteral("{library}"), values.library},
        {QStringLiteral("{appSupport}"), values.appSupport},
        {QStringLiteral("{sharedFolder}"), values.sharedFolder},
        {QStringLiteral("{website}"), values.website},
        {QStringLiteral("{email}"), values.email},
        {QStringLiteral("{year}"), QString::number(values.year)},
    };
    // Only placeholders present in the text are checked, so an empty email drops just the bullets
    // that mention {email}.
    for (const auto& [placeholder, value] : fields) {
        if (!text.contains(placeholder))
            continue;
        if (value.isEmpty())
            return std::nullopt;
        text.replace(placeholder, value);
    }
    return text;
}

// Entries A, with a child B, and C give "├─ A", "│  └─ B" and "└─ C": being last decides both an
// entry's own branch and the indent handed to its children. An entry without children yields an
// empty array, which ends the recursion.
void appendTree(QStringList& lines, const QJsonArray& entries, int depth, const QString& indent)
{
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const QJsonObject entry = entries.at(index).toObject();
        const bool last = index == entries.size() - 1;
        lines << indent + (last ? QStringLiteral("└─ ") : QStringLiteral("├─ ")) +
                     entry.value(u"name").toString();
        // Under a top-level entry the bar stands two blanks from the text, deeper down three.
        const QString bar = depth == 0 ? QStringLiteral("│  ") : QStringLiteral("│   ");
        const QString blank = depth == 0 ? QStringLiteral("   ") : QStringLiteral("    ");
        appendTree(lines, entry.value(u"children").toArray(), depth + 1, indent + (last ? blank : bar));
    }
}

} // namespace

HelpPage HelpPage::load(const QString& name)
{
    QFile file(QStringLiteral(":/Help/") + name + QStringLiteral(".json"));
    const QJsonDocument document =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    // A file that cannot be opened, invalid JSON and a top-level array all end here, and object()
    // then returns an empty object.
    if (!document.isObject())
        AppLog::ui().error(QStringLiteral("No help page named ") + name);
    return HelpPage(document.object());
}

QSize HelpPage::minimumSize() const
{
    // QJsonArray::at() gives an undefined value past the end, so a page without minimumSize
    // returns 0 by 0.
    const QJsonArray size = m_data.value(u"minimumSize").toArray();
    return QSize(size.at(0).toInt(), size.at(1).toInt());
}

HelpPage::Content HelpPage::content(SupportedLanguage language, const LocalizationManager& localization,
                                    const HelpValues& values) const
{
    const QString code = Language::rawValue(language);
    const QJsonObject texts = m_data.value(u"languages").toObject().value(code).toObject();
    Content content;
    // A titleKey takes precedence over the page's own titles.
    const QString titleKey = m_data.value(u"titleKey").toString();
    content.title = titleKey.isEmpty() ? m_data.value(u"titles").toObject().value(code).toString()
                                       : localization.localized(titleKey);
    content.intro = strings(texts.value(u"introParagraphs"));
    for (const QJsonValue& item : m_data.value(u"blocks").toArray()) {
        const QJsonObject layout = item.toObject();
        Block block;
        block.heading = header(layout.value(u"heading").toString(), language);
        if (layout.contains(u"bullets")) {
            for (const QString& bullet : strings(texts.value(layout.value(u"bullets").toString()))) {
                if (const std::optional<QString> text = filled(bullet, values))
                    block.bullets << *text;
            }
        }
        if (layout.contains(u"tree"))
            block.tree = treeText(texts.value(u"exampleRoot").toString(),
                                  m_data.value(layout.value(u"tree").toString()).toArray());
        if (layout.contains(u"folders")) {
            const QJsonArray folders = m_data.value(u"folders").toArray();
            // Icons and names come from the shared list, descriptions from the language's own. If
            // there are fewer descriptions than folders, value() returns an empty string for the
            // remaining rows.
            const QStringList descriptions = strings(texts.value(layout.value(u"folders").toString()));
            for (qsizetype row = 0; row < folders.size(); ++row) {
                const QJsonObject folder = folders.at(row).toObject();
                block.folders << FolderRow{folder.value(u"icon").toString(), folder.value(u"name").toString(),
                                           descriptions.value(row)};
            }
        }
        content.blocks << block;
    }
    return content;
}

QString HelpPage::header(const QString& english, SupportedLanguage language) const
{
    if (language == SupportedLanguage::en)
        return english;
    const QString translated = m_data.value(u"headings")
                                   .toObject()
                                   .value(english)
                                   .toObject()
                                   .value(Language::rawValue(language))
                                   .toString();
    // A missing translation falls back to the English heading.
    return translated.isEmpty() ? english : translated;
}

QString HelpPage::treeText(const QString& rootLabel, const QJsonArray& entries)
{
    QStringList lines{rootLabel + QLatin1Char('/')};
    appendTree(lines, entries, 0, QString());
    return lines.join(QLatin1Char('\n'));
}
