#pragma once

#include "ui/WindowPresenter.h"

#include <QList>
#include <QString>
#include <QStringList>

class LocalizationManager;

// The three help pages as sheets of a window, opened by id through its presenter.
namespace HelpPages {
inline const QString libraryStructureGuide = QStringLiteral("libraryStructureGuide");
inline const QString setupGuide = QStringLiteral("setupGuide");
inline const QString supportPrivacy = QStringLiteral("supportPrivacy");

// The sheet ids in menu order.
QStringList ids();
// The page resource behind a sheet id (":/Help/<name>.json").
QString resourceName(const QString& id);
// The three sheets' rows; each builds its page in the language of the moment.
QList<WindowPresenter::Row> rows(LocalizationManager& localization);
} // namespace HelpPages
