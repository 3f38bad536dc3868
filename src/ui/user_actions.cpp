/*
 * Plays a user's mouse and keyboard through the paint manager's input calls. Pointer actions first
 * call Reachable, which gives the control's centre. They then send the same sequence of move,
 * button and key calls a window would. Key and text actions work on the focused control, and
 * clicking the target focuses it when it is not focused already.
 */
#include "ui/user_actions.h"

#include <cstdint>
#include <iterator>

namespace vextar::ui {

bool CUserActions::Reachable(CControlUI* control, UiPoint& pt) {
    if (control == nullptr) {
        return false;
    }
    // Layout is refreshed first, so that positions and the hit test below reflect the current
    // tree.
    pm_.UpdateLayout();
    for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
        if (!c->IsVisible()) {
            return false;
        }
    }
    if (!control->IsEnabled() || control->GetPos().IsEmpty()) {
        return false;
    }
    pt = control->GetPos().Center();
    // The pointer reaches the control or something inside it.
    for (CControlUI* hit = pm_.FindControl(pt); hit != nullptr; hit = hit->GetParent()) {
        if (hit == control) {
            return true;
        }
    }
    return false;
}

// Checks no reachability and always returns true; the point is used as given.
bool CUserActions::ClickAt(UiPoint pt, uint16_t keyState) {
    pm_.OnMouseMove(pt, keyState);
    pm_.OnButtonDown(pt, keyState);
    pm_.OnButtonUp(pt, keyState);
    return true;
}

bool CUserActions::Click(CControlUI* control) {
    UiPoint pt;
    if (!Reachable(control, pt)) {
        return false;
    }
    return ClickAt(pt);
}

bool CUserActions::DoubleClick(CControlUI* control) {
    UiPoint pt;
    if (!Reachable(control, pt)) {
        return false;
    }
    pm_.OnMouseMove(pt);
    pm_.OnButtonDown(pt);
    pm_.OnButtonUp(pt);
    // The double click comes between two releases, so the control sees a full first click before
    // it.
    pm_.OnDoubleClick(pt);
    pm_.OnButtonUp(pt);
    return true;
}

bool CUserActions::RightClick(CControlUI* control) {
    UiPoint pt;
    if (!Reachable(control, pt)) {
        return false;
    }
    pm_.OnMouseMove(pt);
    pm_.OnRightButtonDown(pt);
    // No right-button release is sent; the context menu follows the press directly.
    pm_.OnContextMenu(pt);
    return true;
}

bool CUserActions::DragSlider(CSliderUI* slider, int value) {
    UiPoint pt;
    if (!Reachable(slider, pt)) {
        return false;
    }
    // The drag starts where the slider's current value lies, on the thumb, and ends at the point
    // of the new value.
    const UiPoint from = slider->PointOf(slider->GetValue());
    const UiPoint to = slider->PointOf(value);
    return Drag(from, to);
}

bool CUserActions::Drag(UiPoint from, UiPoint to, int steps) {
    // Steps are clamped so the division is never by zero. For x going from 0 to 10 in 4 steps, the
    // moves land on 2, 5, 7 and 10, so the last one is exactly on `to`.
    steps = std::max(steps, 1);
    pm_.OnMouseMove(from);
    pm_.OnButtonDown(from);
    for (int i = 1; i <= steps; ++i) {
        const UiPoint p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        pm_.OnMouseMove(p);
    }
    pm_.OnButtonUp(to);
    return true;
}

bool CUserActions::TypeText(CEditUI* edit, std::string_view text) {
    if (pm_.GetFocus() != edit && !Click(edit)) {
        return false;
    }
    // One code point at a time, from UTF-8.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t cp = lead;
        std::size_t len = 1;
        // The lead byte gives the length and its payload bits. Continuation bytes are added six
        // bits at a time, so C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. A sequence cut off at the end
        // keeps the bits it has, and i moves past the end.
        if (lead >= 0xF0) {
            cp = lead & 0x07U;
            len = 4;
        } else if (lead >= 0xE0) {
            cp = lead & 0x0FU;
            len = 3;
        } else if (lead >= 0xC0) {
            cp = lead & 0x1FU;
            len = 2;
        }
        for (std::size_t k = 1; k < len && i + k < text.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
        }
        i += len;
        // A newline is sent as the Return key rather than as a character.
        if (cp == '\n') {
            pm_.OnKeyDown(kKeyReturn);
        } else {
            pm_.OnChar(cp);
        }
    }
    return true;
}

bool CUserActions::ReplaceText(CEditUI* edit, std::string_view text) {
    if (pm_.GetFocus() != edit && !Click(edit)) {
        return false;
    }
    // Backspace is pressed until the text is empty. A press that does not shorten it stops the
    // loop rather than spinning.
    while (!edit->GetText().empty()) {
        const std::size_t before = edit->GetText().size();
        pm_.OnKeyDown(kKeyBack);
        if (edit->GetText().size() == before) {
            return false;  // read-only
        }
    }
    return TypeText(edit, text);
}

bool CUserActions::PressKey(uint32_t key, uint16_t keyState) {
    if (pm_.GetFocus() == nullptr) {
        return false;
    }
    pm_.OnKeyDown(key, keyState);
    return true;
}

bool CUserActions::PressCapturedKeys(std::initializer_list<uint32_t> virtualKeys) {
    bool taken = false;
    for (const uint32_t key : virtualKeys) {
        // The call comes before `||` so that every key is pressed even after one has been taken.
        taken = pm_.OnCapturedKey(key, true) || taken;
    }
    for (auto it = std::rbegin(virtualKeys); it != std::rend(virtualKeys); ++it) {
        pm_.OnCapturedKey(*it, false);
    }
    return taken;
}

void CUserActions::KillFocus() {
    pm_.SetFocus(nullptr);
}

bool CUserActions::PickComboItem(CComboUI* combo, int index) {
    // The index is checked before clicking, so an out-of-range index opens nothing.
    if (index < 0 || index >= combo->GetCount() || !Click(combo)) {
        return false;
    }
    // The drop-down's choice selects the element, as the window's list does.
    return combo->SelectItem(index, false, true);
}

bool CUserActions::Hover(CControlUI* control) {
    UiPoint pt;
    if (!Reachable(control, pt)) {
        return false;
    }
    pm_.OnMouseMove(pt);
    return true;
}

void CUserActions::LeaveWindow() {
    pm_.OnMouseLeaveWindow();
}

}  // namespace vextar::ui
