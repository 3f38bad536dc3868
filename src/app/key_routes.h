#pragma once

// The routes of the key assignment panel on the mouse and keyboard pages:
// choosing a key, giving it a function (applied to the page's keys and
// profile at once, sent to the device only with Save), the default, cancel
// and save, and the key pressed into the key text.

#include "ui/route_table.h"

namespace vextar {
class CVarnicUSBDevice;
}

namespace vextar::app {

class CMainWnd;

void RegisterKeyRoutes(ui::CRouteTable& table, CMainWnd& window);

// Key apply: the record the panel builds becomes the chosen key's, in the
// page's keys and profile; nothing goes to the device yet. The editing lock
// opens (the panel's apply, cancel and save buttons). False when nothing
// was applied (no key chosen, or the only left button would go).
bool ApplyKeyAssignment(CMainWnd& window, CVarnicUSBDevice& page);

// Key save: the profile saved, then the macros the keys play and the key
// table sent; the outcome told as notices. The lock closes unless the keys
// could not be sent.
void SaveKeyAssignments(CMainWnd& window, CVarnicUSBDevice& page);

}  // namespace vextar::app
