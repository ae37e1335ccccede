#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class GameLibraryManager;
class ModalPrompts;
class QObject;

// Choosing a new ROM root: the folder picker, the count of its ROMs and the import question.
namespace RomFolderChoice {

// Runs the picker, counts the chosen folder's ROMs (`counting` hears true, then false, around the
// count) and asks whether to import them when there are any. A declined import puts the old root
// and bookmark back. The chosen folder, or none when the user cancelled or declined, or when
// `owner` (whose end makes the choice moot, and which keeps `prompts`) went during the count.
QCoro::Task<std::optional<QString>> choose(const QObject& owner, ModalPrompts& prompts,
                                           std::function<void(bool)> counting = {});

// The library menu's change: a chosen folder becomes the ROM root and is scanned once (after a
// scan that is running, never in its place).
QCoro::Task<> change(const QObject& owner, GameLibraryManager& library, ModalPrompts& prompts);

} // namespace RomFolderChoice
