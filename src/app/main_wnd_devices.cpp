// The main window's devices: pages created per device type, the arrival and
// removal of the rows discovery binds, the move between cable and receiver,
// and the selector strip's show, hide and select.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include "app/device_option.h"
#include "app/main_wnd.h"
#include "base/text.h"
#include "bus/window_messages.h"
#include "device/device_open.h"
#include "device/requests/requests.h"
#include "editors/device_profile.h"
#include "pages/mouse/varnic_mouse_device.h"
#include "pages/mousepad/varnic_mousepad_device.h"
#include "platform/log.h"
#include "ui/container.h"
#include "ui/resource_manager.h"

namespace vextar::app {

namespace {

// The cable row that stands for a row: a receiver row's partner.
const HidInterfaceRow& CableIdentity(int row) {
    // The row must be inside InterfaceTable(); callers check this first. A receiver row with a
    // partner resolves to that partner's cable row, so both connections of one device give the
    // same vendor, product and kind. A receiver without a partner stands for itself.
    const HidInterfaceRow& r = InterfaceTable()[static_cast<std::size_t>(row)];
    if (IsReceiverKind(r.kind) && r.hasPartner != 0) {
        return InterfaceTable()[r.partnerRow];
    }
    return r;
}

// Returns null when no control has that name or when the control is not a tab layout, so every
// caller checks the result before using it.
ui::CTabLayoutUI* Tabs(const ui::CPaintManagerUI& manager, std::string_view name) {
    return dynamic_cast<ui::CTabLayoutUI*>(manager.FindControl(name));
}

}  // namespace

// Maps an interface row to a device type index through its cable identity, so a receiver row and
// its cable partner share one type and one page. Rows outside the interface table give -1, which
// CreatePage and the callers treat as no type.
int CMainWnd::TypeOfRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= kInterfaceRowCount) {
        return -1;
    }
    const HidInterfaceRow& cable = CableIdentity(row);
    return FindTypeRow(cable.vendorId, cable.productId, cable.kind, 0);
}

// Builds at most one page per type. Later calls for the same type return the cached page from
// pages_. A negative or too large type gives null.
CVarnicUSBDevice* CMainWnd::CreatePage(int type) {
    if (type < 0 || static_cast<std::size_t>(type) >= kDeviceTypeCount) {
        return nullptr;
    }
    if (pages_[static_cast<std::size_t>(type)] != nullptr) {
        return pages_[static_cast<std::size_t>(type)];
    }
    const DeviceTypeRow& typeRow = kDeviceTypeTable[static_cast<std::size_t>(type)];
    const DevicePageRow& pageRow = kDevicePageTable[static_cast<std::size_t>(type)];
    // All three containers must exist in the main layout: the page container, the selector strip,
    // and this type's power indicator container. If any is missing, nothing is created and the
    // caller gets null.
    auto* pages = dynamic_cast<ui::CContainerUI*>(Find("device_switch"));
    auto* strip = dynamic_cast<ui::CContainerUI*>(Find("device_select_layout"));
    auto* powers = dynamic_cast<ui::CContainerUI*>(Find(typeRow.powerSwitchName));
    if (pages == nullptr || strip == nullptr || powers == nullptr) {
        VEXTAR_LOG_ERROR("the main layout lacks the strip, its pages or its power indicators");
        return nullptr;
    }
    // The entry and the indicator build their content from their own
    // layouts when they join the tree.
    std::string error;
    auto power = std::make_unique<CMpDevicePowerUI>();
    auto entry = std::make_unique<CDeviceOptionUI>();
    // The raw pointers are taken before the unique_ptrs move into their containers, because those
    // containers hold ownership from the Add calls on.
    CMpDevicePowerUI* powerRaw = power.get();
    CDeviceOptionUI* entryRaw = entry.get();
    // Looks up the command channel row for the type's own vendor, product and kind. It may be -1;
    // then the page gets no identity here, and OpenCommandLink sets one later.
    const int rowIndex = FindInterfaceRow(static_cast<uint16_t>(typeRow.vendorId),
                                          static_cast<uint16_t>(typeRow.productId),
                                          static_cast<uint16_t>(typeRow.kind), kChannelCommand);
    std::unique_ptr<CVarnicUSBDevice> page;
    // The page class follows the kind. Mouse and mouse pad pages get their own models built on the
    // shared backend. Every other kind gets the base page with a generic model named after the
    // type.
    if (typeRow.kind == kKindMouse) {
        page = std::make_unique<CVarnicMouseDevice>(std::make_shared<CMouseModel>(parts_.backend));
    } else if (typeRow.kind == kKindMousePad) {
        page = std::make_unique<CVarnicMousePadDevice>(
            std::make_shared<CMousePadModel>(parts_.backend));
    } else {
        // The keyboard and headset connect and report their power through
        // the shared page and model; their own settings come with their
        // support.
        page = std::make_unique<CVarnicUSBDevice>(
            std::make_shared<CDeviceModel>(parts_.backend, typeRow.typeName));
    }
    CVarnicUSBDevice* raw = page.get();
    raw->SetPageSkin(pageRow.pageSkin);
    raw->SetZoneCount(pageRow.zoneCount);
    raw->SetKeyCount(pageRow.keyCount);
    raw->SetTypeName(typeRow.typeName);
    raw->SetDefaultLightIndex(typeRow.defaultLightIndex);
    raw->SetLightFileBase(pageRow.lightFileBaseName);
    if (rowIndex >= 0) {
        raw->SetIdentity(InterfaceTable()[static_cast<std::size_t>(rowIndex)]);
    }
    raw->SetClock(manager_.Clock());

    powerRaw->SetKindAndVariant(typeRow.kind, 0);
    powers->Add(std::move(power));
    // The index is read after Add, so it is the indicator's position inside the power container.
    // The entry later passes it to SetPowerPage so that selecting the entry shows this indicator.
    const int powerIndex = powers->GetItemIndex(powerRaw);
    raw->SetPowerIndicator(powerRaw);
    raw->SetPowerReporting(pageRow.powerReporting != 0);

    // The count is read before Add, so it equals the index the new page takes. For example, with
    // two pages already present the count is 2 and the page becomes item 2, which BindTab later
    // uses.
    const int pageIndex = pages->GetCount();
    pages->Add(std::move(page));
    // If the build fails, the page and the indicator are taken back out. The entry was never
    // added, so its unique_ptr frees it on return. pages_ stays null, so a later arrival tries to
    // build the page again.
    if (!raw->BuildControls(this, &error)) {
        VEXTAR_LOG_ERROR("the %s page cannot be built: %s", typeRow.typeName, error.c_str());
        pages->Remove(raw);
        powers->Remove(powerRaw);
        return nullptr;
    }
    strip->Add(std::move(entry));
    entryRaw->SetPage(raw);
    // The entry asks this predicate whether the main view exists, is visible and is not minimised.
    entryRaw->SetWindowShown(
        [this] { return view_ != nullptr && view_->IsVisible() && !view_->IsMinimised(); });
    entryRaw->SetStripIndex(type);
    entryRaw->SetSynchronise(false);
    entryRaw->SetGroup(typeRow.tabName);
    entryRaw->BindTab("device_switch", pageIndex);
    entryRaw->SetPowerPage(typeRow.powerSwitchName, powerIndex);
    entryRaw->SetKindAndVariant(typeRow.kind, 0);
    // Entries start hidden; ShowEntry or SelectEntry reveals them once a connection is open.
    entryRaw->SetVisible(false);
    if (auto* mouse = dynamic_cast<CVarnicMouseDevice*>(raw)) {
        mousePages_.push_back(mouse);
        // The screen size is passed only once both dimensions are known. Otherwise the model keeps
        // its own.
        if (screen_.cx > 0 && screen_.cy > 0) {
            mouse->Model().SetScreenSize(screen_.cx, screen_.cy);
        }
        // Called on a notification reader's thread: the UI thread sets the
        // strip's timer.
        mouse->SetResyncRequest([this, type] {
            // The type travels as the message's first value. The mouse posts 0 as the second
            // value, while the pad below posts its resync delay in the same place.
            manager_.PostMessage(kMsgMouseResync, static_cast<uintptr_t>(type), 0);
        });
    }
    if (auto* pad = dynamic_cast<CVarnicMousePadDevice*>(raw)) {
        // The pad is read again a while after it asks.
        pad->SetResyncRequest([this, type] {
            manager_.PostMessage(kMsgMouseResync, static_cast<uintptr_t>(type),
                                 CVarnicMousePadDevice::kResyncDelayMs);
        });
    }
    // Every busy change of the page reaches OnDeviceBusy, which updates the busy text and releases
    // edits held back by DeferWhileBusy.
    raw->SetBusyListener([this](CVarnicUSBDevice& p, bool busy) { OnDeviceBusy(p, busy); });
    // A device thread starts only when parts_.deviceThreads is set. Its callback posts
    // kMsgDeviceJobs with the type, so the window learns which page has work.
    if (parts_.deviceThreads) {
        raw->StartDeviceThread([this, type] {
            manager_.PostMessage(kMsgDeviceJobs, static_cast<uintptr_t>(type), 0);
        });
    }
    // The four records are filled only after every step succeeded. A non-null pages_[type]
    // therefore means that entries_[type] and powers_[type] are set too.
    pages_[static_cast<std::size_t>(type)] = raw;
    entries_[static_cast<std::size_t>(type)] = entryRaw;
    powers_[static_cast<std::size_t>(type)] = powerRaw;
    allPages_.push_back(raw);
    return raw;
}

bool CMainWnd::OpenCommandLink(CVarnicUSBDevice& page, int row) {
    // The row is copied out of interfaces_. The later Unbind then cannot change the path used in
    // the log lines below.
    const HidInterfaceRow r = interfaces_.Row(static_cast<std::size_t>(row));
    std::string error;
    // The window never waits for another program: a device another program
    // holds is handed back to discovery, whose next pass brings it again.
    LinkOpenOptions options;
    options.lockWait = std::chrono::milliseconds(0);
    // A zero lock wait makes a device held by another program come back at once as kResultBusy
    // instead of blocking the UI thread.
    const int32_t opened = OpenDeviceLink(page.CommandLink(), r, options, &error);
    if (opened == kResultBusy) {
        VEXTAR_LOG_DEBUG("%s is in use by another program; trying again", r.path.c_str());
        // Unbinding lets discovery report the row again on its next pass. That pass calls
        // OnDeviceArrived again, which retries the open.
        interfaces_.Unbind(row);
        return false;
    }
    if (opened != kResultOk) {
        VEXTAR_LOG_ERROR("cannot open %s: %s", r.path.c_str(), error.c_str());
        return false;
    }
    // The page keeps the cable identity but the path of the row actually opened. A device opened
    // through its receiver therefore still reports the cable's vendor and product.
    HidInterfaceRow identity = CableIdentity(row);
    identity.path = r.path;
    page.SetIdentity(identity);
    return true;
}

void CMainWnd::CloseCommandLink(CVarnicUSBDevice& page) {
    // Mouse-class pages stop their effect thread before the link closes, so the thread does not
    // write to a link that is closing.
    if (auto* engine = dynamic_cast<CMouseClassDevice*>(&page)) {
        engine->StopEffectThread();
    }
    CloseDeviceLink(page.CommandLink());
}

void CMainWnd::OnDeviceArrived(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= interfaces_.Size()) {
        return;
    }
    const HidInterfaceRow r = interfaces_.Row(static_cast<std::size_t>(row));
    // A row that discovery has already marked disconnected is ignored, even though the index is
    // valid.
    if (r.connected == 0) {
        return;  // gone again before we got here
    }
    const int type = TypeOfRow(row);
    CVarnicUSBDevice* page = CreatePage(type);
    if (page == nullptr) {
        return;
    }
    // Only keyboards, mice and mouse pads are logged; other kinds pass through silently.
    switch (r.kind) {
        case kKindKeyboard:
        case kKindKeyboardReceiver:
            VEXTAR_LOG_DEBUG("添加一个键盘设备");
            break;
        case kKindMouse:
        case kKindMouseReceiver:
            VEXTAR_LOG_DEBUG("添加一个鼠标设备");
            break;
        case kKindMousePad:
            VEXTAR_LOG_DEBUG("添加一个鼠标垫设备");
            break;
        default:
            break;
    }
    CDeviceOptionUI* entry = entries_[static_cast<std::size_t>(type)];
    // A notification channel only opens the page's notify interface. It never shows the entry or
    // opens the command link.
    if (r.channel == kChannelNotify) {
        if (auto* mouse = dynamic_cast<CVarnicMouseDevice*>(page)) {
            mouse->OpenNotifyInterface(r.path, r.kind);
        } else if (auto* pad = dynamic_cast<CVarnicMousePadDevice*>(page)) {
            pad->OpenNotifyInterface(r.path);
        }
    } else if (HasLinkModes(r.kind)) {
        const bool receiver = IsReceiverKind(r.kind);
        if (interfaces_.PartnerConnected(row)) {
            // Both connections are there: the cable has priority.
            if (!receiver) {
                SwitchCommandLink(*page, row, r.partnerRow);
            }
        } else if (!page->CommandLink().open && OpenCommandLink(*page, row)) {
            if (!receiver) {
                ShowEntry(type);
            }
            // Through the receiver the entry shows once the device answers.
            entry->StartConnectTimer();
        }
    } else if (!page->CommandLink().open && OpenCommandLink(*page, row)) {
        ShowEntry(type);
        entry->StartConnectTimer();
    }
    // Reached after any arrival that produced a page, including notify and partner cases that
    // opened nothing.
    BringToFront();
}

// Closes the current link, then tries target and then fallback, skipping a negative row. The entry
// comes from the target's type, which the fallback shares through the cable identity. For example,
// a cable arrival that fails to open falls back to its receiver row and takes the receiver branch.
void CMainWnd::SwitchCommandLink(CVarnicUSBDevice& page, int target, int fallback) {
    CloseCommandLink(page);
    const int type = TypeOfRow(target);
    CDeviceOptionUI* entry = type >= 0 ? entries_[static_cast<std::size_t>(type)] : nullptr;
    for (const int row : {target, fallback}) {
        if (row < 0 || !OpenCommandLink(page, row)) {
            continue;
        }
        if (entry == nullptr) {
            return;
        }
        if (IsReceiverKind(InterfaceTable()[static_cast<std::size_t>(row)].kind)) {
            // On the receiver: the connect step reads the device again once
            // it answers, and the wireless check follows its reach.
            entry->StartConnectTimer();
            entry->StartWirelessCheck(2000);
        } else {
            entry->StartConnectTimer();
            // In the cable branch the entry is shown through the message queue, with the type and
            // 1 as the message values.
            manager_.PostMessage(MSG_SHOW_DEVICE_OPTION, static_cast<uintptr_t>(type), 1);
        }
        // The first child window is closed only after a connection opened.
        CloseSettingsWindow();
        return;
    }
    // Neither connection opens: the device is gone for us.
    if (type >= 0) {
        HideEntry(type);
    }
}

void CMainWnd::OnDeviceRemoved(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= interfaces_.Size()) {
        return;
    }
    // The row is read straight from InterfaceTable() without a copy; it is used only within this
    // call.
    const HidInterfaceRow& r = InterfaceTable()[static_cast<std::size_t>(row)];
    const int type = TypeOfRow(row);
    // A row whose type never got a page has nothing to close.
    if (type < 0 || pages_[static_cast<std::size_t>(type)] == nullptr) {
        return;
    }
    CVarnicUSBDevice& page = *pages_[static_cast<std::size_t>(type)];
    // Losing a notification channel closes only the notify side; the command link and the entry
    // stay as they are.
    if (r.channel == kChannelNotify) {
        if (auto* mouse = dynamic_cast<CVarnicMouseDevice*>(&page)) {
            mouse->CloseNotifyInterface(r.kind);
        } else if (auto* pad = dynamic_cast<CVarnicMousePadDevice*>(&page)) {
            pad->CloseNotifyInterface();
        }
        return;
    }
    if (HasLinkModes(r.kind)) {
        VEXTAR_LOG_DEBUG("%s", r.kind == kKindMouse || r.kind == kKindMouseReceiver
                                   ? "鼠标设备丢失"
                                   : "键盘设备丢失");
        const bool receiver = IsReceiverKind(r.kind);
        // onLostSide is true when the link's current mode matches the lost row. For example, with
        // the link in receiver mode and the receiver unplugged, the link moves to the cable
        // partner with no fallback. With the link on the cable and the receiver unplugged, only
        // the idle receiver interface is closed.
        if (interfaces_.PartnerConnected(row)) {
            const bool onLostSide = page.CommandLink().IsReceiverMode() == receiver;
            if (onLostSide) {
                // The device moves to the connection that is left.
                SwitchCommandLink(page, r.partnerRow, -1);
            } else if (receiver) {
                page.CommandLink().receiverInterface.Close();
            } else {
                page.CommandLink().cableInterface.Close();
            }
            return;
        }
    }
    // With no partner left, or for kinds without link modes, the page loses its link and its
    // entry.
    CloseCommandLink(page);
    HideEntry(type);
}

void CMainWnd::CloseSettingsWindow() {
    // Closes the view of the first child window, if that window and its view exist.
    if (children_[0] != nullptr && children_[0]->View() != nullptr) {
        children_[0]->View()->Close();
    }
}

// ---- the strip ----

void CMainWnd::ShowEntry(int index) {
    // The entry is selected only when no other entry is visible. The first device shown takes the
    // selection, and later ones just appear in the strip.
    const bool anotherShown = std::any_of(entries_.begin(), entries_.end(), [&](auto* e) {
        return e != nullptr && e != entries_[static_cast<std::size_t>(index)] && e->IsVisible();
    });
    SelectEntry(index, true, !anotherShown);
}

// Sets the entry's visibility and, if select is true, shows its page tab and power indicator and
// marks it selected. It then recounts visible and synchronised entries to update the shared
// controls. An unknown or unbuilt index does nothing.
void CMainWnd::SelectEntry(int index, bool visible, bool select) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size() ||
        entries_[static_cast<std::size_t>(index)] == nullptr) {
        return;
    }
    CDeviceOptionUI* entry = entries_[static_cast<std::size_t>(index)];
    entry->SetVisible(visible);
    if (select) {
        if (ui::CTabLayoutUI* tabs = Tabs(manager_, entry->BoundTabName())) {
            tabs->SelectItem(entry->BoundTabIndex());
        }
        ShowPowerOf(*entry);
        entry->Select(true);
    }
    int shown = 0;
    int ticked = 0;
    for (CDeviceOptionUI* e : entries_) {
        if (e != nullptr && e->IsVisible()) {
            ++shown;
            ticked += e->IsSynchronised() ? 1 : 0;
        }
    }
    // With no visible entry, both tab layouts return to their first item, and the power layout is
    // hidden.
    if (shown == 0) {
        for (const char* name : {"device_power_switch", "device_switch"}) {
            if (ui::CTabLayoutUI* tabs = Tabs(manager_, name)) {
                tabs->SelectItem(0);
            }
        }
        // No device, no battery: the first indicator would show the last
        // level of a device that is gone.
        if (ui::CTabLayoutUI* power = Tabs(manager_, "device_power_switch")) {
            power->SetVisible(false);
        }
    }
    UpdateNoDeviceLink();
    ShowDeviceBusy();
    // Synchronising needs at least two ticked entries. With one or none, every entry is cleared:
    // for example, two entries shown with only one ticked gives ticked = 1, so that tick is
    // removed too.
    if (ticked <= 1) {
        for (CDeviceOptionUI* e : entries_) {
            if (e != nullptr) {
                e->SetSynchronise(false);
            }
        }
    }
}

void CMainWnd::ShowPowerOf(CDeviceOptionUI& entry) {
    ui::CTabLayoutUI* tabs = Tabs(manager_, "device_power_switch");
    if (tabs == nullptr) {
        return;
    }
    // A negative power page index means the entry has no indicator, so the power layout is hidden
    // rather than left on another device's indicator.
    if (entry.PowerPageIndex() < 0) {
        tabs->SetVisible(false);
        return;
    }
    tabs->SetVisible(true);
    tabs->SelectItem(entry.PowerPageIndex());
}

void CMainWnd::HideEntry(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size() ||
        entries_[static_cast<std::size_t>(index)] == nullptr) {
        return;
    }
    CDeviceOptionUI* entry = entries_[static_cast<std::size_t>(index)];
    int next = -1;
    // Cleanup and picking a successor happen only when the hidden entry is the visible, selected
    // one. Hiding an unselected entry leaves the current selection alone.
    if (entry->IsVisible() && entry->IsSelected()) {
        CloseChildWindows();
        // A key capture or macro recording on this page ends with it.
        manager_.SendMessage(MSG_HOOK_CONTROL, 0, 0);
        // The focus does not stay in a page no longer shown.
        for (ui::CControlUI* c = manager_.GetFocus(); c != nullptr; c = c->GetParent()) {
            if (c == entry->Page()) {
                manager_.SetFocus(nullptr);
                break;
            }
        }
        // Calls the stored input hook remover when one is set.
        if (inputHookRemover_) {
            inputHookRemover_();
        }
        // The successor is the first other visible entry in type order, not the nearest neighbour.
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (static_cast<int>(i) != index && entries_[i] != nullptr &&
                entries_[i]->IsVisible()) {
                next = static_cast<int>(i);
                break;
            }
        }
    }
    // Hiding comes first, so when SelectEntry(next) recounts, the old entry is no longer visible.
    SelectEntry(index, false, false);
    if (next >= 0) {
        SelectEntry(next, true, true);
    }
}

// Moves the selection by step positions among the visible entries only, without wrapping. For
// example, with visible types {0, 2, 3} and type 2 selected, step +1 selects type 3, step -1
// selects type 0, and step +2 does nothing.
void CMainWnd::SelectNeighbour(int step) {
    std::vector<int> shown;
    int selected = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i] != nullptr && entries_[i]->IsVisible()) {
            if (entries_[i]->IsSelected()) {
                selected = static_cast<int>(shown.size());
            }
            shown.push_back(static_cast<int>(i));
        }
    }
    if (shown.empty() || selected < 0) {
        return;
    }
    const int to = selected + step;
    if (to < 0 || to >= static_cast<int>(shown.size())) {
        return;
    }
    SelectEntry(shown[static_cast<std::size_t>(to)], true, true);
}

// Repeats the selection half of SelectEntry for an entry the user picked: power indicator, page
// tab and busy text. Visibility and the synchronise ticks stay as they are.
void CMainWnd::OnEntrySelected(CDeviceOptionUI& entry) {
    ShowPowerOf(entry);
    if (ui::CTabLayoutUI* tabs = Tabs(manager_, entry.BoundTabName())) {
        tabs->SelectItem(entry.BoundTabIndex());
    }
    ShowDeviceBusy();
}

void CMainWnd::OnShowDeviceOption(int index, bool show) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size() ||
        entries_[static_cast<std::size_t>(index)] == nullptr) {
        return;
    }
    // Hiding runs whether or not the entry is visible; showing skips an entry that is already
    // visible.
    if (!show) {
        VEXTAR_LOG_DEBUG("2.4gcesvdfherhue 1");
        HideEntry(index);
        return;
    }
    if (!entries_[static_cast<std::size_t>(index)]->IsVisible()) {
        ShowEntry(index);
    }
}

void CMainWnd::OnDeviceProfile(int number, int kind) {
    // Takes the first page whose kind matches. If that page is not a mouse pad page, pad is null
    // and the profile number is ignored.
    auto* pad = [&]() -> CVarnicMousePadDevice* {
        for (CVarnicUSBDevice* page : allPages_) {
            if (page->GetKind() == kind) {
                return dynamic_cast<CVarnicMousePadDevice*>(page);
            }
        }
        return nullptr;
    }();
    editors::CDeviceProfileUI* strip = pad != nullptr ? pad->ProfileStrip() : nullptr;
    if (strip == nullptr || !strip->IsInitialised()) {
        return;
    }
    // A profile number outside the strip's list is logged and dropped, leaving the current profile
    // selected.
    if (number < 0 || number >= strip->ProfileCount()) {
        VEXTAR_LOG_INFO("the device is on its profile %d, which the list does not have", number);
        return;
    }
    // The strip is switched only when the device reports a different profile than the one shown.
    if (number != strip->CurrentProfileIndex()) {
        const ProfileChange change = strip->SelectProfile(number, false);
        if (!change.Ok()) {
            VEXTAR_LOG_ERROR("profile %d cannot be selected: %s", number, change.messageId.c_str());
            return;
        }
    }
    // What the pad read out is that profile's lighting from now on.
    pad->FollowDeviceProfile(strip->CurrentProfileId());
}

// ---- device threads ----

void CMainWnd::StopDeviceThreads() {
    // Stops the device thread of every page created so far.
    for (CVarnicUSBDevice* page : allPages_) {
        page->StopDeviceThread();
    }
}

// Updates the busy text on each change. When a job ends, a mouse page waiting in redrawsPending_
// is removed from it and its model is told the device changed, then held edits are released.
void CMainWnd::OnDeviceBusy(CVarnicUSBDevice& page, bool busy) {
    ShowDeviceBusy();
    if (busy) {
        return;
    }
    if (auto* mouse = dynamic_cast<CVarnicMouseDevice*>(&page)) {
        if (const auto it = std::find(redrawsPending_.begin(), redrawsPending_.end(), mouse);
            it != redrawsPending_.end()) {
            redrawsPending_.erase(it);
            mouse->Model().DeviceChanged();
        }
    }
    // The edits that waited go their way now, in the order they came; those
    // of a page no longer shown are dropped and the page shows its model.
    std::vector<ui::TNotifyUI> waiting;
    std::vector<ui::TNotifyUI> others;
    // Splits deferred_ by whether the sender sits inside this page, keeping each list in arrival
    // order. Edits for other pages stay deferred.
    for (ui::TNotifyUI& msg : deferred_) {
        bool inside = false;
        for (const ui::CControlUI* c = msg.pSender; c != nullptr; c = c->GetParent()) {
            inside = inside || c == &page;
        }
        (inside ? waiting : others).push_back(std::move(msg));
    }
    deferred_ = std::move(others);
    if (waiting.empty()) {
        return;
    }
    // If this page is no longer the current one, its held edits are dropped and the page is
    // redrawn from its model instead.
    if (CurrentPage() != &page) {
        page.RefreshPage();
        return;
    }
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        // Busy is checked again before each dispatch. Once an edit starts a job, the edits after
        // it are appended to deferred_ and wait for the next idle call.
        if (page.IsDeviceBusy()) {
            // An edit started another job: the rest wait for that one.
            deferred_.insert(deferred_.end(), waiting.begin() + static_cast<std::ptrdiff_t>(i),
                             waiting.end());
            return;
        }
        routes_.Dispatch(waiting[i], page.GetKind());
    }
}

// Returns true when the notification was held back. That happens only when the current page is
// busy and the sender is that page or one of its descendants; otherwise the caller handles it as
// usual.
bool CMainWnd::DeferWhileBusy(const ui::TNotifyUI& msg) {
    CVarnicUSBDevice* page = CurrentPage();
    if (page == nullptr || !page->IsDeviceBusy() || msg.pSender == nullptr) {
        return false;
    }
    bool inside = false;
    for (const ui::CControlUI* c = msg.pSender; c != nullptr && !inside; c = c->GetParent()) {
        inside = c == page;
    }
    if (!inside) {
        return false;
    }
    // The latest of each control and kind: a slider dragged meanwhile goes
    // once, where it was let go.
    for (ui::TNotifyUI& waiting : deferred_) {
        if (waiting.pSender == msg.pSender && waiting.sType == msg.sType) {
            waiting = msg;
            return true;
        }
    }
    deferred_.push_back(msg);
    return true;
}

void CMainWnd::ShowDeviceBusy() {
    const CVarnicUSBDevice* page = CurrentPage();
    if (ui::CControlUI* busy = Find("device_busy_text")) {
        // The busy text is visible only for a current page that is busy; with no page it is
        // hidden.
        busy->SetVisible(page != nullptr && page->IsDeviceBusy());
    }
}

// ---- notices ----

void CMainWnd::OnFileNotice(const FileNotice& notice) {
    // When no text is found for the message id, the id itself is shown.
    std::string text = ui::CResourceManager::Instance().GetText(notice.messageId);
    if (text.empty()) {
        text = notice.messageId;
    }
    text.append("\n").append(notice.path);
    // A file kept aside shows its detail on a line of its own after an arrow. Any other notice
    // with a detail appends it in parentheses, for example "text\npath (detail)".
    if (notice.messageId == kMessageFileKeptAside) {
        text.append("\n→ ").append(notice.detail);
    } else if (!notice.detail.empty()) {
        text.append(" (").append(notice.detail).append(")");
    }
    QueueNotice(std::move(text));
}

void CMainWnd::QueueNotice(std::string text, bool once) {
    // Each notice once: a file that stays unwritable is not told at every
    // change. A notice already waiting is not queued twice.
    if (once && std::find(noticesTold_.begin(), noticesTold_.end(), text) != noticesTold_.end()) {
        return;
    }
    if (!once && std::find(notices_.begin(), notices_.end(), text) != notices_.end()) {
        return;
    }
    noticesTold_.push_back(text);
    notices_.push_back(std::move(text));
    ShowNextNotice();
}

void CMainWnd::ShowNextNotice() {
    // While a box is open, queued notices wait; destroyed_ stops any new box.
    if (destroyed_ || noticeOpen_) {
        return;  // one at a time
    }
    // Frees the previous, already closed box before a new one is made or the queue is found empty.
    noticeBox_.reset();
    if (notices_.empty()) {
        return;
    }
    std::string text = std::move(notices_.front());
    notices_.pop_front();
    auto box = std::make_unique<CMsgWnd>();
    box->Manager().SetResourcePath(manager_.GetResourcePath());
    std::string error;
    // If the box cannot be initialised, its notice is lost and noticeOpen_ stays false, so the
    // next queued notice can still show.
    if (!box->Init(&error)) {
        VEXTAR_LOG_ERROR("message box: %s", error.c_str());
        return;
    }
    box->SetContent("", text, false, MsgButtons::Notice);
    box->SetDPI(windowDpi_);
    // The next one shows once this one is closed.
    box->SetOnClosed([this] {
        // noticeOpen_ is cleared before the post, so ShowNextNotice no longer stops at the
        // one-at-a-time check.
        noticeOpen_ = false;
        manager_.PostMessage(kMsgFileNotice, 0, 0);
    });
    ViewStyle style;
    style.toolWindow = true;
    box->AttachView(windows_.CreateView(*box, this, style));
    // Without a view the box is freed on return, and noticeOpen_ stays false.
    if (box->View() == nullptr) {
        return;
    }
    box->View()->Center();  // over the window, with or without a window manager
    box->View()->Show(true);
    // The box is kept alive in noticeBox_ until the next ShowNextNotice call.
    noticeBox_ = std::move(box);
    noticeOpen_ = true;
}

namespace {

// Indices of the mouse and mouse pad types in kDeviceTypeTable and in pages_.
constexpr std::size_t kMouseTypeIndex = 0;
constexpr std::size_t kMousePadTypeIndex = 2;

// The devices as the window holds them: a request works on the models of
// the pages whose device is connected.
class CWindowAccess final : public requests::IDeviceAccess {
  public:
    // `threadType`: the device whose thread runs the request; the files'
    // notices reach only its page's model.
    CWindowAccess(std::span<CVarnicUSBDevice* const> pages,
                  std::function<void(std::size_t type)> listChanged, std::size_t threadType)
        : pages_(pages), listChanged_(std::move(listChanged)), threadType_(threadType) {}

    CMouseModel* Mouse(std::ostream& err, int& status) override {
        // Uses type index 0, the mouse type, and fails with the same message as any absent device.
        auto* mouse = dynamic_cast<CVarnicMouseDevice*>(Connected(0, err, status));
        if (mouse == nullptr) {
            return nullptr;
        }
        // Before the connect step ran, the request reads what it would.
        if (mouse->Model().Scale().step == 0) {
            if (const int32_t r = mouse->Model().ReadDeviceSetup(); r != kResultOk) {
                err << "vextarctl: mouse: " << ResultText(r) << "\n";
                status = requests::kExitDeviceOrFile;
                return nullptr;
            }
        }
        // A model without a profile path loads or creates its profile. A failure fails the request
        // instead of letting it work without a file.
        if (mouse->Model().ProfilePath().empty() && !mouse->Model().LoadProfile()) {
            err << "vextarctl: the mouse's active profile cannot be found or made\n";
            status = requests::kExitDeviceOrFile;
            return nullptr;
        }
        return &mouse->Model();
    }

    CMousePadModel* MousePad(std::ostream& err, int& status) override {
        auto* pad =
            dynamic_cast<CVarnicMousePadDevice*>(Connected(kMousePadTypeIndex, err, status));
        if (pad == nullptr) {
            return nullptr;
        }
        if (pad->Model().ProfilePath().empty() && !pad->Model().LoadProfile()) {
            err << "vextarctl: the mouse pad's active profile cannot be found or made\n";
            status = requests::kExitDeviceOrFile;
            return nullptr;
        }
        return &pad->Model();
    }

    CDeviceLink* Link(std::size_t type, std::ostream& err, int& status) override {
        CVarnicUSBDevice* page = Connected(type, err, status);
        return page == nullptr ? nullptr : &page->CommandLink();
    }

    // Before a request changes the files, only the thread's own page saves its profile, and only
    // if it is a mouse or mouse pad page.
    void FilesChanging() override {
        CVarnicUSBDevice* page = Own();
        if (dynamic_cast<CVarnicMouseDevice*>(page) != nullptr ||
            dynamic_cast<CVarnicMousePadDevice*>(page) != nullptr) {
            page->SaveProfile();
        }
    }

    // After a request writes to a device, the mouse rereads its current profile. The pad rereads
    // its profile and, only when that read succeeds, saves it.
    void DeviceWritten(std::size_t type) override {
        if (auto* mouse = dynamic_cast<CVarnicMouseDevice*>(pages_[type])) {
            mouse->Model().ReadCurrentProfile();
        } else if (auto* pad = dynamic_cast<CVarnicMousePadDevice*>(pages_[type]);
                   pad != nullptr && pad->Model().ReadCurrentProfile() == kResultOk) {
            // What the pad holds now goes to the profile it shows.
            pad->SaveProfile();
        }
    }

    // After the files change, the own page reloads its profile only if it already had one open.
    void FilesChanged() override {
        CVarnicUSBDevice* page = Own();
        if (auto* mouse = dynamic_cast<CVarnicMouseDevice*>(page);
            mouse != nullptr && !mouse->Model().ProfilePath().empty()) {
            mouse->LoadProfile();
        } else if (auto* pad = dynamic_cast<CVarnicMousePadDevice*>(page);
                   pad != nullptr && !pad->Model().ProfilePath().empty()) {
            pad->LoadProfile();
        }
    }

    void ProfileListChanged(std::size_t type) override { listChanged_(type); }

    // On the mouse's device thread, inside the request's job: the page
    // shows what the model loads once the job is done.
    int ProfileSwitched(std::size_t type, const std::string& id, std::ostream& out,
                        std::ostream& err) override {
        // A mouse pad type switches through the pad model. A mouse type goes through the
        // keep-applied logic below. Any other type, or a type outside pages_, falls back to the
        // base implementation.
        if (auto* pad = type < pages_.size() ? dynamic_cast<CVarnicMousePadDevice*>(pages_[type])
                                             : nullptr) {
            return requests::ReportPadSwitch(pad->Model().SwitchProfile(id), out, err);
        }
        auto* mouse =
            type < pages_.size() ? dynamic_cast<CVarnicMouseDevice*>(pages_[type]) : nullptr;
        if (mouse == nullptr) {
            return IDeviceAccess::ProfileSwitched(type, id, out, err);
        }
        // Keys the window applied and did not save go into the profile left,
        // unless that profile was reset (the same one) or deleted.
        const std::string left = mouse->Model().ProfilePath();
        std::error_code error;
        // Applied keys are kept only when a previous profile exists, differs from the target and
        // is still a regular file. For example, switching from A.x to A gives false. The
        // error_code overload reports a missing file as false instead of throwing.
        const bool keepApplied = !left.empty() && FileTitleOf(left) != id &&
                                 std::filesystem::is_regular_file(left, error);
        const CMouseModel::ProfileSwitch result = mouse->Model().SwitchProfile(id, keepApplied);
        if (!result.loaded) {
            err << "vextarctl: the mouse could not load the profile\n";
            return requests::kExitDeviceOrFile;
        }
        // A loaded profile without a connected mouse still succeeds, since only the files changed.
        if (!result.connected) {
            out << "no mouse is connected: only the files changed\n";
            return requests::kExitOk;
        }
        const int status = requests::ReportProfileSend(result.sent, err);
        if (status == requests::kExitOk) {
            out << "the mouse took the profile\n";
        }
        return status;
    }

  private:
    // Returns the page of the thread this access was created for, or null if the index is outside
    // pages_.
    [[nodiscard]] CVarnicUSBDevice* Own() const {
        return threadType_ < pages_.size() ? pages_[threadType_] : nullptr;
    }

    CVarnicUSBDevice* Connected(std::size_t type, std::ostream& err, int& status) {
        CVarnicUSBDevice* page = type < pages_.size() ? pages_[type] : nullptr;
        // A page counts as connected only when its command link is open; a built page without a
        // link fails the request.
        if (page == nullptr || !page->CommandLink().open.load()) {
            err << "vextarctl: no " << kDeviceTypeTable[type].commandName << " is connected\n";
            status = requests::kExitDeviceOrFile;
            return nullptr;
        }
        return page;
    }

    // A non-owning view of the window's pages_ array. It stays valid while the window's array
    // does; entries may be null.
    std::span<CVarnicUSBDevice* const> pages_;
    std::function<void(std::size_t)> listChanged_;
    std::size_t threadType_;
};

}  // namespace

void CMainWnd::RunDeviceRequest(DeviceRequestCall& call) {
    if (call.args.empty()) {
        return;
    }
    // The call is marked taken before validation, so an unknown command is still answered through
    // reply.
    call.taken = true;
    std::function<void(DeviceAnswer)> reply = std::move(call.reply);
    if (!reply) {
        // Without a reply the answer goes into the call, which must still be
        // there: only when the device's jobs run at once.
        reply = [&call](DeviceAnswer answer) {
            call.answer = std::move(answer);
            call.answered = true;
        };
    }
    const std::string command = call.args.front();
    std::vector<std::string> rest(call.args.begin() + 1, call.args.end());
    if (!requests::IsRequestCommand(command)) {
        std::ostringstream err;
        const int status =
            requests::UsageError(err, "'" + command + "' is not a request vextar runs");
        reply(DeviceAnswer{static_cast<uint8_t>(status), "", err.str()});
        return;
    }
    // The request runs on the thread of the device it names (the mouse for
    // the mouse's and the files' requests), with that device's model to
    // itself.
    std::size_t type = kMouseTypeIndex;
    // These commands route to the device type named by their first argument, if it names one; all
    // other commands run on the mouse's thread.
    if (command == "info" || command == "read" || command == "write" || command == "keys" ||
        command == "light") {
        if (const std::optional<std::size_t> named =
                rest.empty() ? std::nullopt : requests::DeviceTypeOf(rest.front())) {
            type = *named;
        }
    }
    // The pad's profiles change on the pad's thread, which switches it.
    if (command == "profile" && rest.size() >= 2 &&
        requests::DeviceTypeOf(rest[1]) == kMousePadTypeIndex) {
        type = kMousePadTypeIndex;
    }
    // work fills answer, and done reads it, so both closures share it through a shared_ptr.
    auto answer = std::make_shared<DeviceAnswer>();
    auto listChanged = [this](std::size_t changed) {
        manager_.PostMessage(kMsgProfileListChanged, changed, 0);
    };
    // The closure copies the command and arguments, because it may run later on a device thread
    // after this call returns.
    auto work = [pages = std::span<CVarnicUSBDevice* const>(pages_), command, rest, answer,
                 listChanged, type] {
        CWindowAccess access(pages, listChanged, type);
        std::ostringstream out;
        std::ostringstream err;
        const int status = requests::RunRequest(access, command, rest, out, err);
        *answer = DeviceAnswer{static_cast<uint8_t>(status), out.str(), err.str()};
    };
    auto done = [answer, reply = std::move(reply)](bool ran) {
        // A job that never ran answers with status 1 and an explanation instead of leaving the
        // reply unsent.
        if (!ran) {
            *answer =
                DeviceAnswer{1, "", "vextarctl: vextar did not run the request (it is stopping)\n"};
        }
        reply(std::move(*answer));
    };
    CVarnicUSBDevice* page = type < pages_.size() ? pages_[type] : nullptr;
    // A type without a page runs the request at once on the calling thread and replies before
    // returning. The request itself then reports that no device is connected.
    if (page == nullptr) {
        work();
        done(true);
        return;
    }
    page->RunOnDevice(CVarnicUSBDevice::DeviceJob::Model, std::move(work), std::move(done));
}

// Each type gives one line: its command name, connected or absent, receiver or cable, selected or
// "-", then battery=N or battery=-. Connected needs both an open link and a visible entry.
// Receiver appears only with an open link in receiver mode, so absent types read "cable".
std::vector<std::string> CMainWnd::StatusLines() const {
    std::vector<std::string> lines;
    for (std::size_t t = 0; t < kDeviceTypeCount; ++t) {
        std::string line = kDeviceTypeTable[t].commandName;
        CVarnicUSBDevice* page = pages_[t];
        const CDeviceOptionUI* entry = entries_[t];
        const bool connected = page != nullptr && page->CommandLink().open.load() &&
                               entry != nullptr && entry->IsVisible();
        line.append(connected ? " connected" : " absent");
        line.append(page != nullptr && page->CommandLink().open.load() &&
                            page->CommandLink().IsReceiverMode()
                        ? " receiver"
                        : " cable");
        line.append(entry != nullptr && entry->IsVisible() && entry->IsSelected() ? " selected"
                                                                                  : " -");
        const CMpDevicePowerUI* power = powers_[t];
        const int battery = power != nullptr ? power->BatteryPercent() : -1;
        line.append(" battery=");
        // The battery level is shown only for a connected page that reports power and an indicator
        // with a level of zero or more. For example, a connected mouse reporting 80 gives
        // "battery=80", and otherwise "battery=-".
        line.append(connected && battery >= 0 && page->IsPowerReporting() ? std::to_string(battery)
                                                                          : std::string("-"));
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace vextar::app
