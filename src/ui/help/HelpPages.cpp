#include "ui/help/HelpPages.h"

#include "ui/WindowPresenter.h"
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
    return QStringLiteral("support-privacy");
}

void registerSheets(WindowPresenter& presenter, LocalizationManager& localization)
{
    for (const QString& id : ids()) {
        presenter.registerSheet(
            id,
            [id, &localization](QWidget* window, const QVariant&) {
                auto* dialog = new HelpPageDialog(HelpPage::load(resourceName(id)), localization,
                                                  HelpValues::current(), window);
                dialog->setObjectName(id);
                return dialog;
            },
            [] {});
    }
}

} // namespace HelpPages
