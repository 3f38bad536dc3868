/*
 * Wires the profile strip's buttons and drop-down into the main window's route table. Each handler
 * takes the page shown and its strip, does nothing without one, may ask a question first, then
 * runs one strip operation that returns a ProfileChange. Report turns a refused change into a
 * message. After an add, delete, import or reset that succeeds, SwitchToSelectedProfile loads the
 * chosen profile into the page's model as a device job, and a second closure reports the outcome
 * afterwards. A choice in the drop-down only starts the window's timer; RunProfileSwitch does the
 * switch when it fires.
 */
#include "app/profile_routes.h"

#include <memory>

#include "app/main_wnd.h"
#include "device/command_frame.h"
#include "editors/device_profile.h"
#include "editors/key_set_control.h"
#include "pages/mouse/varnic_mouse_device.h"
#include "pages/mousepad/varnic_mousepad_device.h"
#include "platform/log.h"
#include "profile/notices.h"
#include "ui/resource_manager.h"

namespace vextar::app {

namespace {

using Match = ui::CRouteTable::Match;

// Shared by the import and export dialogs.
const FileFilter kProfileFilter{"Profile Files(*.json)", "json"};

// A text from the skin's resources, looked up by its id.
std::string Text(std::string_view id) {
    return ui::CResourceManager::Instance().GetText(id);
}

// Tells the user why an operation of the strip did nothing. File errors
// were told by their file notices already.
void Report(CMainWnd& window, const ProfileChange& change, bool owned = true) {
    // A change that succeeded, or a file error, shows nothing here.
    if (change.Ok() || change.messageId == kMessageFileWriteFailed ||
        change.messageId == kMessageFileUnreadable) {
        return;
    }
    VEXTAR_LOG_INFO("profile: %s %s", change.messageId.c_str(), change.detail.c_str());
    // These three show their text followed by the change's detail on a new line; any other refusal
    // shows only its message by id.
    if (change.messageId == kMessageProfileImportRefused ||
        change.messageId == kMessageProfileUnreadable ||
        change.messageId == kMessageProfileNoFactory) {
        window.ShowTextMessage(Text(change.messageId) + "\n" + change.detail, MsgButtons::Notice,
                               owned);
        return;
    }
    window.ShowMessage(change.messageId, MsgButtons::Notice, owned);
}

// The page shown and its strip; null when the page has none.
editors::CDeviceProfileUI* StripOf(CVarnicUSBDevice* page) {
    // A null page gives a null strip, which makes every handler return early.
    return page != nullptr ? page->ProfileStrip() : nullptr;
}

// Asks; true when confirmed and the same page is still shown (the device
// may have gone while the question was open).
bool Confirmed(CMainWnd& window, std::string_view question, const CVarnicUSBDevice* page) {
    // Only an answer of 1 counts as confirmed. The page is compared after the question because the
    // window keeps running while the question is open.
    return window.ShowMessage(question, MsgButtons::Question) == 1 &&
           window.CurrentPage() == page && page != nullptr;
}

// The outcome of a switch on the device, told without stopping the window.
void TellSwitch(CMainWnd& window, const CMouseModel::ProfileSwitch& result) {
    // Nothing is reported when the profile did not load or no device is connected.
    if (!result.loaded || !result.connected) {
        return;
    }
    const CMouseModel::ProfileSend& sent = result.sent;
    // A positive macro count goes into the text of "message_text_16"; a negative one shows
    // "message_text_7".
    if (sent.macros > 0) {
        window.QueueNotice(FormatNumberText(Text("message_text_16"), sent.macros));
    } else if (sent.macros < 0) {
        window.QueueNotice(Text("message_text_7"));
    }
    // When no keys were sent, the key result counts as kResultOk. The first failure among the two
    // results gives one write-failure notice, then the loop stops.
    for (const int32_t r : {sent.settings, sent.keysSent ? sent.keys : kResultOk}) {
        if (r != kResultOk) {
            window.QueueNotice(Text("message_device_write_failed") + "\n" + ResultText(r));
            break;
        }
    }
}

}  // namespace

void SwitchToSelectedProfile(CMainWnd& window, CVarnicUSBDevice& page, bool keepAppliedKeys) {
    editors::CDeviceProfileUI* strip = page.ProfileStrip();
    if (strip == nullptr) {
        return;
    }
    // The id is copied out first, because the job closure takes ownership of it.
    std::string id = strip->CurrentProfileId();
    if (auto* pad = dynamic_cast<CVarnicMousePadDevice*>(&page)) {
        // The result is shared between the job and the completion, which are separate closures and
        // may run at different times. window is captured by reference, so it must outlive the
        // completion.
        auto result = std::make_shared<CMousePadModel::ProfileSwitch>();
        pad->RunOnDevice(
            CVarnicUSBDevice::DeviceJob::Model,
            [pad, id = std::move(id), result] { *result = pad->Model().SwitchProfile(id); },
            [&window, pad, result](bool ran) {
                // If the job did not run, nothing is applied or reported.
                if (!ran) {
                    return;
                }
                pad->ApplyLighting();
                // A write failure is reported only when a profile loaded onto a connected device.
                if (result->loaded && result->connected && result->written != kResultOk) {
                    window.QueueNotice(Text("message_device_write_failed") + "\n" +
                                       ResultText(result->written));
                }
            });
        return;
    }
    auto* mouse = dynamic_cast<CVarnicMouseDevice*>(&page);
    // Pages that are neither a mouse pad nor a mouse only record the id.
    if (mouse == nullptr) {
        // Pages without settings of their own only follow the choice.
        page.SetProfileId(std::move(id));
        return;
    }
    // Same pattern as the pad, but the mouse model also receives keepAppliedKeys, and the outcome
    // goes through TellSwitch.
    auto result = std::make_shared<CMouseModel::ProfileSwitch>();
    mouse->RunOnDevice(
        CVarnicUSBDevice::DeviceJob::Model,
        [mouse, id = std::move(id), result, keepAppliedKeys] {
            *result = mouse->Model().SwitchProfile(id, keepAppliedKeys);
        },
        [&window, mouse, result](bool ran) {
            if (!ran) {
                return;
            }
            mouse->ApplyLighting();
            // What the key panel applied went with the profile it was made
            // in: nothing waits to be saved.
            window.SetEditingLock(false, 1, mouse);
            TellSwitch(window, *result);
        });
}

void RunProfileSwitch(CMainWnd& window) {
    CVarnicUSBDevice* page = window.CurrentPage();
    editors::CDeviceProfileUI* strip = StripOf(page);
    if (strip == nullptr) {
        return;
    }
    // The switch follows only when the selection was stored; a refusal is reported and the page
    // keeps its profile.
    const ProfileChange change = strip->SelectProfile(strip->CurrentProfileIndex(), false);
    Report(window, change);
    if (change.Ok()) {
        SwitchToSelectedProfile(window, *page, true);
    }
}

void RegisterProfileRoutes(ui::CRouteTable& table, CMainWnd& window) {
    // Each route records the notification type, the control name and how strictly that name must
    // match. click fixes the type to a click and the match to AnyCase.
    auto add = [&table](std::string_view type, std::string_view name, Match match,
                        ui::CRouteTable::Handler handler) {
        ui::CRouteTable::Route route;
        route.type = std::string(type);
        route.match = match;
        route.name = std::string(name);
        route.handler = std::move(handler);
        table.Add(std::move(route));
    };
    auto click = [&add](std::string_view name, ui::CRouteTable::Handler handler) {
        add(ui::notify::kClick, name, Match::AnyCase, std::move(handler));
    };

    click("device_add_btn", [&window](ui::TNotifyUI&, int) {
        CVarnicUSBDevice* page = window.CurrentPage();
        editors::CDeviceProfileUI* strip = StripOf(page);
        // Nothing is added unless the user confirms and the same page is still shown.
        if (strip == nullptr || !Confirmed(window, "message_text_27", page)) {
            return;
        }
        const ProfileChange change = strip->AddProfile();
        Report(window, change);
        if (change.Ok()) {
            SwitchToSelectedProfile(window, *page, true);
        }
    });
    click("device_sub_btn", [&window](ui::TNotifyUI&, int) {
        CVarnicUSBDevice* page = window.CurrentPage();
        editors::CDeviceProfileUI* strip = StripOf(page);
        // A negative index means no profile is selected.
        if (strip == nullptr || strip->CurrentProfileIndex() < 0) {
            return;
        }
        // The last profile cannot be deleted; this is refused before any question is asked.
        if (strip->ProfileCount() < 2) {
            window.ShowMessage(kMessageProfileLastOne, MsgButtons::Notice);
            return;
        }
        if (!Confirmed(window, "message_text_29", page)) {
            return;
        }
        const ProfileChange change = strip->DeleteProfile();
        Report(window, change);
        if (change.Ok()) {
            // false: keys applied but not saved go with the deleted profile.
            SwitchToSelectedProfile(window, *page, false);
        }
    });
    click("device_copy_btn", [&window](ui::TNotifyUI&, int) {
        CVarnicUSBDevice* page = window.CurrentPage();
        editors::CDeviceProfileUI* strip = StripOf(page);
        // A copy is not followed by a switch.
        if (strip == nullptr || !Confirmed(window, "message_text_26", page)) {
            return;
        }
        // Every edit is saved as it is made: the copy takes the stored file.
        Report(window, strip->CopyProfile());
    });
    click("device_import_btn", [&window](ui::TNotifyUI&, int) {
        CVarnicUSBDevice* page = window.CurrentPage();
        editors::CDeviceProfileUI* strip = StripOf(page);
        if (strip == nullptr || strip->CurrentProfileIndex() < 0) {
            return;
        }
        const std::optional<std::string> path = window.OpenFileDialog(kProfileFilter);
        // A cancelled dialog, an empty path or a page change while the dialog was open drops the
        // import.
        if (!path || path->empty() || window.CurrentPage() != page) {
            return;
        }
        const ProfileChange change = strip->ImportProfile(*path);
        Report(window, change);
        if (change.Ok()) {
            SwitchToSelectedProfile(window, *page, true);
        }
    });
    click("device_export_btn", [&window](ui::TNotifyUI&, int) {
        CVarnicUSBDevice* page = window.CurrentPage();
        editors::CDeviceProfileUI* strip = StripOf(page);
        if (strip == nullptr || strip->CurrentProfileIndex() < 0) {
            return;
        }
        // The dialog asked before a file is replaced.
        const std::optional<std::string> path =
            window.SaveFileDialog(kProfileFilter, strip->NameText() + ".json");
        if (!path || path->empty() || window.CurrentPage() != page) {
            return;
        }
        Report(window, strip->ExportProfile(*path));
    });
    click("device_reset_btn", [&window](ui::TNotifyUI&, int) {
        CVarnicUSBDevice* page = window.CurrentPage();
        editors::CDeviceProfileUI* strip = StripOf(page);
        if (strip == nullptr || !Confirmed(window, "message_text_22", page)) {
            return;
        }
        // The colours collected in the palette belong to no profile: they
        // stay.
        const ProfileChange change = strip->ResetProfile();
        Report(window, change);
        if (change.Ok()) {
            // The key editor is reset before the switch, so the switch loads the profile's own
            // keys.
            if (editors::CKeySetControlUI* keys = page->KeyEditor()) {
                keys->Reset();
            }
            SwitchToSelectedProfile(window, *page, false);
        }
    });
    click("device_profile_edit_save_btn", [&window](ui::TNotifyUI&, int) {
        editors::CDeviceProfileUI* strip = StripOf(window.CurrentPage());
        if (strip == nullptr) {
            return;
        }
        const std::string name = strip->NameText();
        // An empty name is ignored without any message.
        if (name.empty()) {
            return;
        }
        // The two refusals have no owner.
        Report(window, strip->RenameProfile(name), false);
    });
    // The only route here that needs an exact match of the name.
    add(ui::notify::kClick, "profile_fun_spread_btn", Match::Exact, [&window](ui::TNotifyUI&, int) {
        if (editors::CDeviceProfileUI* strip = StripOf(window.CurrentPage())) {
            strip->ShowMenu(!strip->IsMenuVisible());
        }
    });
    // A selection only restarts the timer. Several quick choices end in one RunProfileSwitch.
    add(ui::notify::kItemSelect, "device_profile_combo", Match::AnyCase,
        [&window](ui::TNotifyUI&, int) { window.StartProfileSwitchTimer(); });
}

}  // namespace vextar::app
