/*
 * Keeps routes in the order added and hands each notification to the routes whose type matches it
 * and whose name matches its sender, then runs those that serve the current page kind. Prefix
 * routes are picked first, and each gets the number split off the sender's name. All other routes
 * follow in table order, with index 0.
 */
#include "ui/route_table.h"

#include <algorithm>

#include "base/text.h"
#include "ui/control.h"

namespace vextar::ui {

void CRouteTable::Add(Route route) {
    routes_.push_back(std::move(route));
}

// Kind 0 means no page: only routes marked withoutPage serve it. On any other kind, an empty kinds
// list serves every page, while {2, 5} serves only pages 2 and 5.
bool CRouteTable::Serves(const Route& route, int currentPageKind) {
    if (currentPageKind == 0) {
        return route.withoutPage;
    }
    return route.kinds.empty() ||
           std::find(route.kinds.begin(), route.kinds.end(), currentPageKind) != route.kinds.end();
}

int CRouteTable::Dispatch(TNotifyUI& msg, int currentPageKind) const {
    const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
    const IndexedName split = SplitIndexedName(name);
    // Handlers may add routes or change the tree; the routes to run are
    // chosen before any of them runs.
    std::vector<std::pair<std::size_t, int>> chosen;
    for (std::size_t r = 0; r < routes_.size(); ++r) {
        const Route& route = routes_[r];
        // A prefix route needs a sender name that splits into prefix and number, and both type and
        // prefix are compared without case.
        if (route.match == Match::Prefix && split.found && EqualsNoCase(route.type, msg.sType) &&
            EqualsNoCase(route.name, split.prefix)) {
            chosen.emplace_back(r, split.number);
        }
    }
    for (std::size_t r = 0; r < routes_.size(); ++r) {
        const Route& route = routes_[r];
        if (route.match == Match::Prefix || !EqualsNoCase(route.type, msg.sType)) {
            continue;
        }
        // Exact routes compare the name case-sensitively; every other non-prefix match ignores
        // case. A null sender gives an empty name.
        if (route.match == Match::Exact ? route.name == name : EqualsNoCase(route.name, name)) {
            chosen.emplace_back(r, 0);
        }
    }
    int ran = 0;
    for (const auto& [r, index] : chosen) {
        // Copied: a handler may add routes while it runs.
        const Route route = routes_[r];
        if (Serves(route, currentPageKind) && route.handler) {
            route.handler(msg, index);
            ++ran;
        }
    }
    return ran;
}

}  // namespace vextar::ui
