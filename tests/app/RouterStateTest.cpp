/*
 * Feeds RouterState::routeFor a table of four start-up facts and compares each route it returns
 * with the expected one.
 */
#include "app/RouterState.h"

#include <gtest/gtest.h>

TEST(RouterRule, EachRouteAndItsPrecedence)
{
    using Route = RouterState::Route;
    // Rows that satisfy several conditions at once pin the precedence. An unset isFirstLaunch wins
    // over everything, then needsConfiguration: {false, true, true, true} gives configuration
    // although both frontend flags are set.
    const struct {
        std::optional<bool> isFirstLaunch;
        bool needsConfiguration;
        bool isInFrontend;
        bool frontendHasSystems;
        Route route;
    } cases[] = {
        {std::nullopt, true, true, true, Route::deciding},
        {false, true, true, true, Route::configuration},
        {false, false, true, true, Route::frontend},
        {false, false, false, true, Route::welcome},
        // The frontend with nothing to list shows the welcome screen.
        {false, false, true, false, Route::welcome},
        {false, false, false, false, Route::welcome},
        {false, true, true, false, Route::configuration},
    };
    for (const auto& c : cases) {
        const Route route = RouterState::routeFor(
            {c.isFirstLaunch, c.needsConfiguration, c.isInFrontend, c.frontendHasSystems});
        // An unset isFirstLaunch is printed as true, which no row stores.
        EXPECT_EQ(route, c.route) << c.isFirstLaunch.value_or(true) << c.needsConfiguration << c.isInFrontend
                                  << c.frontendHasSystems;
    }
}
