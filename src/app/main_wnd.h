#pragma once

// CMainWnd: the program's one main window and its controller. It owns the
// device pages, the worker slots and the child windows, handles the
// messages of the workers and of other programs, and routes the
// notifications of its tree to the page shown.

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "app/aux_windows.h"
#include "app/language.h"
#include "app/worker_slots.h"
#include "bus/control_frames.h"
#include "bus/window_messages.h"
#include "devicelink/device_tables.h"
#include "platform/hid_backend.h"
#include "platform/message_bus.h"
#include "profile/notices.h"
#include "profile/settings_store.h"
#include "ui/route_table.h"

namespace vextar {
class CVarnicUSBDevice;
class CVarnicMouseDevice;
}  // namespace vextar

namespace vextar::app {

class CDeviceOptionUI;
class CMpDevicePowerUI;
class CDiscovery;

// A device thread finished a job of the page of type wParam.
inline constexpr uint32_t kMsgDeviceJobs = 0x0D13;
// A notice about a settings file waits to be shown.
inline constexpr uint32_t kMsgFileNotice = 0x0D14;
// A request changed the profile list of device type wParam.
inline constexpr uint32_t kMsgProfileListChanged = 0x0D15;

// What the main window is given by the program.
struct MainWndParts {
    IWindowSystem* windows = nullptr;
    // Discovery runs on its own thread unless a test drives it.
    bool discoveryThread = true;
    // Each device's traffic runs on a thread of its own (the program); tests
    // that drive the window step by step run it at once.
    bool deviceThreads = false;
    // Other programs; none in tests that do not need them.
    platform::IMessageBus* bus = nullptr;
    ISettingsStore* settings = nullptr;
    std::shared_ptr<platform::IHidBackend> backend;
    std::string skinFolder;      // ends with "/"
    std::string languageConfig;  // "Language.config"
    std::string skinIni;         // "main.ini"
    platform::IClock* clock = nullptr;
    // The process id other programs see as our window's handle.
    int64_t windowHandle = 0;
};

// The answer to a tool's query: the version 2.3.0.2, the number of device
// types, then each type's vendor id, product id and kind (32-bit values,
// little-endian, the rest zero).
std::array<uint8_t, kToolAnswerBytes> ToolQueryPayload();
// The DPI the window takes on a monitor of this size.
int DpiForMonitor(int width, int height);
// A language text with its first "%d" replaced by the number.
std::string FormatNumberText(std::string_view format, long number);

class CMainWnd final : public CAppWindow {
  public:
    static constexpr int kLogicalWidth = 1000;
    static constexpr int kLogicalHeight = 640;
    static constexpr uint32_t kTimerDpiStep = 1011;
    static constexpr uint32_t kTimerTrayMenu = 1032;
    static constexpr uint32_t kTimerProfileSwitch = 1055;
    static constexpr uint32_t kTimerGameLight = 1066;
    static constexpr int kTrayIconId = 107;

    explicit CMainWnd(MainWndParts parts);
    ~CMainWnd() override;

    // Builds "XML_MAIN", makes the window's view (800 × 572 until the DPI
    // step) and its tray icon, and runs the window start. False with a
    // reason when the layout cannot be built.
    bool Create(std::string* error);
    // The bus to other programs, when it starts after the window object.
    void SetBus(platform::IMessageBus* bus) { parts_.bus = bus; }

    // ---- state ----
    [[nodiscard]] bool IsAwake() const { return awake_; }
    [[nodiscard]] int LightControl() const { return lightControl_; }
    [[nodiscard]] bool IsActive() const { return active_ != 0; }
    [[nodiscard]] bool HasAttention() const { return attention_ != 0; }
    [[nodiscard]] int WindowDpi() const { return windowDpi_; }
    [[nodiscard]] bool Initialised() const { return initialised_; }
    [[nodiscard]] int CurrentLanguage() const { return language_.CurrentIndex(); }
    [[nodiscard]] const std::vector<CVarnicMouseDevice*>& MousePages() const { return mousePages_; }
    [[nodiscard]] ui::UiSize ScreenSize() const { return screen_; }
    // The notices told to the user so far, oldest first (shown, or waiting
    // for the one before to be closed).
    [[nodiscard]] const std::vector<std::string>& Notices() const { return noticesTold_; }
    [[nodiscard]] InterfaceWorkingCopy& Interfaces() { return interfaces_; }
    [[nodiscard]] CWorkerSlots& Workers() { return workers_; }
    [[nodiscard]] ui::CRouteTable& Routes() { return routes_; }

    [[nodiscard]] CDeviceOptionUI* Entry(int type) const {
        return entries_.at(static_cast<std::size_t>(type));
    }
    [[nodiscard]] CVarnicUSBDevice* Page(int type) const {
        return pages_.at(static_cast<std::size_t>(type));
    }
    [[nodiscard]] CDiscovery* Discovery() const { return discovery_.get(); }
    // One line per device type: "TYPE connected|absent cable|receiver
    // selected|- battery=N|-".
    [[nodiscard]] std::vector<std::string> StatusLines() const;
    // Runs a request of vextarctl over the pages' models and fills its answer.
    void RunDeviceRequest(DeviceRequestCall& call);
    // The device type of an interface row (a receiver row counts as its
    // cable's), or -1.
    static int TypeOfRow(int row);

    // ---- devices and the strip ----
    void OnDeviceArrived(int row);
    void OnDeviceRemoved(int row);
    // Shows the entry, selected when no other entry is shown.
    void ShowEntry(int index);
    void SelectEntry(int index, bool visible, bool select);
    void HideEntry(int index);
    // The visible entry before (-1) or after (1) the selected one.
    void SelectNeighbour(int step);
    void OnEntrySelected(CDeviceOptionUI& entry);
    void OnShowDeviceOption(int index, bool show);
    // A device of `kind` is on its profile `number` (from 0): its page's
    // strip selects that profile when it has it, and the page follows.
    void OnDeviceProfile(int number, int kind);
    // Called when an entry that is shown and selected is hidden: a key
    // capture or macro recording of its page ends.
    void SetInputHookRemover(std::function<void()> remover) {
        inputHookRemover_ = std::move(remover);
    }
    void OnWindowInit();
    void OnWindowSized();

    // ---- operations ----
    // The page of the selected visible strip entry; none while no entry is
    // shown.
    [[nodiscard]] CVarnicUSBDevice* CurrentPage() const;
    // Shows "No_device_Link" when no device entry is visible.
    void UpdateNoDeviceLink();
    void BringToFront();
    void DpiStep();
    void CloseChildWindows();
    // A message box owned by the main window (or by none) at its DPI: 1 when
    // confirmed.
    int ShowMessage(std::string_view textId, MsgButtons buttons, bool owned = true);
    // "message_text_16" and its kind: the language text with its one "%d"
    // replaced by the number.
    int ShowFormattedMessage(std::string_view textId, long number, bool owned = true);
    // A message box of plain text.
    int ShowTextMessage(std::string_view text, MsgButtons buttons, bool owned = true);
    // The file dialogs, owned by the main window; nothing when cancelled.
    std::optional<std::string> OpenFileDialog(const FileFilter& filter);
    std::optional<std::string> SaveFileDialog(const FileFilter& filter,
                                              std::string_view suggestedName = {});
    // The palette dialog, modal, starting from `initial` (0xAARRGGBB); the
    // colour chosen, nothing when cancelled or while one is open.
    std::optional<uint32_t> PickColour(uint32_t initial);
    // The profile switch runs 400 ms after the last choice in the drop-down.
    void StartProfileSwitchTimer();
    // A notice for the user, shown in a message box of its own that does
    // not stop the window; one at a time, in order. The same text is shown
    // once.
    // `once` false: told again even when the same text was told before (a
    // failure the user retried).
    void QueueNotice(std::string text, bool once = true);
    void ShowAbout();
    void OpenSkinPicker();
    // ---- editing lock and key capture ----
    // 1 while no edit is under way, 0 during one. Setting it enables (0) or
    // disables (1) the key panel's apply, cancel and save buttons of the
    // current page and, with the strip, disables (0) or enables (1) the
    // device strip and the page's profile list.
    // `page`: the page whose panel it is (by default the current one).
    void SetEditingLock(bool includeStrip, int value, CVarnicUSBDevice* page = nullptr);
    [[nodiscard]] int EditingLock() const { return editingLock_; }
    // The input hook's mode: 1 while a key is being captured, 0 none.
    [[nodiscard]] int InputHookMode() const { return hookMode_; }
    // Ends the program (the tray's "exit").
    void Exit();
    // A chosen popup menu item.
    void PostMenuCommand(std::string item);
    // While the machine sleeps most messages are dropped.
    [[nodiscard]] bool IsGatedWhileAsleep(uint32_t msg, uintptr_t wParam) const;

    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled) override;
    void OnViewClosed() override;
    std::unique_ptr<ui::CControlUI> CreateControl(std::string_view className) override;

  protected:
    void OnNotify(ui::TNotifyUI& msg) override;

  private:
    void InitWindow();
    void WindowStart();
    void CreatePages();
    CVarnicUSBDevice* CreatePage(int type);
    bool OpenCommandLink(CVarnicUSBDevice& page, int row);
    void CloseCommandLink(CVarnicUSBDevice& page);
    // Moves the page's command link to `target`, else to `fallback`; hides
    // its entry when neither opens.
    void SwitchCommandLink(CVarnicUSBDevice& page, int target, int fallback);
    void ShowPowerOf(CDeviceOptionUI& entry);
    void CloseSettingsWindow();
    void StartDiscovery();
    void OnDestroy();
    void OnTimer(uint32_t id);
    void OnTray(intptr_t mouseMessage);
    void OnMenuCommand(const std::string& item);
    // "menu.xml" with the languages to choose from; empty when it cannot be
    // read.
    [[nodiscard]] std::string TrayMenuXml() const;
    void OnCopyData(const CopyDataStruct& data);
    void OnToolQuery();
    void OnLightRequest(uintptr_t wParam, intptr_t lParam);
    void SetLightControl(int value, bool broadcast);
    void ApplyLanguage(int index);
    void ApplySkin(const SkinChangedParam& param);
    void HandAttention();
    void SuppressPowerInfo(int value);
    void SetAllDpi(int dpi);
    [[nodiscard]] std::vector<CVarnicUSBDevice*> LightingPages() const;
    // ---- device threads ----
    void OnDeviceBusy(CVarnicUSBDevice& page, bool busy);
    // "device_busy_text" shows while the current page's device works.
    void ShowDeviceBusy();
    // An edit of a page whose device thread holds its model waits for it
    // (the latest of each control and kind); true when `msg` was kept.
    bool DeferWhileBusy(const ui::TNotifyUI& msg);
    void StopDeviceThreads();
    // ---- notices ----
    void ShowNextNotice();
    void OnFileNotice(const FileNotice& notice);
    // ---- key capture ----
    void InstallInputHook(int mode);
    void UninstallInputHook();
    // A key event of the hook in key-capture mode (lParam: a KeyHookEvent).
    void OnHookSingleKey(uintptr_t wParam, intptr_t lParam);

    MainWndParts parts_;
    IWindowSystem& windows_;
    CLanguageState language_;
    InterfaceWorkingCopy interfaces_;
    CWorkerSlots workers_;
    ui::CRouteTable routes_;
    std::vector<CVarnicMouseDevice*> mousePages_;
    std::vector<CVarnicUSBDevice*> allPages_;
    std::array<CVarnicUSBDevice*, kDeviceTypeCount> pages_{};
    std::array<CDeviceOptionUI*, kDeviceTypeCount> entries_{};
    std::array<CMpDevicePowerUI*, kDeviceTypeCount> powers_{};
    std::unique_ptr<CDiscovery> discovery_;
    std::function<void()> inputHookRemover_;
    bool shownOnce_ = false;
    ui::UiSize screen_{};
    bool awake_ = true;
    int lightControl_ = 1;
    int editingLock_ = 1;
    int hookMode_ = 0;
    int active_ = 0;
    int attention_ = 0;
    int windowDpi_ = 96;
    bool resolutionChanged_ = false;
    bool initialised_ = false;
    bool sizedOnce_ = false;
    bool destroyed_ = false;
    // Open child windows: settings, about, skin picker, spare.
    std::array<CAppWindow*, 4> children_{};
    std::unique_ptr<CSkinFrame> skinFrame_;
    std::deque<std::string> menuCommands_;
    int skinReceiver_ = 0;
    bool trayShown_ = false;
    std::vector<ui::TNotifyUI> deferred_;
    std::vector<CVarnicMouseDevice*> redrawsPending_;
    std::deque<std::string> notices_;
    std::vector<std::string> noticesTold_;
    std::unique_ptr<CMsgWnd> noticeBox_;
    bool noticeOpen_ = false;
    // Notices may come from any thread; the window's thread shows them.
    std::mutex noticeMutex_;
    std::deque<FileNotice> fileNotices_;
    FileNoticeSink previousNoticeSink_;
    bool noticeSinkSet_ = false;
};

}  // namespace vextar::app
