/*
 * Pairs each help sheet's id with a function that creates its dialog, so a page is loaded only
 * when that function runs.
 */
#include "ui/help/HelpPages.h"

#include "ui/help/HelpPageDialog.h"

namespace HelpPages {

QStringList ids()
{
    return {setupGuide, libraryStructureGuide, supportPrivacy};
}

QString resourceName(const QString& id)
{
    if (id == libraryStructureGuide)
        return QStringLiteral("library-structure");
    if (id == setupGuide)
        return QStringLiteral("setup");
    // Any id other than the two tested above ends here, an unknown one included.
    return QStringLiteral("support-privacy");
}

QList<WindowPresenter::Row> rows(LocalizationManager& localization)
{
    QList<WindowPresenter::Row> all;
    for (const QString& id : ids()) {
        // The id is captured by value because the loop variable ends with its turn. The
        // localization is captured by reference and must outlive the returned rows.
        all.append({id,
                    [id, &localization](QWidget* window, const QVariant&) {
                        auto* dialog = new HelpPageDialog(HelpPage::load(resourceName(id)), localization,
                                                          HelpValues::current(), window);
                        dialog->setObjectName(id);
                        return dialog;
                    },
                    [] {}});
    }
    return all;
}

} // namespace HelpPages
