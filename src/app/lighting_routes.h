#pragma once

// The routes of the lighting panel and its music colours, the same for
// every page that has one: each change goes into the page's model and is
// saved and written once; a palette drag previews and stores once at the
// release. Changes made by hand end the page's synchronised lighting,
// except a preset swatch.

#include "ui/route_table.h"

namespace vextar::app {

class CMainWnd;

void RegisterLightingRoutes(ui::CRouteTable& table, CMainWnd& window);

}  // namespace vextar::app
