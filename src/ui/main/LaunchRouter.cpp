/*
 * Turns a launch request into a plan and carries it out. plan() works only from its arguments and
 * changes no state; handleLaunchGame() calls it first, counts the launch where one is due and
 * hands the plan to the OpenBOR or the RetroArch launcher. A launcher's error goes through
 * applyRefusal(), which expresses it as window state, so no dialog is opened from here. Folders
 * are compared by routing key, never by their raw names.
 */
#include "ui/main/LaunchRouter.h"

#include "core/AppLog.h"
#include "launching/FixedCores.h"
#include "library/GameLibraryManager.h"
#include "scanning/ROMScanner.h"
#include "ui/main/MainWindowState.h"
#include "ui/main/PlayCounting.h"
#include "ui/main/PlayServices.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {
using Kind = RetroArchLauncher::LaunchError::Kind;

// Only the innermost folder counts: "/roms/Neo Geo/a.zip" gives "Neo Geo", whatever lies above it.
QString folderOf(const QString& path)
{
    return QFileInfo(path).absoluteDir().dirName();
}

// An empty core, or one made of spaces and tabs only, counts as no core.
bool hasContent(const QString& core)
{
    for (const QChar c : core)
        if (c != u' ' && c != u'\t')
            return true;
    return false;
}

// The game's own core, else that of the first variant with the requested ROM.
std::optional<QString> ownCore(const Game& game, const QString& rom)
{
    // The game's own core applies only to its main ROM. If that core is blank, the variants are
    // still tried.
    if (game.rom == rom && hasContent(game.core))
        return game.core;
    // The first variant with this ROM decides. If its core is blank the result is nullopt, even
    // when a later variant with the same ROM has one, and plan() then keeps the requested core.
    for (const GameVariant& variant : game.variants.value_or(QList<GameVariant>()))
        if (variant.rom == rom)
            return hasContent(variant.core) ? std::optional(variant.core) : std::nullopt;
    return std::nullopt;
}

// The game's ROM that lies in the chosen system's folder: a variant's first, then its own.
std::optional<QString> romInFolder(const Game& game, const QString& key)
{
    for (const GameVariant& variant : game.variants.value_or(QList<GameVariant>()))
        if (LaunchRouter::routingKeyOfPath(variant.rom) == key)
            return variant.rom;
    if (LaunchRouter::routingKeyOfPath(game.rom) == key)
        return game.rom;
    return std::nullopt;
}
} // namespace

QString LaunchRouter::routingKey(const QString& folderName)
{
    // Other characters stay, so "neo_geo" and "neo-geo" give different keys.
    return folderName.toLower().remove(u' ').remove(u'-');
}

QString LaunchRouter::routingKeyOfPath(const QString& path)
{
    return routingKey(folderOf(path));
}

LaunchRouter::Plan LaunchRouter::plan(const Request& request, const QList<Game>& games,
                                      const std::optional<ConsoleType>& selectedConsole)
{
    // The plan starts as a copy of the request and each step below may override it, so their order
    // is the precedence. For the core, from weakest to strongest: the request, the game's or
    // variant's own core, the Neo Geo copy's core, the fixed core.
    Plan plan{request.rom, request.core, request.system, Engine::retroArch, std::nullopt};

    if (request.gameID) {
        for (qsizetype i = 0; i < games.size(); ++i) {
            if (games[i].id != *request.gameID)
                continue;
            // Set even when the game has no core of its own. The index fits only the list passed
            // in, and only while that list is unchanged.
            plan.gameIndex = i;
            if (const std::optional<QString> core = ownCore(games[i], request.rom))
                plan.core = *core;
            break;
        }
    }

    // A system named in the request wins over the ROM's folder.
    if (!plan.system)
        plan.system = ROMScanner::systemDisplayName(folderOf(request.rom));

    if (selectedConsole) {
        const QString selected = routingKey(selectedConsole->folderName());
        const bool fromChosenFolder = routingKeyOfPath(request.rom) == selected;
        const bool aes = selected == routingKey(ConsoleType(ConsoleType::neogeo).folderName());
        const bool cd = selected == routingKey(ConsoleType(ConsoleType::neogeocd).folderName());
        // The list is searched only when the copy in the chosen folder could matter.
        if (!fromChosenFolder && (aes || cd)) {
            // Matches by ROM and not by the request's ID, so a request without an ID can be
            // rerouted too. The first game holding the ROM is taken.
            const auto found = std::find_if(games.cbegin(), games.cend(), [&](const Game& game) {
                return game.rom == request.rom ||
                       (game.variants &&
                        std::any_of(game.variants->cbegin(), game.variants->cend(),
                                    [&](const GameVariant& variant) { return variant.rom == request.rom; }));
            });
            if (found != games.cend()) {
                // Without a copy in the chosen folder the plan stays as it was. With neogeo chosen
                // and a variant in its folder, that variant's ROM is started with "fbneo" as "Neo
                // Geo". The three values change together because core and system must suit the new
                // ROM; gameIndex still points at the requested game.
                if (const std::optional<QString> rom = romInFolder(*found, selected)) {
                    plan.rom = *rom;
                    plan.core = aes ? QStringLiteral("fbneo") : QStringLiteral("neocd");
                    plan.system = aes ? QStringLiteral("Neo Geo") : QStringLiteral("Neo Geo CD");
                }
            }
        }
    }

    // Must come last: it looks at the final system, including one set by the Neo Geo step.
    if (plan.system) {
        if (const std::optional<QString> core = FixedCores::forSystem(*plan.system))
            plan.core = *core;
        if (*plan.system == QLatin1String("OpenBOR"))
            plan.engine = Engine::openBOR;
    }
    return plan;
}

void LaunchRouter::applyRefusal(MainWindowState& state, const RetroArchLauncher::LaunchError& error)
{
    // There is no default label, so a compiler can warn when a new kind is left out. Only the
    // generic kind reaches the alert below.
    switch (error.reason.kind) {
    case Kind::coreNotFound:
        state.setCoreInstallRequest(CoreInstallRequest::make(error.reason.coreFileName));
        return;
    case Kind::biosNotFound:
        state.setBIOSImportRequest(
            BIOSImportRequest::make(error.reason.system, error.reason.expectedFileNames));
        return;
    case Kind::retroArchNotFound:
        state.setShowing(MainWindowState::Sheet::retroArchInstaller, true);
        return;
    case Kind::generic:
        break;
    }
    state.setMessage(MainWindowState::Message::backupAlert, error.description());
}

void LaunchRouter::applyRefusal(MainWindowState& state, const OpenBORLauncher::LaunchError& error)
{
    if (error.reason == OpenBORLauncher::LaunchError::Reason::engineNotFound)
        state.setShowing(MainWindowState::Dialog::openBOREngineMissingAlert, true);
    else
        state.setMessage(MainWindowState::Message::backupAlert, error.description());
}

LaunchRouter::LaunchRouter(MainWindowState& state, GameLibraryManager& library, PlayServices& services)
    : m_state(state), m_library(library), m_services(services)
{
}

// The request is taken by value so that it lives in the coroutine's frame and survives the
// suspension.
QCoro::Task<> LaunchRouter::handleLaunchGame(Request request)
{
    // The list is read again just below with no suspension in between, so the plan's index still
    // fits it.
    const Plan plan = LaunchRouter::plan(request, m_library.games(), m_state.selectedConsole());

    std::optional<QString> title;
    if (plan.gameIndex) {
        const Game& game = m_library.games().at(*plan.gameIndex);
        title = game.titolo;
        // RetroArch's launcher refuses a start while a game runs or starts; such a request is
        // no launch. The OpenBOR engine starts beside it.
        if (plan.engine == Engine::openBOR || !m_services.launcherBusy())
            PlayCounting::countLaunch(m_services, game, &m_library);
    }

    if (plan.engine == Engine::openBOR) {
        // This launcher answers at once, so this path finishes without suspending. It is given
        // only the ROM; the plan's core and system play no part.
        if (const std::optional<OpenBORLauncher::LaunchError> error = m_services.launchOpenBOR(plan.rom))
            applyRefusal(m_state, *error);
        co_return;
    }

    // The window state may be destroyed while the launch is awaited. The QPointer is then null and
    // the refusal is dropped. Code after the co_await must keep to locals and leave the router's
    // members alone.
    QPointer<MainWindowState> state(&m_state);
    QCoro::Task<std::optional<RetroArchLauncher::LaunchError>> launching =
        m_services.launchRetroArch({plan.rom, plan.core, plan.system, request.gameID, title});
    const std::optional<RetroArchLauncher::LaunchError> error = co_await std::move(launching);
    if (state && error)
        applyRefusal(*state, *error);
}
