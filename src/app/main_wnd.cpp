/*
 * Drives the application's main window. Create builds the layout and calls InitWindow. The
 * window-init notification then runs WindowStart once: it loads languages and the skin, creates
 * one page per device type, registers every route table, and starts device discovery.
 * HandleMessage drops most messages while the machine sleeps and dispatches the rest to handlers
 * for the tray, DPI, power, copy-data, devices, file notices and menu items. OnNotify handles
 * window-level buttons and key capture and passes everything else to the route table with the
 * current page's kind. Modal child windows take fixed slots in children_, which blocks a second
 * copy and lets language and DPI changes reach them.
 */
#include "app/main_wnd.h"

#include <algorithm>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

#include "app/device_option.h"
#include "app/discovery.h"
#include "app/key_routes.h"
#include "app/lighting_routes.h"
#include "app/palette_wnd.h"
#include "app/profile_routes.h"
#include "app/resources.h"
#include "app/strip_routes.h"
#include "base/text.h"
#include "bus/registered_messages.h"
#include "bus/window_messages.h"
#include "editors/device_profile.h"
#include "editors/key_set_control.h"
#include "editors/light_control.h"
#include "pages/mouse/mouse_routes.h"
#include "pages/mouse/varnic_mouse_device.h"
#include "pages/mousepad/varnic_mousepad_device.h"
#include "platform/log.h"
#include "ui/container.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/widgets/widgets.h"

namespace vextar::app {

namespace {

// DpiStep falls back to 96 when the computed value is not in this list.
constexpr int kKnownDpis[] = {48, 72, 96, 120, 144, 168, 192};
constexpr const char* kLanguageItemPrefix = "language_";

// Uses the clock given in parts when there is one, otherwise the system clock.
platform::IClock& ClockOf(const MainWndParts& parts) {
    return parts.clock != nullptr ? *parts.clock : platform::SystemClock();
}

// Layouts that the builder's callback turns into whole subtrees.
struct SubtreeClass {
    std::string_view className;
    std::string_view layout;
};
// Class names that CreateControl builds from a whole layout file instead of a single control;
// names are compared case-insensitively.
constexpr SubtreeClass kSubtrees[] = {
    {"DeviceProfileUI", "XML\\CustomControlXML\\DeviceProfile.xml"},
    {"LightSetControlUI", "XML\\CustomControlXML\\LightControl.xml"},
    {"Voice6533SetControlUI", "XML\\CustomControlXML\\Voice6533Control.xml"},
    {"MagicSetControlUI", "XML\\CustomControlXML\\MagicControl.xml"},
    {"KeySetControlUI", "XML\\CustomControlXML\\KeySetControl.xml"},
    {"MacroSetControlUI", "XML\\CustomControlXML\\MacroControl.xml"},
    {"ShootKeySetControlUI", "XML\\CustomControlXML\\ShootControl.xml"},
    {"VirtualSetControlUI", "XML\\CustomControlXML\\VirtualSet.xml"},
};

// Writes value little-endian and moves at forward by 4: 0x01020304 becomes 04 03 02 01. The caller
// must keep at + 4 within kToolAnswerBytes.
void PutU32(std::array<uint8_t, kToolAnswerBytes>& out, std::size_t& at, uint32_t value) {
    for (int b = 0; b < 4; ++b) {
        out[at++] = static_cast<uint8_t>(value >> (8 * b));
    }
}

}  // namespace

// The layout is four fixed words, then the row count, then vendor id, product id and kind for each
// row. For example, 2 rows fill 4 × (5 + 2 × 3) = 44 bytes, and the rest of the array stays zero.
std::array<uint8_t, kToolAnswerBytes> ToolQueryPayload() {
    std::array<uint8_t, kToolAnswerBytes> out{};
    std::size_t at = 0;
    for (uint32_t part : {2U, 3U, 0U, 2U}) {
        PutU32(out, at, part);
    }
    PutU32(out, at, static_cast<uint32_t>(kDeviceTypeTable.size()));
    for (const DeviceTypeRow& row : kDeviceTypeTable) {
        PutU32(out, at, static_cast<uint32_t>(row.vendorId));
        PutU32(out, at, static_cast<uint32_t>(row.productId));
        PutU32(out, at, static_cast<uint32_t>(row.kind));
    }
    return out;
}

// Both conditions must hold: 1920×1080 gives 144, while 1600×900 (height not above 960) and
// 1366×768 give 96.
int DpiForMonitor(int width, int height) {
    return width > 1500 && height > 960 ? 144 : 96;
}

std::string FormatNumberText(std::string_view format, long number) {
    // The text comes from a language file: only its first "%d" is replaced,
    // nothing in it is ever used as a format.
    std::string out(format);
    // For example, "Saved %d files" with 3 gives "Saved 3 files". A second "%d" stays as text, and
    // a text with no "%d" is returned unchanged.
    if (const auto at = out.find("%d"); at != std::string::npos) {
        out.replace(at, 2, std::to_string(number));
    }
    return out;
}

CMainWnd::CMainWnd(MainWndParts parts)
    : CAppWindow(ClockOf(parts)),
      parts_(std::move(parts)),
      windows_(*parts_.windows),
      language_(*parts_.settings, parts_.languageConfig, parts_.skinFolder) {}

CMainWnd::~CMainWnd() {
    // Device threads stop first. The notice sink set in InitWindow is then swapped back for the
    // previous one, the skin receiver is removed, and the skin picker goes before the workers are
    // joined.
    StopDeviceThreads();
    if (noticeSinkSet_) {
        SetFileNoticeSink(std::move(previousNoticeSink_));
    }
    if (skinReceiver_ != 0) {
        CSkinObserver::Instance().RemoveReceiver(skinReceiver_);
    }
    skinFrame_.reset();
    workers_.StopAll();
}

bool CMainWnd::Create(std::string* error) {
    className_ = "MainWnd";
    title_ = "VEXTAR";
    manager_.SetResourcePath(parts_.skinFolder);
    // A layout that fails to build leaves error filled in, and nothing else is set up.
    if (!Build("XML_MAIN", error)) {
        return false;
    }
    InitWindow();
    // Only the strip routes are registered here; the page, profile, lighting and key routes wait
    // for WindowStart, which needs the pages.
    RegisterStripRoutes(routes_, *this);
    ViewStyle style;
    AttachView(windows_.CreateView(*this, nullptr, style));
    if (view_) {
        view_->Resize({800, 572});
    }
    // The init notification comes back through OnWindowInit, which runs WindowStart.
    manager_.SendNotify(manager_.GetRoot(), ui::notify::kWindowInit);
    return true;
}

void CMainWnd::InitWindow() {
    VEXTAR_LOG_DEBUG("InitWindow");
    std::string error;
    // A missing or unreadable language file is only logged; the window goes on with whatever texts
    // it already has.
    if (!ui::CResourceManager::Instance().LoadLanguage(parts_.skinFolder + "lan_cn.xml", &error)) {
        VEXTAR_LOG_WARNING("%s", error.c_str());
    }
    // Notices about settings files reach the user in the window, from
    // whichever thread met them.
    previousNoticeSink_ = SetFileNoticeSink([this](const FileNotice& notice) {
        VEXTAR_LOG_WARNING("%s", DescribeFileNotice(notice).c_str());
        {
            std::lock_guard lock(noticeMutex_);
            fileNotices_.push_back(notice);
        }
        manager_.PostMessage(kMsgFileNotice, 0, 0);
    });
    noticeSinkSet_ = true;
    // The receiver id is kept so the destructor can remove it; a value of 0 means none was added.
    skinReceiver_ = CSkinObserver::Instance().AddReceiver(
        [this](const SkinChangedParam& param) { ApplySkin(param); });
    // trayShown_ later decides whether closebtn hides the window, minimises it or exits.
    trayShown_ = windows_.CreateTray(
        parts_.skinFolder + "common/logo.png", "VEXTAR", [this](intptr_t mouseMessage) {
            manager_.PostMessage(MSG_TRAY_NOTIFY, kTrayIconId, mouseMessage);
        });
    if (!trayShown_) {
        VEXTAR_LOG_WARNING("the desktop has no tray; closing the window minimises it");
    }
}

void CMainWnd::OnWindowInit() {
    // Runs WindowStart only once: initialised_ is set at its end.
    if (!initialised_) {
        WindowStart();
    }
}

void CMainWnd::OnWindowSized() {
    // Only the first size event after start runs the DPI step.
    if (initialised_ && !sizedOnce_) {
        sizedOnce_ = true;
        DpiStep();
    }
}

void CMainWnd::WindowStart() {
    // Other programs may send the registered messages over the bus; the
    // host-lighting broadcast says we drive the lighting.
    if (parts_.bus != nullptr) {
        parts_.bus->Broadcast(kLightControlBroadcastName, 1, 1);
    }
    std::string error;
    if (!language_.ReadConfig(&error)) {
        VEXTAR_LOG_WARNING("languages: %s", error.c_str());
    }
    // The stored language index is applied only after the language config is read, since the index
    // refers to its entries.
    ApplyLanguage(ReadStoredLanguage(*parts_.settings, language_.Entries()));
    if (auto skin = ReadStoredSkin(parts_.skinIni)) {
        ApplySkin(*skin);
    }
    // The interface working copy was made from the table with the window.
    CreatePages();
    screen_ = windows_.PrimaryScreenSize();
    // The settings record carries the screen size, whoever commits it (a
    // request of vextarctl as well as the page's routes).
    for (CVarnicMouseDevice* mouse : mousePages_) {
        mouse->Model().SetScreenSize(screen_.cx, screen_.cy);
    }
    MouseRouteHooks hooks;
    hooks.screenWidth = screen_.cx;
    hooks.screenHeight = screen_.cy;
    // The mouse routes report a failed commit through this hook.
    hooks.commitFailed = [this](int32_t result) {
        // A failed save was told by its file notice already.
        if (result != kResultSaveFailed) {
            QueueNotice(ui::CResourceManager::Instance().GetText("message_device_write_failed") +
                        "\n" + ResultText(result));
        }
    };
    hooks.pickColour = [this](uint32_t initial) { return PickColour(initial); };
    // The page getter yields null whenever the current page is not a mouse page.
    RegisterMouseRoutes(
        routes_, [this] { return dynamic_cast<CVarnicMouseDevice*>(CurrentPage()); }, hooks);
    RegisterProfileRoutes(routes_, *this);
    RegisterLightingRoutes(routes_, *this);
    RegisterKeyRoutes(routes_, *this);
    UpdateNoDeviceLink();
    // The window shows once discovery's first pass is done (it brings the
    // window forward); without discovery at once.
    if (view_) {
        // With a backend the window stays hidden; discovery's firstPassDone brings it forward
        // through activateInstance.
        view_->Show(!parts_.backend);
    }
    StartDiscovery();
    // A one-shot timer: OnNotify kills it before calling OnTimer, so the DPI step runs once, 100
    // ms after start.
    manager_.SetTimer(manager_.GetRoot(), kTimerDpiStep, 100);
    initialised_ = true;
}

void CMainWnd::CreatePages() {
    // One page per device type, unbound and hidden until its device comes.
    for (std::size_t t = 0; t < kDeviceTypeCount; ++t) {
        CreatePage(static_cast<int>(t));
    }
}

void CMainWnd::StartDiscovery() {
    // With no backend there is no discovery, and no device ever arrives.
    if (!parts_.backend) {
        return;
    }
    CDiscovery::Reports reports;
    // Each change waits until the window has handled it; at the window's
    // end the sends return at once.
    reports.arrived = [this](int row) {
        // SendMessage waits until the window has handled the arrival, so discovery does not report
        // the next change before this one is handled.
        manager_.SendMessage(MSG_DEVICE_ARRIVED, static_cast<uintptr_t>(row), 0);
    };
    reports.removed = [this](int row) {
        manager_.SendMessage(MSG_DEVICE_REMOVED, static_cast<uintptr_t>(row), 0);
    };
    // Posted rather than sent, so the first pass can finish while the window comes to the front
    // later.
    reports.firstPassDone = [this] { manager_.PostMessage(Messages().activateInstance, 0, 0); };
    discovery_ = std::make_unique<CDiscovery>(interfaces_, parts_.backend, std::move(reports));
    // Without a discovery thread, discovery is created but not run from here.
    if (parts_.discoveryThread) {
        workers_.Start(CWorkerSlots::kDiscoverySlot,
                       [this](std::stop_token token) { discovery_->Run(token); });
    }
}

// Lookup order is framework widgets, then application controls, then the named editors and device
// pages, then the layout subtrees; a name found nowhere gives null.
std::unique_ptr<ui::CControlUI> CMainWnd::CreateControl(std::string_view className) {
    if (auto widget = ui::CreateWidget(className)) {
        return widget;
    }
    if (auto control = CreateAppControl(className)) {
        return control;
    }
    if (EqualsNoCase(className, "DeviceProfile")) {
        return std::make_unique<editors::CDeviceProfileUI>();
    }
    if (EqualsNoCase(className, "LightControl")) {
        return std::make_unique<editors::CLightControlUI>();
    }
    if (EqualsNoCase(className, "KeySetControl")) {
        return std::make_unique<editors::CKeySetControlUI>();
    }
    if (EqualsNoCase(className, "VarnicMouseDevice")) {
        return std::make_unique<CVarnicMouseDevice>(parts_.backend);
    }
    if (EqualsNoCase(className, "VarnicMousePadDevice")) {
        return std::make_unique<CVarnicMousePadDevice>(parts_.backend);
    }
    for (const SubtreeClass& subtree : kSubtrees) {
        if (EqualsNoCase(className, subtree.className)) {
            ui::CDialogBuilder builder;
            std::string error;
            auto tree = builder.Create(subtree.layout, this, &manager_, &error);
            // A layout that fails to build is logged and null is returned, as for an unknown name.
            if (!tree) {
                VEXTAR_LOG_ERROR("%s", error.c_str());
            }
            return tree;
        }
    }
    return nullptr;
}

CVarnicUSBDevice* CMainWnd::CurrentPage() const {
    // The first entry that is both visible and selected decides; with none, there is no current
    // page and routes get kind 0.
    for (const CDeviceOptionUI* entry : entries_) {
        if (entry != nullptr && entry->IsVisible() && entry->IsSelected()) {
            return entry->Page();
        }
    }
    return nullptr;
}

void CMainWnd::UpdateNoDeviceLink() {
    // The no-device link shows exactly when no page has a visible selector entry, and the device
    // switch shows in the opposite case.
    const bool anyShown = std::any_of(allPages_.begin(), allPages_.end(), [](auto* page) {
        return page->GetSelectorEntry() != nullptr && page->GetSelectorEntry()->IsVisible();
    });
    if (ui::CControlUI* link = Find("No_device_Link")) {
        link->SetVisible(!anyShown);
    }
    if (ui::CControlUI* pages = Find("device_switch")) {
        pages->SetVisible(anyShown);
    }
}

std::vector<CVarnicUSBDevice*> CMainWnd::LightingPages() const {
    // Mouse, mouse pad and keyboard pages; the headset has no host lighting.
    std::vector<CVarnicUSBDevice*> pages;
    for (CVarnicUSBDevice* page : allPages_) {
        // Every kind but the headset counts.
        if (page->GetKind() != kKindHeadset) {
            pages.push_back(page);
        }
    }
    return pages;
}

void CMainWnd::HandAttention() {
    for (CVarnicUSBDevice* page : LightingPages()) {
        // Each lighting page previews while the window has attention (attention_ non-zero) and
        // stops when it loses it.
        page->SetPreview(attention_ != 0);
    }
}

void CMainWnd::SuppressPowerInfo(int value) {
    for (CVarnicUSBDevice* page : allPages_) {
        const int kind = page->GetKind();
        // Only mouse and keyboard pages, and their receivers, take the power-info setting.
        if (kind == kKindMouse || kind == kKindMouseReceiver || kind == kKindKeyboard ||
            kind == kKindKeyboardReceiver) {
            page->SuppressPowerInfo(value);
        }
    }
}

void CMainWnd::BringToFront() {
    UpdateNoDeviceLink();
    // A window brought forward shows power info again (0), where hiding it sets 1.
    SuppressPowerInfo(0);
    if (view_) {
        view_->Command(SysCommand::Restore);
        view_->BringToFront();
    }
}

void CMainWnd::SetAllDpi(int dpi) {
    SetDPI(dpi);
    // Child slots may be empty; only the windows present get the new DPI.
    for (CAppWindow* child : children_) {
        if (child != nullptr) {
            child->SetDPI(dpi);
        }
    }
}

void CMainWnd::DpiStep() {
    if (!view_) {
        return;
    }
    // A hidden or minimised window is restored while it is measured and scaled, and the last Show
    // puts back the visibility it had.
    const bool wasVisible = view_->IsVisible() && !view_->IsMinimised();
    if (!wasVisible) {
        view_->Command(SysCommand::Restore);
    }
    const ui::UiRect monitor = view_->MonitorRect();
    int dpi = DpiForMonitor(monitor.Width(), monitor.Height());
    // Any value outside kKnownDpis is logged and replaced by 96.
    if (std::find(std::begin(kKnownDpis), std::end(kKnownDpis), dpi) == std::end(kKnownDpis)) {
        VEXTAR_LOG_ERROR("MAIN_WND DPI SET ERROR");
        dpi = 96;
    }
    SetAllDpi(dpi);
    // windowDpi_ keeps the manager's resulting DPI, which every later child window and message box
    // is created with.
    windowDpi_ = manager_.GetDPI();
    // The logical size is scaled by the new DPI, then the window is re-centred on its monitor.
    view_->Resize({manager_.Scale(kLogicalWidth), manager_.Scale(kLogicalHeight)});
    view_->Center();
    view_->Show(wasVisible);
    manager_.NeedUpdate();
}

void CMainWnd::CloseChildWindows() {
    for (CAppWindow*& child : children_) {
        if (child != nullptr && child->View() != nullptr) {
            child->View()->Close();
        }
    }
    // The skin picker goes with them (the tray hiding the window, a device
    // that goes away).
    if (skinFrame_ && skinFrame_->View() != nullptr && skinFrame_->View()->IsVisible()) {
        skinFrame_->View()->Close();
    }
}

int CMainWnd::ShowMessage(std::string_view textId, MsgButtons buttons, bool owned) {
    VEXTAR_LOG_INFO("message box %.*s", static_cast<int>(textId.size()), textId.data());
    // A box without an owner still takes its layout from our skin.
    return CMsgWnd::Show(windows_, owned ? this : nullptr, "", textId, windowDpi_, true, buttons,
                         this);
}

int CMainWnd::ShowTextMessage(std::string_view text, MsgButtons buttons, bool owned) {
    return CMsgWnd::Show(windows_, owned ? this : nullptr, "", text, windowDpi_, false, buttons,
                         this);
}

std::optional<uint32_t> CMainWnd::PickColour(uint32_t initial) {
    // One palette at a time; its slot is the spare child window's.
    if (children_[3] != nullptr) {
        return std::nullopt;
    }
    CColorSelectWnd palette;
    palette.Manager().SetResourcePath(parts_.skinFolder);
    std::string error;
    if (!palette.Init(&error)) {
        VEXTAR_LOG_ERROR("palette: %s", error.c_str());
        return std::nullopt;
    }
    palette.SetDpi(windowDpi_);
    palette.SetInitialColour(initial);
    ViewStyle style;
    style.toolWindow = true;
    palette.AttachView(windows_.CreateView(palette, this, style));
    if (palette.View() != nullptr) {
        palette.View()->Center();
    }
    // The palette is a local object, so its slot is set only for the duration of RunModal and
    // cleared as soon as the modal loop returns.
    children_[3] = &palette;
    windows_.RunModal(palette, this);
    children_[3] = nullptr;
    // Only a result of 1 returns the chosen colour; any other result gives nullopt.
    if (palette.Result() != 1) {
        return std::nullopt;
    }
    return palette.GetColour();
}

std::optional<std::string> CMainWnd::OpenFileDialog(const FileFilter& filter) {
    return windows_.OpenFileDialog(this, filter);
}

std::optional<std::string> CMainWnd::SaveFileDialog(const FileFilter& filter,
                                                    std::string_view suggestedName) {
    return windows_.SaveFileDialog(this, filter, suggestedName);
}

void CMainWnd::StartProfileSwitchTimer() {
    // A one-shot timer: OnNotify kills it and runs the profile switch 400 ms after the last start.
    // A new start before then resets the timer under the same id.
    manager_.SetTimer(manager_.GetRoot(), kTimerProfileSwitch, 400);
}

int CMainWnd::ShowFormattedMessage(std::string_view textId, long number, bool owned) {
    std::string format;
    // The hidden probe control resolves "%{id}" through its own text lookup, so the format comes
    // out as the window's language shows it. Without the probe, the resource manager's text is
    // used.
    if (ui::CControlUI* probe = Find("str_test")) {
        std::string id = "%{";
        id.append(textId).append("}");
        probe->SetAttribute("text", id);
        format = probe->GetText();
    } else {
        format = ui::CResourceManager::Instance().GetText(textId);
    }
    return CMsgWnd::Show(windows_, owned ? this : nullptr, "", FormatNumberText(format, number),
                         windowDpi_, false, MsgButtons::Notice, this);
}

void CMainWnd::ShowAbout() {
    // Slot 1 holds the about box while it runs modally, so a second request returns at once.
    if (children_[1] != nullptr) {
        return;
    }
    CAboutWnd about;
    about.Manager().SetResourcePath(parts_.skinFolder);
    std::string error;
    if (!about.Init(&error)) {
        VEXTAR_LOG_ERROR("about box: %s", error.c_str());
        return;
    }
    about.SetDPI(windowDpi_);
    ViewStyle style;
    style.toolWindow = true;
    about.AttachView(windows_.CreateView(about, this, style));
    children_[1] = &about;
    windows_.RunModal(about, this);
    children_[1] = nullptr;
}

void CMainWnd::OpenSkinPicker() {
    // A picker already on screen is left as it is.
    if (skinFrame_ && skinFrame_->View() != nullptr && skinFrame_->View()->IsVisible()) {
        return;
    }
    // The slot is cleared before the old frame is replaced, so children_ never points at a frame
    // that has been destroyed.
    children_[2] = nullptr;
    skinFrame_ = std::make_unique<CSkinFrame>(windows_, parts_.skinIni);
    skinFrame_->Manager().SetResourcePath(parts_.skinFolder);
    std::string error;
    if (!skinFrame_->Init(&error)) {
        VEXTAR_LOG_ERROR("skin picker: %s", error.c_str());
        skinFrame_.reset();
        return;
    }
    skinFrame_->SetDPI(windowDpi_);
    ViewStyle style;
    style.toolWindow = true;
    style.topmost = true;
    style.noActivate = true;
    style.closeOnFocusLoss = true;
    skinFrame_->AttachView(windows_.CreateView(*skinFrame_, this, style));
    // When no view could be created, the frame stays but slot 2 stays empty, so DPI and language
    // changes skip it.
    if (skinFrame_->View() == nullptr) {
        return;
    }
    // The button's position is relative to the window and is moved to screen space by adding the
    // window's origin: a window at left 100 with the button at left 20 gives 120.
    if (const ui::CControlUI* button = Find("skinbtn"); button != nullptr && view_) {
        const ui::UiRect window = view_->WindowRect();
        ui::UiRect rc = button->GetPos();
        rc.left += window.left;
        rc.right += window.left;
        rc.top += window.top;
        rc.bottom += window.top;
        skinFrame_->PlaceUnder(rc);
    }
    skinFrame_->View()->Show(true);
    children_[2] = skinFrame_.get();
}

void CMainWnd::ApplySkin(const SkinChangedParam& param) {
    ui::CControlUI* root = Find("root");
    if (root == nullptr) {
        return;
    }
    // Exactly one of colour and image is in force: the other is cleared, so an old image cannot
    // cover a new colour.
    if (param.colourFlag) {
        root->SetBkColor(param.colour);
        root->SetBkImage("");
    } else {
        root->SetBkColor(0);
        root->SetBkImage(param.image);
    }
}

void CMainWnd::ApplyLanguage(int index) {
    std::string error;
    const auto result = language_.Apply(index, manager_, &error);
    // A failed apply is logged and changes nothing; an unchanged language skips the whole relabel.
    // Otherwise error may still hold a warning from a successful apply.
    if (result == CLanguageState::ApplyResult::Failed) {
        VEXTAR_LOG_WARNING("language %d not applied: %s", index, error.c_str());
        return;
    }
    if (result == CLanguageState::ApplyResult::Unchanged) {
        return;
    }
    if (!error.empty()) {
        VEXTAR_LOG_WARNING("%s", error.c_str());
    }
    // Re-setting the current value, without a broadcast, puts the status text back so it resolves
    // in the new language.
    SetLightControl(lightControl_, false);
    // Every mouse page relabels itself: its key names and tooltips.
    for (CVarnicMouseDevice* mouse : mousePages_) {
        mouse->RefreshKeyNames();
    }
    manager_.Invalidate({0, 0, manager_.GetClientSize().cx, manager_.GetClientSize().cy});
    // Each open child window is told to relabel itself too.
    for (CAppWindow* child : children_) {
        if (child != nullptr) {
            child->Manager().SendMessage(MSG_LANGUAGE_CHANGED, 0, 0);
        }
    }
    manager_.NeedUpdate();
}

void CMainWnd::SetLightControl(int value, bool broadcast) {
    // Any non-zero value becomes 1, so 5 and 1 both turn host lighting on.
    lightControl_ = value != 0 ? 1 : 0;
    if (broadcast && parts_.bus != nullptr) {
        parts_.bus->Broadcast(kLightControlBroadcastName, 1, lightControl_);
    }
    if (ui::CControlUI* status = Find("control_light_status")) {
        status->SetAttribute(
            "text", lightControl_ != 0 ? "%{control_light_text}" : "%{uncontrol_light_text}");
    }
    for (CVarnicUSBDevice* page : LightingPages()) {
        page->SetSoftwareLighting(lightControl_ != 0);
    }
}

void CMainWnd::OnLightRequest(uintptr_t wParam, intptr_t lParam) {
    // Only wParam 1 with an lParam of 0 or 1 is accepted. Other programs' requests are not
    // broadcast again (false), where a click on the status does broadcast.
    if (wParam != 1 || (lParam != 0 && lParam != 1)) {
        return;
    }
    SetLightControl(static_cast<int>(lParam), false);
}

void CMainWnd::OnToolQuery() {
    if (parts_.bus == nullptr) {
        return;
    }
    const auto payload = ToolQueryPayload();
    // The answer goes by copy-data to a window found by title; when there is none it is only
    // logged.
    if (!parts_.bus->SendCopyData(kToolWindowTitle, kCopyToolAnswer, payload,
                                  parts_.windowHandle)) {
        VEXTAR_LOG_DEBUG("tool query: no window \"WorkTool\"");
    }
}

void CMainWnd::OnCopyData(const CopyDataStruct& data) {
    const bool internalKind = data.dwData == kCopySpectrum || data.dwData == kCopyCaptureStarted ||
                              data.dwData == kCopyCaptureStopped;
    // The spectrum and capture kinds are accepted only from inside the program; the same kinds
    // from another program are refused.
    if (internalKind && data.origin != CopyDataOrigin::Internal) {
        VEXTAR_LOG_WARNING("copy-data of kind %u from another program refused", data.dwData);
        return;
    }
    switch (data.dwData) {
        case kCopySpectrum:
            // A spectrum frame must be exactly kSpectrumLevels four-byte values; other sizes are
            // refused.
            if (data.data.size() != kSpectrumLevels * 4) {
                VEXTAR_LOG_WARNING("spectrum frame of %zu bytes refused", data.data.size());
                return;
            }
            // Music lighting takes the frames once it runs.
            return;
        case kCopyKeyboardSetting:
            if (data.data.size() != kKeyboardSettingBytes) {
                VEXTAR_LOG_WARNING("keyboard setting of %zu bytes refused", data.data.size());
                return;
            }
            // Handed to the first keyboard page; there is none yet.
            VEXTAR_LOG_DEBUG("keyboard setting: no keyboard page");
            return;
        default:
            // The capture's start and stop notes, and kinds we do not know.
            return;
    }
}

bool CMainWnd::IsGatedWhileAsleep(uint32_t msg, uintptr_t wParam) const {
    // While awake nothing is gated.
    if (awake_) {
        return false;
    }
    // Asleep: timers, copy-data and display changes are always dropped, and system messages at or
    // below WM_USER all pass.
    if (msg == WM_TIMER || msg == WM_COPYDATA || msg == WM_DISPLAYCHANGE) {
        return true;
    }
    if (msg <= WM_USER) {
        return false;
    }
    // Devices still come and go, and a capture can still be ended, while
    // the machine sleeps.
    if (msg == MSG_DEVICE_ARRIVED || msg == MSG_DEVICE_REMOVED) {
        return false;
    }
    // A device job's end frees its page, and a notice waits to be shown:
    // neither may be lost.
    if (msg == kMsgDeviceJobs || msg == kMsgFileNotice || msg == kMsgProfileListChanged) {
        return false;
    }
    // Removing the key hook (wParam 0) still gets through while asleep; installing it (wParam 1)
    // is dropped.
    if (msg == MSG_HOOK_CONTROL && wParam == 0) {
        return false;
    }
    return true;
}

intptr_t CMainWnd::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled) {
    // Every message counts as handled except those that reach the final fall-through.
    handled = true;
    if (IsGatedWhileAsleep(msg, wParam)) {
        return 0;
    }
    const RegisteredMessages& registered = Messages();
    switch (msg) {
        case WM_CLOSE:
            Exit();
            return 0;
        case WM_ACTIVATE:
            // Activation sets both flags: an active window always has attention, and hover changes
            // are ignored while it is active.
            active_ = attention_ = wParam != 0 ? 1 : 0;
            HandAttention();
            return 0;
        case WM_MOUSEHOVER:
        case WM_MOUSELEAVE:
            if (active_ == 0) {
                VEXTAR_LOG_DEBUG("%s", msg == WM_MOUSEHOVER ? "鼠标移入" : "鼠标移出");
                attention_ = msg == WM_MOUSEHOVER ? 1 : 0;
                HandAttention();
            }
            return 0;
        case WM_POWERBROADCAST:
            // On resume, host lighting goes back to the user's choice; on suspend, it is turned
            // off on every lighting page. Other power events change nothing.
            if (wParam == PBT_APMRESUMEAUTOMATIC) {
                awake_ = true;
                for (CVarnicUSBDevice* page : LightingPages()) {
                    page->SetSoftwareLighting(lightControl_ != 0);
                }
            } else if (wParam == PBT_APMSUSPEND) {
                awake_ = false;
                for (CVarnicUSBDevice* page : LightingPages()) {
                    page->SetSoftwareLighting(false);
                }
            }
            return 1;
        case WM_DISPLAYCHANGE:
            VEXTAR_LOG_DEBUG("显示器分辨率发生变化");
            resolutionChanged_ = true;
            DpiStep();
            return 0;
        case WM_DPICHANGED:
            // Only the low 16 bits of wParam are taken as the new DPI.
            SetDPI(static_cast<int>(wParam & 0xFFFF));
            windowDpi_ = manager_.GetDPI();
            if (view_) {
                view_->Resize({manager_.Scale(kLogicalWidth), manager_.Scale(kLogicalHeight)});
                view_->Center();
            }
            manager_.NeedUpdate();
            VEXTAR_LOG_DEBUG("界面 DPI 发生变化");
            return 0;
        case WM_COPYDATA:
            // A copy-data message without a payload pointer is ignored.
            if (lParam == 0) {
                return 0;
            }
            OnCopyData(*reinterpret_cast<const CopyDataStruct*>(lParam));
            return 1;
        case MSG_TRAY_NOTIFY:
            OnTray(lParam);
            return 0;
        case MSG_HOOK_CONTROL:
            if (wParam == 1) {
                InstallInputHook(1);
            } else if (wParam == 0) {
                UninstallInputHook();
            }
            return 0;
        case MSG_MENU_CLICK:
            // Each posted message takes one queued item, so items run in the order PostMenuCommand
            // queued them.
            if (!menuCommands_.empty()) {
                const std::string item = std::move(menuCommands_.front());
                menuCommands_.pop_front();
                OnMenuCommand(item);
            }
            return 0;
        case MSG_DPI_NOTE:
            VEXTAR_LOG_DEBUG("界面 DPI 1发生变化");
            return 0;
        case MSG_SHOW_SETTING_PROGRESS:
            if (ui::CControlUI* progress = Find("setting_progress")) {
                progress->SetVisible(true);
            }
            return 0;
        case MSG_LANGUAGE_CHANGED:
            ApplyLanguage(static_cast<int>(wParam));
            return 0;
        case MSG_DEVICE_ARRIVED:
            OnDeviceArrived(static_cast<int>(wParam));
            return 0;
        case MSG_DEVICE_REMOVED:
            OnDeviceRemoved(static_cast<int>(wParam));
            return 0;
        case MSG_STATUS_QUERY:
            // lParam points to the caller's vector, which is filled before the call returns; a
            // null pointer just returns 1.
            if (lParam != 0) {
                *reinterpret_cast<std::vector<std::string>*>(lParam) = StatusLines();
            }
            return 1;
        case kMsgMouseResync:
            // lParam: how long the device wants the read put off (ms); the
            // mouse's is read at once.
            if (wParam < entries_.size() && entries_[wParam] != nullptr) {
                manager_.SetTimer(entries_[wParam], CDeviceOptionUI::kTimerResync,
                                  lParam > 0 ? static_cast<uint32_t>(lParam) : 10U);
            }
            return 0;
        case kMsgDeviceProfile:
            OnDeviceProfile(static_cast<int>(wParam), static_cast<int>(lParam));
            return 0;
        case kMsgMouseRedraw:
            // The mouse changed its profile or stage itself: the page and the
            // profile follow (once its device thread lets go of the model).
            for (CVarnicMouseDevice* mouse : mousePages_) {
                // A mouse whose device thread is busy is queued once in redrawsPending_, since
                // find keeps duplicates out; an idle one follows the device change at once.
                if (mouse->IsDeviceBusy()) {
                    if (std::find(redrawsPending_.begin(), redrawsPending_.end(), mouse) ==
                        redrawsPending_.end()) {
                        redrawsPending_.push_back(mouse);
                    }
                } else {
                    mouse->Model().DeviceChanged();
                }
            }
            return 0;
        case kMsgDeviceJobs:
            // wParam indexes pages_ and is range-checked; an out-of-range or empty slot is
            // ignored.
            if (wParam < pages_.size() && pages_[wParam] != nullptr) {
                pages_[wParam]->RunDeviceCompletions();
            }
            return 0;
        case kMsgProfileListChanged:
            if (wParam < pages_.size() && pages_[wParam] != nullptr) {
                // A request changed the list, and maybe what the page holds.
                pages_[wParam]->ShowProfiles(true);
                // The request that told us may still hold the model: the
                // host effects follow once its job is done.
                if (auto* engine = dynamic_cast<CMouseClassDevice*>(pages_[wParam])) {
                    // An empty Model job serves only to wait until the model is free. The
                    // completion applies lighting only if the job ran and the command link is
                    // still open.
                    engine->RunOnDevice(
                        CVarnicUSBDevice::DeviceJob::Model, [] {},
                        [engine](bool ran) {
                            if (ran && engine->CommandLink().open.load()) {
                                engine->ApplyLighting();
                            }
                        });
                }
            }
            return 0;
        case kMsgFileNotice: {
            std::deque<FileNotice> notices;
            {
                std::lock_guard lock(noticeMutex_);
                // Swapping out the queue keeps the lock short; the notices are handled after it is
                // released, so a sink called meanwhile does not wait on them.
                notices.swap(fileNotices_);
            }
            for (const FileNotice& notice : notices) {
                OnFileNotice(notice);
            }
            ShowNextNotice();
            return 0;
        }
        case MSG_DEVICE_REQUEST:
            // The call object is run in place; a null pointer is ignored, and 1 is returned either
            // way.
            if (lParam != 0) {
                RunDeviceRequest(*reinterpret_cast<DeviceRequestCall*>(lParam));
            }
            return 1;
        case MSG_OPEN_SETTINGS:
            VEXTAR_LOG_INFO("the settings window is not available in this version");
            return 0;
        case MSG_SHOW_DEVICE_OPTION:
            OnShowDeviceOption(static_cast<int>(wParam), lParam != 0);
            return 0;
        case MSG_CLEAR_SETTINGS_BADGE:
        case MSG_IGNORED:
            return 0;
        default:
            break;
    }
    // Registered message ids are known only at run time, so they cannot be case labels and are
    // compared here after the switch.
    if (msg == registered.activateInstance) {
        VEXTAR_LOG_INFO("brought to the front (%s)", lParam == 1 ? "another start" : "discovery");
        BringToFront();
        return 0;
    }
    if (msg == registered.settingsForward) {
        // Forwarded only when a window holds slot 0; otherwise the message is dropped.
        if (CAppWindow* settings = children_[0]) {
            settings->Manager().PostMessage(msg, wParam, lParam);
        }
        return 0;
    }
    if (msg == registered.lightControlRequest) {
        OnLightRequest(wParam, lParam);
        return 0;
    }
    if (msg == registered.toolQuery) {
        OnToolQuery();
        return 0;
    }
    if (msg == registered.hook[0]) {  // "WM_HOOK_KEY_SINGLEKEY_MSG"
        OnHookSingleKey(wParam, lParam);
        return 0;
    }
    if (registered.IsHook(msg) || registered.IsGame(msg)) {
        // Macro recording and game lighting take these once they run.
        VEXTAR_LOG_DEBUG("message %s not handled yet",
                         RegisteredMessageName(msg).value_or("?").c_str());
        return 0;
    }
    // Only messages that no branch claimed fall back to default handling.
    handled = false;
    return 0;
}

void CMainWnd::PostMenuCommand(std::string item) {
    // Exactly one post for each queued item, so the MSG_MENU_CLICK handler never finds the queue
    // short.
    menuCommands_.push_back(std::move(item));
    manager_.PostMessage(MSG_MENU_CLICK, 0, 0);
}

void CMainWnd::OnMenuCommand(const std::string& item) {
    VEXTAR_LOG_DEBUG("menu %s", item.c_str());
    if (item == "exit") {
        Exit();
    } else if (item == "about_menu") {
        ShowAbout();
    } else if (item == "setwnd_menu") {
        VEXTAR_LOG_INFO("the settings window is not available in this version");
    } else if (item.rfind(kLanguageItemPrefix, 0) == 0) {
        // Chosen in the tray menu's language list, as the settings window
        // asks for it.
        const std::string number = item.substr(std::strlen(kLanguageItemPrefix));
        // One to three digits only: "language_2" posts index 2, while "language_", "language_x"
        // and "language_1234" are ignored, so stoul cannot throw here.
        if (!number.empty() && number.size() < 4 &&
            number.find_first_not_of("0123456789") == std::string::npos) {
            manager_.PostMessage(MSG_LANGUAGE_CHANGED, std::stoul(number), 0);
        }
    }
}

std::string CMainWnd::TrayMenuXml() const {
    pugi::xml_document doc;
    const std::string path = manager_.ResolveResource("menu.xml");
    // A load or parse failure is logged and gives an empty string, and the tray then shows no
    // menu.
    if (const pugi::xml_parse_result r = doc.load_file(path.c_str()); !r) {
        VEXTAR_LOG_ERROR("%s: %s", path.c_str(), r.description());
        return {};
    }
    pugi::xml_node menu = doc.child("Menu");
    if (!menu) {
        VEXTAR_LOG_ERROR("%s: no <Menu> element", path.c_str());
        return {};
    }
    const auto& languages = language_.Entries();
    // The language submenu appears only when there is more than one language to choose from. It
    // goes after the about item, or first when there is none.
    if (languages.size() > 1) {
        pugi::xml_node before = menu.find_child_by_attribute("MenuElement", "name", "about_menu");
        pugi::xml_node list = before ? menu.insert_child_after("MenuElement", before)
                                     : menu.prepend_child("MenuElement");
        list.append_attribute("name") = "language_menu";
        list.append_attribute("text") = "%{language_text}";
        for (std::size_t i = 0; i < languages.size(); ++i) {
            pugi::xml_node entry = list.append_child("MenuElement");
            entry.append_attribute("name") = (kLanguageItemPrefix + std::to_string(i)).c_str();
            entry.append_attribute("text") = languages[i].text.c_str();
            entry.append_attribute("checkable") = "true";
            // Only the entry at the current language index is checked.
            entry.append_attribute("checked") =
                static_cast<int>(i) == language_.CurrentIndex() ? "true" : "false";
        }
    }
    std::ostringstream out;
    doc.save(out);
    return out.str();
}

void CMainWnd::OnTray(intptr_t mouseMessage) {
    if (mouseMessage == kTrayRightButtonUp) {
        // The menu opens from a 10 ms timer instead of inside the tray message.
        manager_.SetTimer(manager_.GetRoot(), kTimerTrayMenu, 10);
        return;
    }
    if (mouseMessage != kTrayLeftButtonUp || !view_) {
        return;
    }
    UpdateNoDeviceLink();
    // Left-click toggles: a window on screen is hidden with its children, and power info is
    // suppressed; otherwise the DPI is rechecked and the window comes back.
    if (view_->IsVisible() && !view_->IsMinimised()) {
        CloseChildWindows();
        view_->Show(false);
        SuppressPowerInfo(1);
        return;
    }
    DpiStep();
    view_->Command(SysCommand::Restore);
    view_->BringToFront();
    manager_.Invalidate({0, 0, manager_.GetClientSize().cx, manager_.GetClientSize().cy});
    SuppressPowerInfo(0);
    manager_.NeedUpdate();
}

void CMainWnd::OnTimer(uint32_t id) {
    switch (id) {
        case kTimerDpiStep:
            DpiStep();
            manager_.Invalidate({0, 0, manager_.GetClientSize().cx, manager_.GetClientSize().cy});
            return;
        case kTimerTrayMenu: {
            ui::UiPoint at = windows_.CursorPosition();
            if (const auto bar = windows_.TaskbarRect()) {
                const ui::UiSize screen = windows_.PrimaryScreenSize();
                // A taskbar below the middle of the screen counts as at the bottom: on a 1080-high
                // screen with the bar's top at 1040, the menu opens at y 1020. Otherwise a bar
                // past the middle width counts as at the right.
                if (bar->top > screen.cy / 2) {
                    at.y = bar->top - 20;  // task bar at the bottom
                } else if (bar->left > screen.cx / 2) {
                    at.x = bar->left - 1;  // task bar at the right
                }
            }
            const std::string xml = TrayMenuXml();
            const std::string item = xml.empty() ? std::string() : windows_.ShowMenuXml(xml, at);
            if (!item.empty()) {
                PostMenuCommand(item);
            }
            return;
        }
        default:
            return;
    }
}

void CMainWnd::Exit() {
    CloseChildWindows();
    // Closing the view leads to OnViewClosed and so to OnDestroy; without a view OnDestroy runs
    // directly.
    if (view_) {
        view_->Close();
    } else {
        OnDestroy();
    }
}

void CMainWnd::OnViewClosed() {
    OnDestroy();
}

void CMainWnd::OnDestroy() {
    // Runs only once, whether it is reached by closing the view or directly from Exit.
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    windows_.DeleteTray();
    VEXTAR_LOG_DEBUG("退出测试");
    // Workers that wait on the window are let go before they are joined.
    manager_.Shutdown();
    workers_.StopAll();
    // After the workers, the device threads stop and each page's command link is closed before the
    // message loop is told to quit.
    StopDeviceThreads();
    for (CVarnicUSBDevice* page : allPages_) {
        CloseCommandLink(*page);
    }
    windows_.Quit(0);
}

void CMainWnd::OnNotify(ui::TNotifyUI& msg) {
    const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
    if (msg.sType == ui::notify::kTimer) {
        // Only the root's timers are handled, and only while awake. Each timer is killed before it
        // runs, so each fires once.
        if (!awake_ || msg.pSender != manager_.GetRoot()) {
            return;
        }
        const auto id = static_cast<uint32_t>(msg.wParam);
        if (id == kTimerDpiStep || id == kTimerTrayMenu) {
            manager_.KillTimer(msg.pSender, id);
            OnTimer(id);
        } else if (id == kTimerProfileSwitch) {
            manager_.KillTimer(msg.pSender, id);
            RunProfileSwitch(*this);
        }
        return;
    }
    VEXTAR_LOG_DEBUG("%s %s", msg.sType.c_str(), name.c_str());
    if (msg.sType == ui::notify::kItemActivate && EqualsNoCase(name, "macro_action")) {
        const std::string item = windows_.ShowMenu(manager_, "XML\\Menus\\macro_action_menu.xml",
                                                   windows_.CursorPosition());
        if (!item.empty()) {
            PostMenuCommand(item);
        }
        return;
    }
    if (EqualsNoCase(name, "keyset_keyboard_text_edit")) {
        // The key text takes one key while it has the focus.
        if (msg.sType == ui::notify::kSetFocus) {
            manager_.SendMessage(MSG_HOOK_CONTROL, 1, 0);
            return;
        }
        if (msg.sType == ui::notify::kKillFocus) {
            manager_.SendMessage(MSG_HOOK_CONTROL, 0, 0);
            return;
        }
        if (msg.sType == ui::notify::kKeyCapture) {
            // Outside hook mode 1 captured keys are dropped. A non-zero lParam is a key press
            // (WM_KEYDOWN, flags 0); zero is a release (WM_KEYUP, flags 0x80). The event can live
            // on the stack because the send returns only after handling.
            if (hookMode_ == 1) {
                KeyHookEvent event;
                event.vkCode = static_cast<uint32_t>(msg.wParam);
                event.flags = msg.lParam != 0 ? 0U : 0x80U;
                manager_.SendMessage(Messages().hook[0], msg.lParam != 0 ? WM_KEYDOWN : WM_KEYUP,
                                     reinterpret_cast<intptr_t>(&event));
            }
            return;
        }
    }
    if (msg.sType == ui::notify::kClick) {
        if (name == "closebtn") {
            CloseChildWindows();
            if (view_) {
                // Without a tray icon a hidden window could not be found
                // again: it goes to the task bar instead. Without a window
                // manager there is no task bar either: closing exits.
                if (trayShown_) {
                    view_->Show(false);
                } else if (windows_.HasWindowManager()) {
                    view_->Command(SysCommand::Minimise);
                } else {
                    VEXTAR_LOG_INFO("no tray and no window manager: closing the window exits");
                    Exit();
                    return;
                }
            }
            SuppressPowerInfo(1);
            return;
        }
        if (name == "nodevice_ok_btn") {
            if (view_) {
                view_->Show(false);
            }
            return;
        }
        if (name == "minbtn" && view_ && !windows_.HasWindowManager()) {
            // Nothing would show a minimised window again: it hides, and the
            // tray, or starting vextar again, brings it back.
            CloseChildWindows();
            view_->Show(false);
            return;
        }
        // Reached for minbtn only when a window manager exists, since the case without one
        // returned above.
        if (name == "minbtn" || name == "maxbtn" || name == "restorebtn") {
            if (view_) {
                view_->Command(name == "minbtn"   ? SysCommand::Minimise
                               : name == "maxbtn" ? SysCommand::Maximise
                                                  : SysCommand::Restore);
            }
            return;
        }
        if (name == "skinbtn") {
            OpenSkinPicker();
            return;
        }
        if (name == "setbtn") {
            VEXTAR_LOG_INFO("the settings window is not available in this version");
            return;
        }
        if (name == "control_light_status") {
            // A click toggles host lighting and broadcasts the new state to other programs.
            SetLightControl(lightControl_ != 0 ? 0 : 1, true);
            return;
        }
    }
    // An event held back while the device is busy goes no further now.
    if (DeferWhileBusy(msg)) {
        return;
    }
    const CVarnicUSBDevice* page = CurrentPage();
    // Routes are matched against the current page's kind, or 0 when no page is current.
    routes_.Dispatch(msg, page != nullptr ? page->GetKind() : 0);
}

// ---- editing lock and key capture ----

void CMainWnd::SetEditingLock(bool includeStrip, int value, CVarnicUSBDevice* page) {
    // A null page means the current page. A value of 1 enables the device strip and the page's
    // profile strip; key confirmation is enabled only when the value is 0.
    if (page == nullptr) {
        page = CurrentPage();
    }
    if (includeStrip) {
        if (ui::CControlUI* strip = Find("device_select_layout")) {
            strip->SetEnabled(value == 1);
        }
        if (page != nullptr && page->ProfileStrip() != nullptr) {
            page->ProfileStrip()->SetEnabled(value == 1);
        }
    }
    if (page != nullptr) {
        if (editors::CKeySetControlUI* editor = page->KeyEditor()) {
            editor->EnableConfirmation(value == 0);
        }
    }
    editingLock_ = value;
}

void CMainWnd::InstallInputHook(int mode) {
    // One hook at a time: a new one replaces the old. This platform has no
    // global hook: the window's key-capture edits hand over their keys.
    UninstallInputHook();
    hookMode_ = mode;
    VEXTAR_LOG_DEBUG("input hook mode %d", mode);
}

void CMainWnd::UninstallInputHook() {
    if (hookMode_ != 0) {
        VEXTAR_LOG_DEBUG("input hook removed");
    }
    hookMode_ = 0;
}

void CMainWnd::OnHookSingleKey(uintptr_t wParam, intptr_t lParam) {
    // Only mode 1 with an event pointer takes keys.
    if (lParam == 0 || hookMode_ != 1) {
        return;
    }
    // A key is taken when pressed: its release would take a modifier again
    // after the key that went with it, and lose that key.
    if (wParam != WM_KEYDOWN && wParam != WM_SYSKEYDOWN) {
        return;
    }
    CVarnicUSBDevice* page = CurrentPage();
    if (page == nullptr || page->KeyEditor() == nullptr) {
        return;
    }
    const auto& event = *reinterpret_cast<const KeyHookEvent*>(lParam);
    editors::CKeySetControlUI* editor = page->KeyEditor();
    // When the editor does not take the key, nothing is applied.
    if (!editor->TakeCapturedKey(static_cast<int>(event.vkCode))) {
        return;
    }
    // While the device works on the page's keys the panel holds what was
    // pressed; it is applied, as Apply does, once the device is done.
    ui::TNotifyUI apply;
    apply.sType = std::string(ui::notify::kClick);
    apply.pSender = editor->FindByName("key_butt_keysave");
    if (DeferWhileBusy(apply)) {
        return;
    }
    ApplyKeyAssignment(*this, *page);
}

}  // namespace vextar::app
