/*
 * Registers the key panel's routes on a route table and holds the apply and save steps they call.
 * Each route is limited to the four keyboard and mouse kinds and is wrapped so it runs only when
 * the window's current page and that page's key editor both exist. Clicks, item selections and
 * focus losses on the panel mostly end in ApplyKeyAssignment, which writes the editor's record
 * into the page's keys and opens the editing lock. SaveKeyAssignments uploads, reports through
 * queued notices and closes the lock. Default and cancel first change what the editor shows and
 * then set the lock.
 */
#include "app/key_routes.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/main_wnd.h"
#include "device/command_frame.h"
#include "device/key_codes.h"
#include "editors/key_set_control.h"
#include "pages/varnic_usb_device.h"
#include "platform/log.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"

namespace vextar::app {

namespace {

using Match = ui::CRouteTable::Match;
namespace n = ui::notify;

// Looks up a localised text by its id in the resource manager.
std::string Text(std::string_view id) {
    return ui::CResourceManager::Instance().GetText(id);
}

// Both the cabled mouse and the mouse through a receiver count, so the left-button rule holds for
// either.
bool IsMousePage(const CVarnicUSBDevice& page) {
    return page.GetKind() == kKindMouse || page.GetKind() == kKindMouseReceiver;
}

// The current page and its key editor; false when either is null, and route handlers run only on a
// true panel.
struct Panel {
    CVarnicUSBDevice* page = nullptr;
    editors::CKeySetControlUI* editor = nullptr;
    explicit operator bool() const { return page != nullptr && editor != nullptr; }
};

// Key selection: only on the key tab, and never the mouse's only left
// button (the user could no longer click).
void SelectKey(CMainWnd& window, CVarnicUSBDevice& page, int key) {
    // Without a profile path nothing is selected either.
    if (page.GetFunctionTab() != 2 || page.GetProfilePath().empty()) {
        return;
    }
    const std::vector<KeyListEntry> records = page.KeyRecords();
    // An index that names no record is ignored.
    if (key < 0 || static_cast<std::size_t>(key) >= records.size()) {
        return;
    }
    if (IsMousePage(page) && keys::OnlyLeftButton(records, static_cast<std::size_t>(key))) {
        page.ShowKeyMarks();  // the click marked the refused key
        // The same notice ApplyKeyAssignment shows when the left button would be lost.
        window.ShowMessage("message_text_6", MsgButtons::Notice);
        return;
    }
    page.SetOptionA(key);
}

}  // namespace

// Works on a copy of the records: the built record's current function goes into the copy only so
// the left-button check can compare before and after; only StoreKeyRecord changes the page.
bool ApplyKeyAssignment(CMainWnd& window, CVarnicUSBDevice& page) {
    editors::CKeySetControlUI* editor = page.KeyEditor();
    const int key = page.SelectedKey();
    if (editor == nullptr || key < 0) {
        return false;
    }
    const KeyListEntry built = editor->BuildRecord();
    std::vector<KeyListEntry> after = page.KeyRecords();
    if (static_cast<std::size_t>(key) >= after.size()) {
        return false;
    }
    // Taken before the copy changes: whether this key was the last one holding the left button.
    const bool wasOnlyLeft = keys::OnlyLeftButton(after, static_cast<std::size_t>(key));
    after[static_cast<std::size_t>(key)].current = built.current;
    if (IsMousePage(page) && wasOnlyLeft && !keys::IsLeftButton(built.current)) {
        // Chosen while another key also had the left button, which has
        // lost it since: this key keeps it.
        editor->ShowRecord(page.KeyRecords()[static_cast<std::size_t>(key)]);
        window.ShowMessage("message_text_6", MsgButtons::Notice);
        return false;
    }
    // A refused store returns false and leaves the lock as it was.
    if (!page.StoreKeyRecord(key, built)) {
        return false;
    }
    // Reached only after a stored record, so the lock opens only on a real change.
    window.SetEditingLock(false, 0);
    return true;
}

// The callback holds raw pointers to the window and page, so both must outlive the upload.
void SaveKeyAssignments(CMainWnd& window, CVarnicUSBDevice& page) {
    CMainWnd* w = &window;
    CVarnicUSBDevice* p = &page;
    // Each outcome is told at every Save: the user pressed it again.
    page.UploadKeys([w, p](const KeyUpload& up) {
        if (up.saved != kResultOk) {
            // The file notice told why; nothing was sent.
            return;
        }
        // A positive macro count is formatted into message_text_16 and ends the report: the key
        // result is not looked at and the lock stays open.
        if (up.macros > 0) {
            w->QueueNotice(FormatNumberText(Text("message_text_16"), up.macros), false);
            return;
        }
        // A negative macro count is an error code; it is logged and noticed, and the key result is
        // still checked below.
        if (up.macros < 0) {
            VEXTAR_LOG_ERROR("the macros could not be sent: %s", ResultText(up.macros).c_str());
            w->QueueNotice(Text("message_text_7"), false);
        }
        if (up.keys != kResultOk) {
            // Kept in the profile; the buttons stay open to send them again.
            w->QueueNotice(Text("message_keys_write_failed") + "\n" + ResultText(up.keys), false);
            return;
        }
        // Only a clean key upload closes the lock, passing 1 and the page where apply passes 0.
        w->SetEditingLock(false, 1, p);
    });
}

// The add helper gives every route the same kinds; its handler reads the current page at each
// event, not at registration, so a page switch is followed.
void RegisterKeyRoutes(ui::CRouteTable& table, CMainWnd& window) {
    const std::vector<int> kinds = {kKindKeyboard, kKindMouse, kKindMouseReceiver,
                                    kKindKeyboardReceiver};
    CMainWnd* w = &window;
    auto add = [&](std::string_view type, Match match, std::string_view name,
                   std::function<void(const Panel&, ui::TNotifyUI&, int)> handler) {
        ui::CRouteTable::Route route;
        route.type = std::string(type);
        route.match = match;
        route.name = std::string(name);
        route.kinds = kinds;
        route.handler = [w, handler = std::move(handler)](ui::TNotifyUI& msg, int index) {
            Panel p;
            p.page = w->CurrentPage();
            p.editor = p.page != nullptr ? p.page->KeyEditor() : nullptr;
            if (p) {
                handler(p, msg, index);
            }
        };
        table.Add(std::move(route));
    };
    // Shared by the plain combos and edits below; the apply result is dropped.
    const auto apply = [w](const Panel& p, ui::TNotifyUI&, int) {
        ApplyKeyAssignment(*w, *p.page);
    };

    // The key used is the route's index i, not the parsed digits. "key_12" gives "12" and selects;
    // "key_butt_keysave" gives "butt_keysave" and is rejected.
    add(n::kClick, Match::Prefix, "key_", [w](const Panel& p, ui::TNotifyUI& msg, int i) {
        // Only "key_" and digits: a key of the drawn device.
        const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : "";
        const std::string digits = name.size() > 4 ? name.substr(4) : "";
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
            SelectKey(*w, *p.page, i);
        }
    });
    add(n::kClick, Match::AnyCase, "key_butt_keysave", apply);
    add(n::kClick, Match::AnyCase, "key_butt_prosave",
        [w](const Panel& p, ui::TNotifyUI&, int) { SaveKeyAssignments(*w, *p.page); });
    // The editor shows the key with its current function reset to the defaults; only keyboard
    // kinds apply and save this at once, while mouse kinds leave it shown for the apply button.
    add(n::kClick, Match::AnyCase, "key_butt_keydefalut", [w](const Panel& p, ui::TNotifyUI&, int) {
        const int key = p.page->SelectedKey();
        const std::vector<KeyListEntry> records = p.page->KeyRecords();
        if (key < 0 || static_cast<std::size_t>(key) >= records.size()) {
            return;
        }
        KeyListEntry record = records[static_cast<std::size_t>(key)];
        record.current = record.defaults;
        p.editor->ShowRecord(record);
        if (p.page->GetKind() == kKindKeyboard || p.page->GetKind() == kKindKeyboardReceiver) {
            if (ApplyKeyAssignment(*w, *p.page)) {
                SaveKeyAssignments(*w, *p.page);
            }
        }
        // Runs on every path past the index check, whether apply failed, succeeded or was not
        // tried.
        w->SetEditingLock(false, 0);
    });
    add(n::kClick, Match::AnyCase, "key_butt_keycancel", [w](const Panel& p, ui::TNotifyUI&, int) {
        // What was applied and not saved goes; the panel shows the key as
        // saved.
        p.page->RevertKeyRecords();
        const int key = p.page->SelectedKey();
        const std::vector<KeyListEntry> records = p.page->KeyRecords();
        if (key >= 0 && static_cast<std::size_t>(key) < records.size()) {
            p.editor->ShowRecord(records[static_cast<std::size_t>(key)]);
        }
        // Closes the lock with 1, as after a save.
        w->SetEditingLock(false, 1);
    });
    // The click comes before the check is selected: the index says which.
    add(n::kClick, Match::Prefix, "key_ComBox_check_", [w](const Panel& p, ui::TNotifyUI&, int i) {
        // The route's index names the modifier check.
        p.editor->SelectModifier(i);
        ApplyKeyAssignment(*w, *p.page);
    });
    add(n::kItemSelect, Match::AnyCase, "keyset_function_combo",
        [w](const Panel& p, ui::TNotifyUI&, int) {
            const int category = p.editor->SelectedCategory();
            p.editor->ShowCategory(category);
            // Choosing the keyboard key category clears the key held in the editor before apply,
            // so the old key does not carry into the record.
            if (category == static_cast<int>(keys::Category::KeyboardKey)) {
                p.editor->ClearKeyboardKey();
            }
            ApplyKeyAssignment(*w, *p.page);
        });
    add(n::kItemSelect, Match::AnyCase, "keyset_macro_over_combo",
        [w](const Panel& p, ui::TNotifyUI& msg, int) {
            const auto* combo = dynamic_cast<const ui::CComboUI*>(msg.pSender);
            // Item 4 of the repeat combo shows the cycle edit; any other item, or a sender that is
            // not a combo, hides it.
            p.editor->ShowCycleEdit(combo != nullptr && combo->GetCurSel() == 4);
            ApplyKeyAssignment(*w, *p.page);
        });
    for (const char* combo :
         {"keyset_mousekey_combo", "keyset_mouseswing_combo", "keyset_mousewheel_combo",
          "keyset_mousedpi_combo", "keyset_media_combo", "keyset_system_combo",
          "keyset_macro_combo", "keyset_gunkey_combo", "keyset_combokey_combo"}) {
        // Each of these combos applies as soon as an item is chosen.
        add(n::kItemSelect, Match::AnyCase, combo, apply);
    }
    for (const char* edit : {"keyset_mouseswing_num_edit", "keyset_mouseswing_delay_edit",
                             "keyset_mouseswing_speed_edit", "keyset_mousewheel_num_edit",
                             "keyset_mousewheel_delay_edit", "keyset_mousewheel_speed_edit",
                             "keyset_mousefire_interval_edit", "keyset_mousefire_num_edit",
                             "keyset_macro_cycle_edit"}) {
        // Edit values apply when focus leaves, not on each keystroke.
        add(n::kKillFocus, Match::AnyCase, edit, apply);
    }
}

}  // namespace vextar::app
