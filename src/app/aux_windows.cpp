/*
 * Provides three auxiliary windows built on CAppWindow from layout files. The first is a modal
 * message box that returns 1 when confirmed and 0 otherwise. The second is an about box that shows
 * a language-resolved version line and rebuilds it when the language changes. The third is a skin
 * picker that broadcasts each choice through a process-wide observer and records image choices in
 * an ini file, which ReadStoredSkin reads back at the next start. The message box and the about
 * box share one helper that maps the caption buttons to system commands on the window's view.
 */
#include "app/aux_windows.h"

#include <algorithm>

#include "bus/window_messages.h"
#include "platform/log.h"
#include "profile/ini_file.h"
#include "ui/container.h"
#include "ui/resource_manager.h"
#include "vextar_version.h"

namespace vextar::app {

namespace {

// The DPI values a message box accepts. Show replaces any other requested value with 96 before
// applying it.
constexpr int kKnownDpis[] = {48, 72, 96, 120, 144, 168, 192};

// Only an exact match counts: 100 is not a known step, so Show logs it and uses 96.
bool IsKnownDpi(int dpi) {
    return std::find(std::begin(kKnownDpis), std::end(kKnownDpis), dpi) != std::end(kKnownDpis);
}

// Maps the three caption buttons to system commands on the window's view. Returns false when there
// is no view yet or the name is none of them, which lets CAboutWnd skip its button swap for other
// clicks.
bool SystemButton(CAppWindow& window, std::string_view name) {
    IWindowView* view = window.View();
    if (view == nullptr) {
        return false;
    }
    if (name == "minbtn") {
        view->Command(SysCommand::Minimise);
    } else if (name == "maxbtn") {
        view->Command(SysCommand::Maximise);
    } else if (name == "restorebtn") {
        view->Command(SysCommand::Restore);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// ---- message box ----

bool CMsgWnd::Init(std::string* error) {
    className_ = "MsgWnd";
    title_ = "msgwnd";
    return Build("XML_MSG", error);
}

void CMsgWnd::SetContent(std::string_view title, std::string_view text, bool textIsId,
                         MsgButtons buttons) {
    // An empty title or text leaves the layout's own label text in place.
    if (!title.empty()) {
        if (ui::CControlUI* label = Find("MessageTitle")) {
            label->SetText(title);
        }
    }
    if (!text.empty()) {
        if (ui::CControlUI* label = Find("MessageText")) {
            if (textIsId) {
                // A language id is wrapped as "%{id}" and set as the text attribute so the
                // resource layer resolves it. For example, "quit_ask" becomes "%{quit_ask}".
                std::string id = "%{";
                id.append(text).append("}");
                label->SetAttribute("text", id);
            } else {
                label->SetText(text);
            }
        }
    }
    // Only a Question shows cancel. A Notice offers confirm alone, so it can answer 0 only through
    // close or Escape.
    if (ui::CControlUI* cancel = Find("cancel_btn")) {
        cancel->SetVisible(buttons == MsgButtons::Question);
    }
    if (ui::CControlUI* confirm = Find("confirm_btn")) {
        confirm->SetVisible(true);
    }
}

int CMsgWnd::Show(IWindowSystem& windows, CAppWindow* owner, std::string_view title,
                  std::string_view text, int dpi, bool textIsId, MsgButtons buttons,
                  CAppWindow* skinFrom) {
    CMsgWnd box;
    // The resource path must be set before Init, because Build reads the layout from it. With
    // neither skinFrom nor owner, the default path stays.
    if (CAppWindow* skin = skinFrom != nullptr ? skinFrom : owner) {
        box.Manager().SetResourcePath(skin->Manager().GetResourcePath());
    }
    std::string error;
    if (!box.Init(&error)) {
        VEXTAR_LOG_ERROR("message box: %s", error.c_str());
        // A box that cannot be built counts as not confirmed.
        return 0;
    }
    box.SetContent(title, text, textIsId, buttons);
    // Only a DPI that differs from the manager's current one is applied. For example, 150 is not a
    // known step, so it is logged and 96 is applied instead.
    if (dpi != box.Manager().GetDPI()) {
        if (!IsKnownDpi(dpi)) {
            VEXTAR_LOG_ERROR("MSG_WND DPI SET ERROR");
            dpi = 96;
        }
        box.SetDPI(dpi);
    }
    ViewStyle style;
    style.toolWindow = true;
    // RunModal blocks until End closes the view. Result then reports what End stored; result_
    // starts at 0.
    box.AttachView(windows.CreateView(box, owner, style));
    windows.RunModal(box, owner);
    return box.Result();
}

void CMsgWnd::End(int result) {
    // The result is stored before Close so that it is already set when RunModal returns.
    result_ = result;
    if (view_) {
        view_->Close();
    }
}

void CMsgWnd::OnNotify(ui::TNotifyUI& msg) {
    if (msg.sType != ui::notify::kClick || msg.pSender == nullptr) {
        return;
    }
    const std::string& name = msg.pSender->GetName();
    if (name == "confirm_btn") {
        End(1);
    } else if (name == "cancel_btn" || name == "closebtn") {
        End(0);
    } else {
        // Any other click is tried as a caption button; names that match none of them are ignored.
        SystemButton(*this, name);
    }
}

intptr_t CMsgWnd::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t, bool& handled) {
    handled = false;
    if (msg == WM_DPICHANGED) {
        // WM_DPICHANGED carries the new DPI in the low word of wParam. Unlike Show, this path
        // applies the value without checking it against the known steps.
        SetDPI(static_cast<int>(wParam & 0xFFFF));
        handled = true;
    }
    return 0;
}

// ---- about box ----

bool CAboutWnd::Init(std::string* error) {
    className_ = "AboutWnd";
    title_ = "  ";
    if (!Build("AboutWnd.xml", error)) {
        return false;
    }
    // The label is optional in the layout; without it the version is simply not shown.
    if (ui::CControlUI* label = Find("software_ver_label")) {
        label->SetText(VersionText());
    }
    return true;
}

std::string CAboutWnd::VersionText() const {
    // The hidden label resolves the language text of the prefix.
    std::string text;
    // Setting the id and reading the text back yields the resolved string. Without the probe, the
    // resource manager is asked for the id directly, and the version string is appended either
    // way.
    if (ui::CControlUI* probe = manager_.FindControl("text_test")) {
        probe->SetAttribute("text", "%{software_rev_text}");
        text = probe->GetText();
    } else {
        text = ui::CResourceManager::Instance().GetText("software_rev_text");
    }
    text.append(VEXTAR_VERSION_STRING);
    return text;
}

void CAboutWnd::OnEscape() {
    if (view_) {
        view_->Close();
    }
}

void CAboutWnd::OnNotify(ui::TNotifyUI& msg) {
    // Timer 1 is stopped on its first tick and does nothing else here.
    if (msg.sType == ui::notify::kTimer && msg.wParam == 1) {
        manager_.KillTimer(msg.pSender, 1);
        return;
    }
    if (msg.sType != ui::notify::kClick || msg.pSender == nullptr) {
        return;
    }
    const std::string& name = msg.pSender->GetName();
    if (name == "closebtn") {
        if (view_) {
            view_->Close();
        }
        return;
    }
    // After a caption command the max and restore buttons are set from the view's state, so only
    // the one that applies stays visible.
    if (SystemButton(*this, name) && view_) {
        const bool maximised = view_->IsMaximised();
        if (ui::CControlUI* max = Find("maxbtn")) {
            max->SetVisible(!maximised);
        }
        if (ui::CControlUI* restore = Find("restorebtn")) {
            restore->SetVisible(maximised);
        }
    }
    // "homepage_btn" leads nowhere.
}

intptr_t CAboutWnd::HandleMessage(uint32_t msg, uintptr_t, intptr_t, bool& handled) {
    handled = false;
    if (msg == MSG_LANGUAGE_CHANGED) {
        // Every text under the root is reloaded first. The version line is then rebuilt, since its
        // prefix is resolved by VersionText rather than by the layout.
        ui::CResourceManager::Instance().ReloadText(manager_.GetRoot());
        if (ui::CControlUI* label = Find("software_ver_label")) {
            label->SetText(VersionText());
        }
        manager_.NeedUpdate();
        handled = true;
    }
    return 0;
}

// ---- skin choice ----

CSkinObserver& CSkinObserver::Instance() {
    // A function-local static gives one observer for the process, built on first use.
    static CSkinObserver observer;
    return observer;
}

int CSkinObserver::AddReceiver(Receiver receiver) {
    // Ids start at 1 and increase by one per call, so an id removed earlier is not handed out
    // again.
    const int id = nextId_++;
    receivers_.emplace_back(id, std::move(receiver));
    return id;
}

void CSkinObserver::RemoveReceiver(int id) {
    // Removing an unknown id does nothing.
    std::erase_if(receivers_, [id](const auto& r) { return r.first == id; });
}

void CSkinObserver::Broadcast(const SkinChangedParam& param) {
    // A receiver may add or remove receivers; call a copy.
    const auto receivers = receivers_;
    // Receivers are called in the order they were added. One removed during the broadcast is still
    // called this time.
    for (const auto& [id, receiver] : receivers) {
        receiver(param);
    }
}

CSkinFrame::CSkinFrame(IWindowSystem& windows, std::string iniPath)
    : windows_(windows), iniPath_(std::move(iniPath)) {}

bool CSkinFrame::Init(std::string* error) {
    className_ = "UISkinFrame";
    title_ = "skinframe";
    return Build("skin.xml", error);
}

void CSkinFrame::PlaceUnder(const ui::UiRect& anchor) {
    if (!view_) {
        return;
    }
    const ui::UiRect rc = view_->WindowRect();
    // For example, a 300-pixel-wide frame under an anchor whose right is 1000 and bottom is 40
    // moves to (700, 40).
    view_->Move({anchor.right - rc.Width(), anchor.bottom});
}

void CSkinFrame::Choose(const SkinChangedParam& param, std::optional<std::string> iniFlag) {
    // Receivers hear the choice first. The ini is written only when a flag is given and a path is
    // known, so colour choices are applied but not recorded.
    CSkinObserver::Instance().Broadcast(param);
    if (!iniFlag || iniPath_.empty()) {
        return;
    }
    std::string error;
    // FLAGS is written before IMAGE, and IMAGE is not attempted if FLAGS fails. Either failure is
    // only logged.
    if (!WriteIniValue(iniPath_, kSkinIniSection, "FLAGS", *iniFlag, &error) ||
        !WriteIniValue(iniPath_, kSkinIniSection, "IMAGE", param.image, &error)) {
        VEXTAR_LOG_WARNING("skin choice not recorded: %s", error.c_str());
    }
}

void CSkinFrame::OnNotify(ui::TNotifyUI& msg) {
    if (msg.sType != ui::notify::kClick || msg.pSender == nullptr) {
        return;
    }
    const std::string& name = msg.pSender->GetName();
    // The tab may be missing or not a tab layout. The two tab buttons then do nothing, while the
    // other buttons still work.
    auto* tabs = dynamic_cast<ui::CTabLayoutUI*>(Find("skin_tab"));
    if (name == "skin_image" && tabs != nullptr) {
        tabs->SelectItem(0);
    } else if (name == "skin_color" && tabs != nullptr) {
        tabs->SelectItem(1);
    } else if (name == "skin_image_btn") {
        // A tile's background image becomes the skin and is recorded with flag "1". The reset
        // records the default background with flag "0".
        Choose({false, 0, msg.pSender->GetBkImage()}, "1");
    } else if (name == "skin_color_btn") {
        SkinChangedParam param;
        param.colourFlag = true;
        param.colour = msg.pSender->GetBkColor();
        Choose(param, std::nullopt);
    } else if (name == "skin_reset") {
        Choose({false, 0, kDefaultBackground}, "0");
    } else if (name == "skin_Custom") {
        // Nothing is chosen when the dialog yields no file or an empty name.
        if (auto file = windows_.OpenFileDialog(this, {"PNG", "png"})) {
            if (!file->empty()) {
                // Recorded like a tile, so the next start shows it again.
                Choose({false, 0, *file}, "1");
            }
        }
    }
}

std::optional<SkinChangedParam> ReadStoredSkin(const std::string& iniPath) {
    // FLAGS is only checked for presence, so both "0" and "1" restore the recorded image as an
    // image skin. A missing key or an empty IMAGE means there is nothing to restore.
    const auto flags = ReadIniValue(iniPath, kSkinIniSection, "FLAGS");
    const auto image = ReadIniValue(iniPath, kSkinIniSection, "IMAGE");
    if (!flags || !image || image->empty()) {
        return std::nullopt;
    }
    return SkinChangedParam{false, 0, *image};
}

}  // namespace vextar::app
