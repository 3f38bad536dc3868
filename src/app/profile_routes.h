#pragma once

// The routes of the profile strip: the command menu and its questions, the
// file dialogs, rename, and the profile switch that follows a choice in the
// drop-down (after 400 ms, so that a quick second choice switches once).

#include "ui/route_table.h"

namespace vextar {
class CVarnicUSBDevice;
}

namespace vextar::app {

class CMainWnd;

void RegisterProfileRoutes(ui::CRouteTable& table, CMainWnd& window);

// The strip's selected profile into the page and its device: loaded, keys
// of deleted macros repaired, the page shown anew, the settings and the key
// upload sent. On the page's device thread; the outcome is told on the
// window's thread. Keys the key panel applied and did not save go into the
// profile left when `keepAppliedKeys` (a switch, an added or imported
// profile), else they are dropped (the profile was reset or deleted).
void SwitchToSelectedProfile(CMainWnd& window, CVarnicUSBDevice& page, bool keepAppliedKeys);

// The profile switch timer ran out: the drop-down's choice is stored and
// switched to on the page shown.
void RunProfileSwitch(CMainWnd& window);

}  // namespace vextar::app
