/*
 * Registers the main window's notification routes. Each route matches a notification type and
 * control name, with case handled as Match::AnyCase, and forwards to a CMainWnd method. Root init
 * and size events, device-entry selection and synchronise ticks, previous/next buttons and one
 * route per page tab are added. The withoutPage flag is true for window-level routes and false for
 * the page-tab routes.
 */
#include "app/strip_routes.h"

#include "app/device_option.h"
#include "app/main_wnd.h"
#include "editors/device_profile.h"
#include "pages/varnic_usb_device.h"
#include "ui/controls.h"

namespace vextar::app {

namespace {

using Match = ui::CRouteTable::Match;

// Walks up the parents from the sender, since the click may come from a control inside a device
// entry rather than the entry itself.
CDeviceOptionUI* EntryOf(ui::CControlUI* control) {
    for (ui::CControlUI* c = control; c != nullptr; c = c->GetParent()) {
        if (auto* entry = dynamic_cast<CDeviceOptionUI*>(c)) {
            return entry;
        }
    }
    return nullptr;
}

using editors::kPageTabs;

}  // namespace

void RegisterStripRoutes(ui::CRouteTable& table, CMainWnd& window) {
    auto add = [&table](std::string_view type, std::string_view name, bool withoutPage,
                        ui::CRouteTable::Handler handler) {
        ui::CRouteTable::Route route;
        route.type = std::string(type);
        route.match = Match::AnyCase;
        route.name = std::string(name);
        route.withoutPage = withoutPage;
        route.handler = std::move(handler);
        table.Add(std::move(route));
    };
    add(ui::notify::kWindowInit, "root", true,
        [&window](ui::TNotifyUI&, int) { window.OnWindowInit(); });
    add(ui::notify::kWindowSize, "root", true,
        [&window](ui::TNotifyUI&, int) { window.OnWindowSized(); });
    add(ui::notify::kSelectChanged, "device_select", true, [&window](ui::TNotifyUI& msg, int) {
        const auto* option = dynamic_cast<const ui::COptionUI*>(msg.pSender);
        CDeviceOptionUI* entry = EntryOf(msg.pSender);
        // Only a selection, not a deselection, selects the entry.
        if (option != nullptr && option->IsSelected() && entry != nullptr) {
            window.OnEntrySelected(*entry);
        }
    });
    // Ticking an entry for synchronised lighting only changes its look.
    add(ui::notify::kSelectChanged, "synchro_device_select", true, [](ui::TNotifyUI& msg, int) {
        const auto* option = dynamic_cast<const ui::COptionUI*>(msg.pSender);
        if (CDeviceOptionUI* entry = EntryOf(msg.pSender); entry != nullptr && option != nullptr) {
            entry->SetSynchronise(option->IsSelected());
        }
    });
    add(ui::notify::kClick, "device_select_prev", true,
        [&window](ui::TNotifyUI&, int) { window.SelectNeighbour(-1); });
    add(ui::notify::kClick, "device_select_next", true,
        [&window](ui::TNotifyUI&, int) { window.SelectNeighbour(1); });
    // n is 1-based for ShowFunctionTab and SelectPageTab, while kPageTabs is indexed from 0.
    for (int n = 1; n <= editors::kPageTabCount; ++n) {
        add(ui::notify::kSelectChanged, kPageTabs[n - 1], false,
            [&window, n](ui::TNotifyUI& msg, int) {
                const auto* option = dynamic_cast<const ui::COptionUI*>(msg.pSender);
                // Deselection notifications are ignored; a sender that is not an option still
                // passes through.
                if (option != nullptr && !option->IsSelected()) {
                    return;
                }
                if (CVarnicUSBDevice* page = window.CurrentPage()) {
                    page->ShowFunctionTab(n);
                    if (editors::CDeviceProfileUI* strip = page->ProfileStrip()) {
                        strip->SelectPageTab(n);
                    }
                }
            });
    }
}

}  // namespace vextar::app
