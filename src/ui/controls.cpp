/*
 * Implements the behaviour of the stock controls: labels, push buttons, options, edits, progress
 * bars, sliders, list rows and lists, combos and an HSV colour palette. Window or test events
 * reach each control's DoEvent, which turns them into state bits (hot, pushed, captured, selected)
 * and notifications through SendNotify. A complete click ends in Activate, and subclasses chain
 * onto it: an option extends the button, a list row calls its owner's SelectItem. SetAttribute
 * reads layout attributes and hands any name it does not know to its base class, and the paint
 * hooks draw from the state those events left. Option groups live in the paint manager, and list
 * rows get their owner and index from CListUI::Reindex, which every list selection call runs
 * first.
 */
#include "ui/controls.h"

#include <algorithm>
#include <cctype>

#include "ui/paint_manager.h"

namespace vextar::ui {

// ---- label ----

UiColor CLabelUI::CurrentTextColor() const {
    // A disabled label always paints in the disabled colour, whatever its normal text colour is.
    return m_bEnabled ? m_dwTextColor : m_dwDisabledTextColor;
}

void CLabelUI::PaintText(IRenderTarget& target) {
    // GetText is virtual, so a subclass that derives its text paints that text here.
    const CDuiString text = GetText();
    if (text.empty()) {
        return;
    }
    // Padding is stored at 96 DPI and scaled on each paint, so a left padding of 4 becomes 8 at
    // 192 DPI.
    const UiRect rc =
        m_rcItem.Deflate({Scale(m_rcTextPadding.left), Scale(m_rcTextPadding.top),
                          Scale(m_rcTextPadding.right), Scale(m_rcTextPadding.bottom)});
    target.DrawText(rc, text, CurrentTextColor(), Font(), m_uTextStyle);
}

void CLabelUI::SetAttribute(std::string_view name, std::string_view value) {
    // A label has no attributes of its own yet; everything goes to the base control.
    CControlUI::SetAttribute(name, value);
}

// ---- button ----

bool CButtonUI::Activate() {
    // The base Activate refuses a hidden or disabled control, so no click notification and no tab
    // switch happen for it.
    if (!CControlUI::Activate()) {
        return false;
    }
    // The click is sent first, so listeners see it before the bound tab layout changes its page.
    SendNotify(notify::kClick);
    BindTriggerTabSel();
    return true;
}

void CButtonUI::BindTriggerTabSel() {
    // All three parts are needed: an unparsable "bindtabindex" stores -1, which turns the binding
    // off.
    if (m_pManager == nullptr || m_sBindTabLayoutName.empty() || m_iBindTabIndex < 0) {
        return;
    }
    // A control found under that name that is not a tab layout fails the cast, and nothing
    // happens.
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pManager->FindControl(m_sBindTabLayoutName))) {
        tab->SelectItem(m_iBindTabIndex);
    }
}

void CButtonUI::SetEnabled(bool enabled) {
    CControlUI::SetEnabled(enabled);
    // Disabling clears every state bit, captured included, so a press in progress cannot complete
    // with a click and the hot look goes away.
    if (!enabled) {
        m_uButtonState = 0;
    }
}

void CButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UiEvent::ButtonDown:
        case UiEvent::DblClick:
            // A press counts only inside the button and while enabled; the captured bit keeps the
            // button following the pointer after it leaves the rectangle.
            if (m_rcItem.Contains(event.ptMouse) && IsEnabled()) {
                m_uButtonState |= kStatePushed | kStateCaptured;
                Invalidate();
            }
            return;
        case UiEvent::MouseMove:
            // While captured, the pushed bit tracks whether the pointer is inside: dragging out
            // clears it, dragging back sets it again, and a repaint happens only when it flips.
            if ((m_uButtonState & kStateCaptured) != 0) {
                const bool inside = m_rcItem.Contains(event.ptMouse);
                const unsigned pushed = inside ? static_cast<unsigned>(kStatePushed) : 0U;
                if ((m_uButtonState & kStatePushed) != pushed) {
                    m_uButtonState = (m_uButtonState & ~kStatePushed) | pushed;
                    Invalidate();
                }
            }
            return;
        case UiEvent::ButtonUp:
            // Releasing always ends the capture, but Activate runs only when the release is
            // inside, so press, drag out and release cancels the click.
            if ((m_uButtonState & kStateCaptured) != 0) {
                m_uButtonState &= ~(kStatePushed | kStateCaptured);
                Invalidate();
                if (m_rcItem.Contains(event.ptMouse)) {
                    Activate();
                }
            }
            return;
        case UiEvent::MouseEnter:
            // Only an enabled button turns hot; leaving clears the hot bit in any state.
            if (IsEnabled()) {
                m_uButtonState |= kStateHot;
                Invalidate();
            }
            return;
        case UiEvent::MouseLeave:
            m_uButtonState &= ~kStateHot;
            Invalidate();
            return;
        case UiEvent::KeyDown:
            // Return or the space character (0x20) activate the button; other keys fall through to
            // the label.
            if (event.chKey == kKeyReturn || event.chKey == ' ') {
                Activate();
                return;
            }
            break;
        default:
            break;
    }
    // Every event not consumed above reaches the label's handler.
    CLabelUI::DoEvent(event);
}

void CButtonUI::SetNormalImage(std::string_view image) {
    // Unlike the same names in SetAttribute, these setters repaint at once.
    m_sNormalImage = image;
    Invalidate();
}
void CButtonUI::SetHotImage(std::string_view image) {
    m_sHotImage = image;
    Invalidate();
}
void CButtonUI::SetPushedImage(std::string_view image) {
    m_sPushedImage = image;
    Invalidate();
}

// Unparsable colours store 0, which CurrentTextColor and PaintStatusImage treat as not set; an
// unparsable "bindtabindex" stores -1, which disables the binding.
void CButtonUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "normalimage") {
        m_sNormalImage = value;
    } else if (name == "hotimage") {
        m_sHotImage = value;
    } else if (name == "pushedimage") {
        m_sPushedImage = value;
    } else if (name == "focusedimage") {
        m_sFocusedImage = value;
    } else if (name == "disabledimage") {
        m_sDisabledImage = value;
    } else if (name == "hottextcolor") {
        m_dwHotTextColor = ParseColor(value).value_or(0);
    } else if (name == "pushedtextcolor") {
        m_dwPushedTextColor = ParseColor(value).value_or(0);
    } else if (name == "hotbkcolor") {
        m_dwHotBkColor = ParseColor(value).value_or(0);
    } else if (name == "bindtablayoutname") {
        m_sBindTabLayoutName = value;
    } else if (name == "bindtabindex") {
        m_iBindTabIndex = ParseInt(value).value_or(-1);
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

// Priority: disabled, then pushed, then hot, then normal. A pushed or hot colour of 0 counts as
// unset and falls through, so fully transparent black cannot be chosen as one.
UiColor CButtonUI::CurrentTextColor() const {
    if (!IsEnabled()) {
        return m_dwDisabledTextColor;
    }
    if ((m_uButtonState & kStatePushed) != 0 && m_dwPushedTextColor != 0) {
        return m_dwPushedTextColor;
    }
    if ((m_uButtonState & kStateHot) != 0 && m_dwHotTextColor != 0) {
        return m_dwHotTextColor;
    }
    return m_dwTextColor;
}

// Images are tried in the order disabled, pushed, hot, focused, normal; whenever DrawImage reports
// false, the next state in line is tried.
void CButtonUI::PaintStatusImage(IRenderTarget& target) {
    if (!IsEnabled() && DrawImage(target, m_sDisabledImage)) {
        return;
    }
    if ((m_uButtonState & kStatePushed) != 0 && DrawImage(target, m_sPushedImage)) {
        return;
    }
    if ((m_uButtonState & kStateHot) != 0) {
        // The hot background is filled under the hot image, and it stays even when no hot image is
        // drawn and a focused or normal image follows.
        if (ColorA(m_dwHotBkColor) != 0) {
            target.FillRect(m_rcItem, m_dwHotBkColor);
        }
        if (DrawImage(target, m_sHotImage)) {
            return;
        }
    }
    if (m_bFocused && DrawImage(target, m_sFocusedImage)) {
        return;
    }
    DrawImage(target, m_sNormalImage);
}

// ---- option ----

COptionUI::~COptionUI() {
    // Leaving the group on destruction keeps this option out of the manager's group list.
    if (m_pManager != nullptr && !m_sGroupName.empty()) {
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
    }
}

void COptionUI::SetGroup(std::string_view group) {
    // The option leaves its old group before it joins the new one, so it is never listed under two
    // groups; an empty name means no group.
    if (m_pManager != nullptr && !m_sGroupName.empty()) {
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
    }
    m_sGroupName = group;
    if (m_pManager != nullptr && !m_sGroupName.empty()) {
        m_pManager->AddOptionGroup(m_sGroupName, this);
    }
    Selected(m_bSelected, false);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // Registration happens here only when init is set, because the "group" attribute stores the
    // name alone.
    CButtonUI::SetManager(manager, parent, init);
    if (init && manager != nullptr && !m_sGroupName.empty()) {
        manager->AddOptionGroup(m_sGroupName, this);
    }
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
    // The early return also ends the group walk: each other member called with false that is
    // already unselected returns at once.
    if (m_bSelected == selected) {
        return;
    }
    m_bSelected = selected;
    if (selected) {
        m_uButtonState |= kStateSelected;
    } else {
        m_uButtonState &= ~kStateSelected;
    }
    // Without a manager, only the option's own state changes: no group is enforced and nothing is
    // sent.
    if (m_pManager != nullptr) {
        if (!m_sGroupName.empty()) {
            if (selected) {
                // Only the newly selected member notifies, with wParam 1. Members deselected here
                // take the grouped, not-selected path, which sends nothing.
                for (CControlUI* c : m_pManager->GetOptionGroup(m_sGroupName)) {
                    if (c != this) {
                        // The cast relies on each group member being a COptionUI; the only code
                        // here that adds to a group is COptionUI's own.
                        static_cast<COptionUI*>(c)->Selected(false, triggerEvent);
                    }
                }
                if (triggerEvent) {
                    SendNotify(notify::kSelectChanged, 1);
                }
            }
        } else if (triggerEvent) {
            // An ungrouped option reports both directions, with wParam 1 for selected and 0 for
            // cleared.
            SendNotify(notify::kSelectChanged, selected ? 1 : 0);
        }
    }
    Invalidate();
}

bool COptionUI::Activate() {
    // The button's Activate sends the click and switches any bound tab before the selection
    // changes.
    if (!CButtonUI::Activate()) {
        return false;
    }
    // Clicking a grouped option always selects it (clicking it again keeps it selected), while an
    // ungrouped option toggles.
    if (!m_sGroupName.empty()) {
        Selected(true);
    } else {
        Selected(!m_bSelected);
    }
    return true;
}

void COptionUI::SetAttribute(std::string_view name, std::string_view value) {
    // "group" only records the name; the option joins the group in SetManager.
    if (name == "group") {
        m_sGroupName = value;
    } else if (name == "selected") {
        // Set straight from layout, with no group enforcement and no notification; a false value
        // never clears the state bit.
        m_bSelected = ParseBool(value).value_or(false);
        if (m_bSelected) {
            m_uButtonState |= kStateSelected;
        }
    } else if (name == "selectedimage") {
        m_sSelectedImage = value;
    } else if (name == "selectedhotimage") {
        m_sSelectedHotImage = value;
    } else if (name == "selectedtextcolor") {
        m_dwSelectedTextColor = ParseColor(value).value_or(0);
    } else if (name == "selectedbkcolor") {
        m_dwSelectedBkColor = ParseColor(value).value_or(0);
    } else {
        CButtonUI::SetAttribute(name, value);
    }
}

UiColor COptionUI::CurrentTextColor() const {
    // The selected text colour wins only when the option is enabled and the colour is set
    // (nonzero); otherwise the button's rules apply.
    if (m_bSelected && IsEnabled() && m_dwSelectedTextColor != 0) {
        return m_dwSelectedTextColor;
    }
    return CButtonUI::CurrentTextColor();
}

void COptionUI::PaintBkColor(IRenderTarget& target) {
    // A selected background replaces the base background fill instead of being painted over it.
    if (m_bSelected && ColorA(m_dwSelectedBkColor) != 0) {
        target.FillRect(m_rcItem, m_dwSelectedBkColor);
        return;
    }
    CButtonUI::PaintBkColor(target);
}

void COptionUI::PaintStatusImage(IRenderTarget& target) {
    // A selected option tries its selected-hot image when hot, then its selected image; with
    // neither, it falls back to the button's image chain.
    if (m_bSelected) {
        if ((m_uButtonState & kStateHot) != 0 && DrawImage(target, m_sSelectedHotImage)) {
            return;
        }
        if (DrawImage(target, m_sSelectedImage)) {
            return;
        }
    }
    CButtonUI::PaintStatusImage(target);
}

// ---- edit ----

CEditUI::CEditUI() {
    m_bKeyboardEnabled = true;
    // Horizontal text padding of 4 on each side, at 96 DPI.
    m_rcTextPadding = {4, 0, 4, 0};
}

// The bounds are put in order, so SetRange(10, 0) gives the range 0 to 10.
void CEditUI::SetRange(int minimum, int maximum) {
    m_bHasRange = true;
    m_iMinValue = std::min(minimum, maximum);
    m_iMaxValue = std::max(minimum, maximum);
}

bool CEditUI::Accepts(std::string_view text) const {
    // The limit counts bytes, not characters, so a two-byte UTF-8 character uses two of it; a
    // limit of 0 means no limit.
    if (m_iMaxChar > 0 && static_cast<int>(text.size()) > m_iMaxChar) {
        return false;
    }
    if (m_bNumberOnly) {
        // Every byte must be an ASCII digit; empty text passes, since all_of holds on an empty
        // range.
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    }
    return true;
}

CDuiString CEditUI::SetTextFromUser(std::string_view text) {
    // A read-only, key-capture or disabled edit refuses user text and returns the text it already
    // has.
    if (m_bReadOnly || m_bKeyCapture || !IsEnabled()) {
        return m_sText;
    }
    // Input is filtered, not rejected: with numberonly and maxchar 3, "1a2345" becomes "123".
    // Skipped non-digits do not count toward the limit.
    CDuiString kept;
    for (char c : text) {
        if (m_bNumberOnly && std::isdigit(static_cast<unsigned char>(c)) == 0) {
            continue;
        }
        if (m_iMaxChar > 0 && static_cast<int>(kept.size()) >= m_iMaxChar) {
            break;
        }
        kept.push_back(c);
    }
    // Text-changed is sent only when the filtered result differs from the current text.
    if (kept != m_sText) {
        m_sText = kept;
        Invalidate();
        SendNotify(notify::kTextChanged);
    }
    return m_sText;
}

void CEditUI::Commit() {
    // Only a number-only edit with a range is ever rewritten; all other edits keep their text as
    // typed.
    if (!m_bNumberOnly || !m_bHasRange) {
        return;
    }
    const std::optional<int> value = ParseInt(m_sText);
    // Text ParseInt cannot read falls back to the minimum. With range 1 to 10, "42" becomes "10".
    // Commit writes m_sText directly, so read-only and maxchar do not apply to it.
    const int clamped = std::clamp(value.value_or(m_iMinValue), m_iMinValue, m_iMaxValue);
    const CDuiString text = std::to_string(clamped);
    if (text != m_sText) {
        m_sText = text;
        Invalidate();
        SendNotify(notify::kTextChanged);
    }
}

void CEditUI::OnReturn() {
    // Commit runs first, so listeners to the return notification see the clamped text before the
    // focus goes.
    Commit();
    SendNotify(notify::kReturn);
    LeaveEdit();
}

void CEditUI::LeaveEdit() {
    // The focus is cleared only when this edit holds it, so another control's focus is never taken
    // away.
    if (m_pManager != nullptr && m_pManager->GetFocus() == this) {
        m_pManager->SetFocus(nullptr);
    }
}

void CEditUI::DoEvent(TEventUI& event) {
    // A key-capture edit is not typed into: the window hands its keys to
    // CPaintManagerUI::OnCapturedKey instead.
    if (m_bKeyCapture && (event.Type == UiEvent::Char || event.Type == UiEvent::KeyDown)) {
        return;
    }
    switch (event.Type) {
        case UiEvent::SetFocus:
            // Snapshot of the text at focus time, which Escape restores.
            m_sTextAtFocus = m_sText;
            CLabelUI::DoEvent(event);
            SendNotify(notify::kSetFocus);
            return;
        case UiEvent::KillFocus:
            // Committing before the base handler and the kill-focus notification means listeners
            // see the final, clamped value.
            Commit();
            CLabelUI::DoEvent(event);
            SendNotify(notify::kKillFocus);
            return;
        case UiEvent::Char:
            // Control characters below 0x20 and DEL are ignored. The code point is encoded to
            // UTF-8 by hand: 0xE9 becomes 0xC3 0xA9.
            if (event.chKey >= 0x20 && event.chKey != 0x7F) {
                std::string text = m_sText;
                if (event.chKey < 0x80) {
                    text.push_back(static_cast<char>(event.chKey));
                } else if (event.chKey < 0x800) {
                    text.push_back(static_cast<char>(0xC0 | (event.chKey >> 6)));
                    text.push_back(static_cast<char>(0x80 | (event.chKey & 0x3F)));
                } else if (event.chKey < 0x10000) {
                    text.push_back(static_cast<char>(0xE0 | (event.chKey >> 12)));
                    text.push_back(static_cast<char>(0x80 | ((event.chKey >> 6) & 0x3F)));
                    text.push_back(static_cast<char>(0x80 | (event.chKey & 0x3F)));
                } else {
                    // Code points from 0x10000 up are dropped.
                    return;
                }
                // The whole new text is tested, so a character that would pass maxchar or is not a
                // digit is refused outright rather than cut.
                if (Accepts(text)) {
                    SetTextFromUser(text);
                }
            }
            return;
        case UiEvent::KeyDown:
            if (event.chKey == kKeyReturn) {
                // OnReturn is virtual, so a rich edit can insert a newline instead of committing.
                OnReturn();
            } else if (event.chKey == kKeyTab) {
                LeaveEdit();
            } else if (event.chKey == kKeyEscape) {
                // What was shown when the edit took the focus comes back.
                if (m_sText != m_sTextAtFocus) {
                    // Restoring goes through SetTextFromUser, so read-only and the filters still
                    // apply and text-changed is sent.
                    SetTextFromUser(m_sTextAtFocus);
                }
                LeaveEdit();
            } else if (event.chKey == kKeyBack && !m_sText.empty()) {
                // Remove one UTF-8 character: its continuation bytes, then its lead.
                std::string text = m_sText;
                // Trailing continuation bytes (10xxxxxx) go first, then the lead byte: "aé" (61 C3
                // A9) loses A9, then C3, leaving "a".
                while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
                    text.pop_back();
                }
                if (!text.empty()) {
                    text.pop_back();
                }
                SetTextFromUser(text);
            }
            return;
        case UiEvent::ButtonDown:
            // Consumed here so the label's handler does not act on the press.
            return;  // focus was set by the window
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "numberonly") {
        // An unparsable "maxchar" gives 255, and a negative one is raised to 0, which means no
        // limit.
        m_bNumberOnly = ParseBool(value).value_or(false);
    } else if (name == "maxchar") {
        m_iMaxChar = std::max(ParseInt(value).value_or(255), 0);
    } else if (name == "readonly") {
        m_bReadOnly = ParseBool(value).value_or(false);
    } else if (name == "password") {
        m_bPassword = ParseBool(value).value_or(false);
    } else if (name == "keycapture") {
        m_bKeyCapture = ParseBool(value).value_or(false);
    } else if (name == "minvalue") {
        // "minvalue" and "maxvalue" are stored as given, each turning the range on; unlike
        // SetRange, they are not put in order.
        m_bHasRange = true;
        m_iMinValue = ParseInt(value).value_or(0);
    } else if (name == "maxvalue") {
        m_bHasRange = true;
        m_iMaxValue = ParseInt(value).value_or(0);
    } else if (name == "nativebkcolor") {
        // An unparsable colour keeps the previous one.
        m_dwEditBkColor = ParseColor(value).value_or(m_dwEditBkColor);
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

void CEditUI::PaintText(IRenderTarget& target) {
    if (m_bPassword) {
        // One '*' per byte, so a two-byte character shows as two asterisks; vertical padding is
        // not applied here.
        const std::string masked(m_sText.size(), '*');
        const UiRect rc =
            m_rcItem.Deflate({Scale(m_rcTextPadding.left), 0, Scale(m_rcTextPadding.right), 0});
        target.DrawText(rc, masked, CurrentTextColor(), Font(), m_uTextStyle);
        return;
    }
    CLabelUI::PaintText(target);
}

CRichEditUI::CRichEditUI() {
    // Multi-line text from the top left, with word wrap and no length limit.
    m_uTextStyle = kTextLeft | kTextTop | kTextWordBreak;
    m_iMaxChar = 0;  // no limit
}

void CRichEditUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "wantreturn") {
        m_bWantReturn = ParseBool(value).value_or(false);
    } else {
        CEditUI::SetAttribute(name, value);
    }
}

void CRichEditUI::OnReturn() {
    if (m_bWantReturn) {
        // With "wantreturn", a newline is appended at the end of the text (there is no caret)
        // through SetTextFromUser, so the filters and read-only still apply; the edit keeps the
        // focus.
        SetTextFromUser(m_sText + "\n");
        return;
    }
    CEditUI::OnReturn();
}

// ---- progress and slider ----

void CProgressUI::SetMinValue(int value) {
    m_nMin = value;
    // The bounds are put in order before clamping, because std::clamp needs low <= high, and a
    // reversed min and max would break that.
    m_nValue = std::clamp(m_nValue, std::min(m_nMin, m_nMax), std::max(m_nMin, m_nMax));
    Invalidate();
}

void CProgressUI::SetMaxValue(int value) {
    m_nMax = value;
    m_nValue = std::clamp(m_nValue, std::min(m_nMin, m_nMax), std::max(m_nMin, m_nMax));
    Invalidate();
}

void CProgressUI::SetValue(int value) {
    value = std::clamp(value, std::min(m_nMin, m_nMax), std::max(m_nMin, m_nMax));
    // SetValue repaints only on a real change, while the bound setters always repaint.
    if (value != m_nValue) {
        m_nValue = value;
        Invalidate();
    }
}

void CProgressUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "hor") {
        m_bHorizontal = ParseBool(value).value_or(true);
    } else if (name == "min") {
        // "min" and "max" do not re-clamp the value.
        m_nMin = ParseInt(value).value_or(0);
    } else if (name == "max") {
        m_nMax = ParseInt(value).value_or(100);
    } else if (name == "value") {
        m_nValue = ParseInt(value).value_or(0);
        // The value is clamped against the min and max read so far, so a value given before a
        // later max stays clamped to the earlier bound.
        m_nValue = std::clamp(m_nValue, std::min(m_nMin, m_nMax), std::max(m_nMin, m_nMax));
    } else if (name == "forecolor") {
        m_dwForeColor = ParseColor(value).value_or(m_dwForeColor);
    } else if (name == "foreimage") {
        m_sForeImage = value;
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

UiRect CProgressUI::ValueRect(const UiRect& rc) const {
    // An empty or reversed range paints no progress.
    if (m_nMax <= m_nMin) {
        return {rc.left, rc.top, rc.left, rc.top};
    }
    // 64-bit arithmetic keeps width times progress from overflowing. Width 200, range 0 to 100 and
    // value 25 give 50 pixels; a vertical bar fills from the bottom.
    const long long span = static_cast<long long>(m_nMax) - m_nMin;
    const long long done = static_cast<long long>(m_nValue) - m_nMin;
    if (m_bHorizontal) {
        const int w = static_cast<int>(rc.Width() * done / span);
        return {rc.left, rc.top, rc.left + w, rc.bottom};
    }
    const int h = static_cast<int>(rc.Height() * done / span);
    return {rc.left, rc.bottom - h, rc.right, rc.bottom};
}

void CProgressUI::PaintStatusImage(IRenderTarget& target) {
    const UiRect done = ValueRect(m_rcItem);
    if (done.IsEmpty()) {
        return;
    }
    if (!m_sForeImage.empty()) {
        // The fore image is drawn over the whole control but clipped to the done part, so it is
        // revealed rather than squeezed; without an image, the fore colour fills if it is not
        // transparent.
        target.PushClip(done);
        DrawImage(target, m_sForeImage);
        target.PopClip();
    } else if (ColorA(m_dwForeColor) != 0) {
        target.FillRect(done, m_dwForeColor);
    }
}

UiRect CSliderUI::GetThumbRect() const {
    const int tw = Scale(m_szThumb.cx);
    const int th = Scale(m_szThumb.cy);
    // The span is at least 1, so an empty range does not divide by zero.
    const long long span = std::max(static_cast<long long>(m_nMax) - m_nMin, 1LL);
    const long long done = static_cast<long long>(m_nValue) - m_nMin;
    if (m_bHorizontal) {
        // The thumb's left edge travels from the left to right minus the thumb width. A width of
        // 110, thumb 10 at 96 DPI, range 0 to 100 and value 50 give travel 100 and left + 50.
        const int travel = std::max(m_rcItem.Width() - tw, 0);
        const int left = m_rcItem.left + static_cast<int>(travel * done / span);
        const int top = (m_rcItem.top + m_rcItem.bottom - th) / 2;
        return {left, top, left + tw, top + th};
    }
    const int travel = std::max(m_rcItem.Height() - th, 0);
    // Vertically, the minimum sits at the bottom and larger values move the thumb up.
    const int top = m_rcItem.bottom - th - static_cast<int>(travel * done / span);
    const int left = (m_rcItem.left + m_rcItem.right - tw) / 2;
    return {left, top, left + tw, top + th};
}

int CSliderUI::ValueAt(UiPoint pt) const {
    // With an empty or reversed range, every point maps to the minimum.
    const long long span = static_cast<long long>(m_nMax) - m_nMin;
    if (span <= 0) {
        return m_nMin;
    }
    long long value = m_nMin;
    if (m_bHorizontal) {
        const int tw = Scale(m_szThumb.cx);
        const int travel = std::max(m_rcItem.Width() - tw, 1);
        // The position is measured from the thumb's centre and clamped to the travel, then rounded
        // to the nearest value. With left 0, width 110 and thumb 10, x 55 gives 50, and
        // (100*50+50)/100 = 50.
        const int x = std::clamp(pt.x - m_rcItem.left - tw / 2, 0, travel);
        value = m_nMin + (span * x + travel / 2) / travel;
    } else {
        const int th = Scale(m_szThumb.cy);
        const int travel = std::max(m_rcItem.Height() - th, 1);
        const int y = std::clamp(m_rcItem.bottom - th / 2 - pt.y, 0, travel);
        value = m_nMin + (span * y + travel / 2) / travel;
    }
    if (m_nStep > 1) {
        // Snaps to the nearest step from the minimum: with step 5, 52 gives 50 and 53 gives 55.
        value = m_nMin + ((value - m_nMin + m_nStep / 2) / m_nStep) * m_nStep;
    }
    // The clamp catches snapping past the top: with a max of 98 and step 5, 98 snaps to 100 and is
    // clamped back to 98.
    return static_cast<int>(std::clamp<long long>(value, m_nMin, m_nMax));
}

// Returns the thumb-centre point for a value, the one ValueAt maps back to it: in the example
// above, value 50 gives x 55.
UiPoint CSliderUI::PointOf(int value) const {
    const long long span = std::max(static_cast<long long>(m_nMax) - m_nMin, 1LL);
    const long long done = std::clamp<long long>(value, m_nMin, m_nMax) - m_nMin;
    if (m_bHorizontal) {
        const int tw = Scale(m_szThumb.cx);
        const int travel = std::max(m_rcItem.Width() - tw, 1);
        return {m_rcItem.left + tw / 2 + static_cast<int>(travel * done / span),
                (m_rcItem.top + m_rcItem.bottom) / 2};
    }
    const int th = Scale(m_szThumb.cy);
    const int travel = std::max(m_rcItem.Height() - th, 1);
    return {(m_rcItem.left + m_rcItem.right) / 2,
            m_rcItem.bottom - th / 2 - static_cast<int>(travel * done / span)};
}

void CSliderUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UiEvent::ButtonDown:
        case UiEvent::DblClick:
            // A press inside starts a drag and jumps straight to the value under the pointer.
            if (IsEnabled() && m_rcItem.Contains(event.ptMouse)) {
                m_bDragging = true;
                const int value = ValueAt(event.ptMouse);
                if (value != m_nValue) {
                    SetValue(value);
                    // Move notifications go out only with "sendmove" and only when the value
                    // changes.
                    if (m_bSendMove) {
                        SendNotify(notify::kMoveValueChanged);
                    }
                }
            }
            return;
        case UiEvent::MouseMove:
            if (m_bDragging) {
                const int value = ValueAt(event.ptMouse);
                if (value != m_nValue) {
                    SetValue(value);
                    if (m_bSendMove) {
                        SendNotify(notify::kMoveValueChanged);
                    }
                }
            }
            return;
        case UiEvent::ButtonUp:
            // Releasing always sends one value-changed notification, even when the drag left the
            // value as it was.
            if (m_bDragging) {
                m_bDragging = false;
                SetValue(ValueAt(event.ptMouse));
                SendNotify(notify::kValueChanged);
            }
            return;
        case UiEvent::KeyDown: {
            int value = m_nValue;
            // Left and Down lower the value by one step, Right and Up raise it; other keys go to
            // the base handler.
            if (event.chKey == kKeyLeft || event.chKey == kKeyDown) {
                value -= m_nStep;
            } else if (event.chKey == kKeyRight || event.chKey == kKeyUp) {
                value += m_nStep;
            } else {
                break;
            }
            const int before = m_nValue;
            SetValue(value);
            // Notified only when the clamped value really moved, so pressing at an end sends
            // nothing.
            if (m_nValue != before) {
                SendNotify(notify::kValueChanged);
            }
            return;
        }
        case UiEvent::ScrollWheel: {
            const int before = m_nValue;
            const int delta = static_cast<int>(static_cast<intptr_t>(event.wParam));
            // Only the sign of wParam matters; zero counts as down.
            SetValue(m_nValue + (delta > 0 ? m_nStep : -m_nStep));
            if (m_nValue != before) {
                SendNotify(notify::kValueChanged);
            }
            return;
        }
        default:
            break;
    }
    CProgressUI::DoEvent(event);
}

void CSliderUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "thumbsize") {
        // An unparsable "thumbsize" keeps the previous size; "step" is at least 1.
        m_szThumb = ParseSize(value).value_or(m_szThumb);
    } else if (name == "step") {
        m_nStep = std::max(ParseInt(value).value_or(1), 1);
    } else if (name == "sendmove") {
        m_bSendMove = ParseBool(value).value_or(true);
    } else if (name == "thumbimage") {
        m_sThumbImage = value;
    } else {
        CProgressUI::SetAttribute(name, value);
    }
}

void CSliderUI::PaintStatusImage(IRenderTarget& target) {
    // The progress fill is painted first, so the thumb lies on top of it.
    CProgressUI::PaintStatusImage(target);
    const UiRect thumb = GetThumbRect();
    if (!m_sThumbImage.empty()) {
        ImageDescription image = ParseImageDescription(m_sThumbImage);
        target.DrawImage(thumb, image);
    } else {
        // Without a thumb image, the thumb is an ellipse, white or grey when disabled, with a grey
        // outline.
        target.FillEllipse(thumb, IsEnabled() ? 0xFFFFFFFF : 0xFFC0C0C0);
        target.DrawRect(thumb, 1, 0xFF808080);
    }
}

// ---- list ----

bool IListItemUI::Select(bool select, bool triggerEvent) {
    // A disabled or ownerless row refuses either way.
    if (!ItemControl().IsEnabled() || m_pOwner == nullptr) {
        return false;
    }
    if (select) {
        // Selecting goes through the owner, so the other rows' marks are cleared; the focus is not
        // taken.
        return m_pOwner->SelectItem(m_iIndex, false, triggerEvent);
    }
    // Deselecting clears only this row's mark; the owner's current selection index stays as it
    // was.
    SetSelectedState(false);
    return true;
}

void IListItemUI::SetSelectedState(bool selected) {
    if (m_bSelected != selected) {
        m_bSelected = selected;
        ItemControl().Invalidate();
    }
}

bool IListItemUI::ActivateItem() {
    CControlUI& self = ItemControl();
    // The qualified call skips any subclass Activate and only checks that the row is visible and
    // enabled.
    if (!self.CControlUI::Activate()) {
        return false;
    }
    if (self.GetManager() != nullptr) {
        self.GetManager()->SendNotify(&self, notify::kItemActivate);
    }
    return true;
}

// Returns true when the event is consumed, so row classes pass only the rest to their base
// handler.
bool IListItemUI::HandleItemEvent(TEventUI& event) {
    CControlUI& self = ItemControl();
    switch (event.Type) {
        case UiEvent::ButtonDown:
        case UiEvent::RButtonDown:
            if (self.IsEnabled() && m_pOwner != nullptr) {
                // Ctrl with a multi-select owner toggles the row; any other press, right button
                // included, selects it alone.
                if ((event.wKeyState & kKeyControl) != 0 && m_pOwner->IsMultiSelect()) {
                    m_pOwner->ToggleItem(m_iIndex);
                } else {
                    Select();
                }
            }
            return true;
        case UiEvent::ButtonUp:
            // The item-click notification is sent on every release of an enabled row, wherever the
            // press began.
            if (self.IsEnabled() && self.GetManager() != nullptr) {
                self.GetManager()->SendNotify(&self, notify::kItemClick);
            }
            return true;
        case UiEvent::DblClick:
            if (self.IsEnabled()) {
                self.Activate();
            }
            return true;
        case UiEvent::KeyDown:
            // Return activates the row and then sends a return notification with the row as
            // sender; other keys are not consumed.
            if (event.chKey == kKeyReturn && self.IsEnabled()) {
                self.Activate();
                if (self.GetManager() != nullptr) {
                    self.GetManager()->SendNotify(&self, notify::kReturn);
                }
                return true;
            }
            return false;
        case UiEvent::MouseEnter:
        case UiEvent::MouseLeave:
            m_bHot = event.Type == UiEvent::MouseEnter;
            self.Invalidate();
            return true;
        default:
            return false;
    }
}

void IListItemUI::PaintItemBk(IRenderTarget& target, UiColor own) {
    const UiRect& rc = ItemControl().GetPos();
    // Priority: the owner's selected colour, then its hot colour, then the row's own; a
    // transparent colour counts as unset.
    if (m_pOwner != nullptr && m_bSelected && ColorA(m_pOwner->GetSelectedBkColor()) != 0) {
        target.FillRect(rc, m_pOwner->GetSelectedBkColor());
    } else if (m_pOwner != nullptr && m_bHot && ColorA(m_pOwner->GetHotBkColor()) != 0) {
        target.FillRect(rc, m_pOwner->GetHotBkColor());
    } else if (ColorA(own) != 0) {
        target.FillRect(rc, own);
    }
}

void CListElementUI::DoEvent(TEventUI& event) {
    // Events the row logic leaves fall to the plain control handler.
    if (!HandleItemEvent(event)) {
        CControlUI::DoEvent(event);
    }
}

void CListLabelElementUI::PaintText(IRenderTarget& target) {
    // Paints m_sText directly, without the virtual GetText.
    if (m_sText.empty()) {
        return;
    }
    const UiRect rc =
        m_rcItem.Deflate({Scale(m_rcTextPadding.left), Scale(m_rcTextPadding.top),
                          Scale(m_rcTextPadding.right), Scale(m_rcTextPadding.bottom)});
    target.DrawText(rc, m_sText, IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor, Font(),
                    m_uTextStyle);
}

CDuiString CListTextElementUI::GetText(int column) const {
    // A column that was never set reads as empty text.
    if (column < 0 || column >= static_cast<int>(m_aTexts.size())) {
        return {};
    }
    return m_aTexts[static_cast<std::size_t>(column)];
}

void CListTextElementUI::SetText(int column, std::string_view text) {
    // Columns range from 0 to 255; setting one past the end grows the list, and the new columns in
    // between start empty.
    if (column < 0 || column > 255) {
        return;
    }
    if (column >= static_cast<int>(m_aTexts.size())) {
        m_aTexts.resize(static_cast<std::size_t>(column) + 1);
    }
    m_aTexts[static_cast<std::size_t>(column)] = text;
    Invalidate();
}

void CListTextElementUI::PaintText(IRenderTarget& target) {
    if (m_aTexts.empty()) {
        CListLabelElementUI::PaintText(target);
        return;
    }
    const int n = static_cast<int>(m_aTexts.size());
    // The columns are equal and use integer division, so 100 pixels over 3 columns give 33 each
    // and 1 pixel stays unused at the right.
    const int width = m_rcItem.Width() / n;
    for (int i = 0; i < n; ++i) {
        const UiRect rc{m_rcItem.left + i * width, m_rcItem.top, m_rcItem.left + (i + 1) * width,
                        m_rcItem.bottom};
        target.DrawText(rc.Deflate({Scale(4), 0, Scale(4), 0}),
                        m_aTexts[static_cast<std::size_t>(i)], m_dwTextColor, Font(), m_uTextStyle);
    }
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
    // Unhandled events go to the horizontal layout, so the row's children can handle them.
    if (!HandleItemEvent(event)) {
        CHorizontalLayoutUI::DoEvent(event);
    }
}

void CListUI::Reindex() {
    // The index counts every item, rows or not, so it matches the item's position and
    // GetItemAt(index) finds the row again.
    int index = 0;
    for (auto& item : m_items) {
        if (auto* row = dynamic_cast<IListItemUI*>(item.get())) {
            row->SetOwner(this);
            row->SetIndex(index);
        }
        ++index;
    }
}

void CListUI::DoInit() {
    Reindex();
    // The "cursel" attribute is applied once, after init, without focus or notification.
    if (m_iInitialSel >= 0 && m_iInitialSel < GetCount()) {
        SelectItem(m_iInitialSel, false, false);
    }
}

namespace {

void MarkSelected(CControlUI* item, bool selected) {
    // Items that are not list rows are skipped.
    if (auto* row = dynamic_cast<IListItemUI*>(item)) {
        row->SetSelectedState(selected);
    }
}

bool IsMarked(CControlUI* item) {
    const auto* row = dynamic_cast<const IListItemUI*>(item);
    return row != nullptr && row->IsSelected();
}

}  // namespace

bool CListUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
    // Reindexing first covers items added since the last call; -1 is accepted and clears every
    // mark.
    Reindex();
    if (index < -1 || index >= GetCount()) {
        return false;
    }
    const int old = m_iCurSel;
    // Every other row loses its mark, including marks set by multi-select toggling.
    for (int i = 0; i < GetCount(); ++i) {
        MarkSelected(GetItemAt(i), i == index);
    }
    m_iCurSel = index;
    if (takeFocus && index >= 0) {
        GetItemAt(index)->SetFocus();
    }
    // The notification carries the new index in wParam and the old one in lParam, and goes out
    // only on a change; the list repaints either way.
    if (triggerEvent && old != index) {
        SendNotify(notify::kItemSelect, static_cast<uintptr_t>(index), old);
    }
    Invalidate();
    return true;
}

bool CListUI::ToggleItem(int index) {
    Reindex();
    CControlUI* item = GetItemAt(index);
    // An index GetItemAt does not resolve returns false.
    if (item == nullptr) {
        return false;
    }
    MarkSelected(item, !IsMarked(item));
    // The current index moves to this row only when the toggle marked it; unmarking keeps the old
    // index.
    m_iCurSel = IsMarked(item) ? index : m_iCurSel;
    // Each toggle notifies, with the row in wParam and the current index in lParam.
    SendNotify(notify::kItemSelect, static_cast<uintptr_t>(index), m_iCurSel);
    return true;
}

std::vector<int> CListUI::GetSelectedItems() const {
    // Indices come out in ascending order.
    std::vector<int> selected;
    for (int i = 0; i < GetCount(); ++i) {
        if (IsMarked(GetItemAt(i))) {
            selected.push_back(i);
        }
    }
    return selected;
}

void CListUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "multiselect") {
        m_bMultiSelect = ParseBool(value).value_or(false);
    } else if (name == "cursel") {
        // Stored until DoInit applies it as the initial selection.
        m_iInitialSel = ParseInt(value).value_or(-1);
    } else if (name == "itemhotbordercolor" || name == "hotbordercolor") {
        m_dwHotBorderColor = ParseColor(value).value_or(0);
    } else if (name == "itemselectedbkcolor") {
        // An unparsable colour keeps the previous one.
        m_dwSelectedBkColor = ParseColor(value).value_or(m_dwSelectedBkColor);
    } else if (name == "itemhotbkcolor") {
        m_dwHotBkColor = ParseColor(value).value_or(m_dwHotBkColor);
    } else {
        CVerticalLayoutUI::SetAttribute(name, value);
    }
}

// ---- combo ----

namespace {
std::function<void(CComboUI*)>& DropDownHook() {
    // One hook for the whole process, shared by every combo; setting a new one replaces the old.
    static std::function<void(CComboUI*)> hook;
    return hook;
}
}  // namespace

CComboUI::CComboUI() {
    m_uTextStyle = kTextLeft | kTextVCenter | kTextSingleLine;
    m_rcTextPadding = {4, 0, 20, 0};
    m_bKeyboardEnabled = true;
}

void CComboUI::SetDropDownHook(std::function<void(CComboUI*)> hook) {
    DropDownHook() = std::move(hook);
}

CDuiString CComboUI::GetText() const {
    // A combo's text is its selected item's text, and empty when GetItemAt finds no item.
    const CControlUI* item = GetItemAt(m_iCurSel);
    return item != nullptr ? item->GetText() : CDuiString{};
}

bool CComboUI::Activate() {
    if (!CControlUI::Activate()) {
        return false;
    }
    // Without a hook nothing drops down, but the activation still reports true.
    if (DropDownHook()) {
        DropDownHook()(this);
    }
    return true;
}

void CComboUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UiEvent::ButtonDown:
            // Press and release work as on a button: a release outside the rectangle cancels the
            // activation.
            if (IsEnabled() && m_rcItem.Contains(event.ptMouse)) {
                m_uButtonState |= kStatePushed | kStateCaptured;
                Invalidate();
            }
            return;
        case UiEvent::ButtonUp:
            if ((m_uButtonState & kStateCaptured) != 0) {
                m_uButtonState &= ~(kStatePushed | kStateCaptured);
                Invalidate();
                if (m_rcItem.Contains(event.ptMouse)) {
                    Activate();
                }
            }
            return;
        case UiEvent::MouseEnter:
            // Unlike a button, a combo turns hot even when disabled.
            m_uButtonState |= kStateHot;
            Invalidate();
            return;
        case UiEvent::MouseLeave:
            m_uButtonState &= ~kStateHot;
            Invalidate();
            return;
        case UiEvent::KeyDown:
            // Up and Down move the selection one item and stop at the ends; at an end the key
            // falls through to the base handler.
            if (event.chKey == kKeyUp && m_iCurSel > 0) {
                SelectItem(m_iCurSel - 1);
                return;
            }
            if (event.chKey == kKeyDown && m_iCurSel + 1 < GetCount()) {
                SelectItem(m_iCurSel + 1);
                return;
            }
            break;
        default:
            break;
    }
    CControlUI::DoEvent(event);
}

// The list's child layout is skipped; only the combo's own rectangle is set.
void CComboUI::SetPos(const UiRect& rc) {
    // The elements live in the drop-down, not inside the combo.
    CControlUI::SetPos(rc);
}

CControlUI* CComboUI::FindAt(UiPoint pt) {
    // Hit-testing never reaches the items, so the combo itself receives the mouse.
    return CControlUI::FindAt(pt);
}

void CComboUI::DoPaint(IRenderTarget& target, const UiRect& dirty) {
    if (!m_rcItem.Intersects(dirty)) {
        return;
    }
    // Paint order: background colour, background image, hot or normal image, text, arrow, border.
    PaintBkColor(target);
    PaintBkImage(target);
    // The normal image is drawn when the combo is not hot or has no hot image to draw.
    if ((m_uButtonState & kStateHot) == 0 || !DrawImage(target, m_sHotImage)) {
        DrawImage(target, m_sNormalImage);
    }
    const CDuiString text = GetText();
    if (!text.empty()) {
        const UiRect area =
            m_rcItem.Deflate({Scale(m_rcTextPadding.left), Scale(m_rcTextPadding.top),
                              Scale(m_rcTextPadding.right), Scale(m_rcTextPadding.bottom)});
        target.DrawText(area, text, IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor, Font(),
                        m_uTextStyle);
    }
    // The drop-down arrow.
    const int cx = m_rcItem.right - Scale(10);
    // The arrow is a V 8 pixels wide and 4 high at 96 DPI, centred 10 from the right edge; the
    // text padding of 20 on the right leaves room for it.
    const int cy = (m_rcItem.top + m_rcItem.bottom) / 2;
    target.DrawLine({cx - Scale(4), cy - Scale(2)}, {cx, cy + Scale(2)}, 1, m_dwTextColor);
    target.DrawLine({cx, cy + Scale(2)}, {cx + Scale(4), cy - Scale(2)}, 1, m_dwTextColor);
    PaintBorder(target);
}

void CComboUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "normalimage") {
        m_sNormalImage = value;
    } else if (name == "hotimage") {
        m_sHotImage = value;
    } else {
        CListUI::SetAttribute(name, value);
    }
}

// ---- colour palette ----

UiColor HsvToColor(int hue, int saturation, int value) {
    // Hue wraps into 0 to 359, negatives included: -30 becomes 330. Saturation and value are
    // clamped to 0 to 255.
    hue = ((hue % 360) + 360) % 360;
    saturation = std::clamp(saturation, 0, 255);
    value = std::clamp(value, 0, 255);
    const int region = hue / 60;
    // The position inside the 60-degree sector is scaled to 0 to 255. Hue 30 at full saturation
    // and value gives remainder 127, p 0 and t 127, which is (255, 127, 0).
    const int remainder = (hue % 60) * 255 / 60;
    const int p = value * (255 - saturation) / 255;
    const int q = value * (255 - saturation * remainder / 255) / 255;
    const int t = value * (255 - saturation * (255 - remainder) / 255) / 255;
    int r = 0;
    int g = 0;
    int b = 0;
    switch (region) {
        case 0:
            r = value;
            g = t;
            b = p;
            break;
        case 1:
            r = q;
            g = value;
            b = p;
            break;
        case 2:
            r = p;
            g = value;
            b = t;
            break;
        case 3:
            r = p;
            g = q;
            b = value;
            break;
        case 4:
            r = t;
            g = p;
            b = value;
            break;
        // Sector 5, magenta to red.
        default:
            r = value;
            g = p;
            b = q;
            break;
    }
    return MakeColor(0xFF, static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                     static_cast<uint8_t>(b));
}

UiRect CColorPaletteUI::FieldRect() const {
    // The field takes everything above the brightness bar and a 4-pixel gap.
    return {m_rcItem.left, m_rcItem.top, m_rcItem.right,
            m_rcItem.bottom - Scale(m_nBarHeight) - Scale(4)};
}

UiRect CColorPaletteUI::BarRect() const {
    return {m_rcItem.left, m_rcItem.bottom - Scale(m_nBarHeight), m_rcItem.right, m_rcItem.bottom};
}

UiColor CColorPaletteUI::ColorAt(UiPoint pt) const {
    const UiRect field = FieldRect();
    const UiRect bar = BarRect();
    // Inside the bar, x sets the brightness and the current hue and saturation are kept.
    if (bar.Contains(pt)) {
        const int v = std::clamp((pt.x - bar.left) * 255 / std::max(bar.Width() - 1, 1), 0, 255);
        return HsvToColor(m_nHue, m_nSaturation, v);
    }
    // Points outside the field are clamped to its edge. Hue runs 0 to 359 across, and saturation
    // runs from 255 at the top to 0 at the bottom, at the current brightness.
    const int x = std::clamp(pt.x, field.left, field.right - 1) - field.left;
    const int y = std::clamp(pt.y, field.top, field.bottom - 1) - field.top;
    const int hue = x * 359 / std::max(field.Width() - 1, 1);
    const int sat = 255 - y * 255 / std::max(field.Height() - 1, 1);
    return HsvToColor(hue, sat, m_nBrightness);
}

void CColorPaletteUI::Pick(UiPoint pt) {
    const UiRect field = FieldRect();
    const UiRect bar = BarRect();
    if (bar.Contains(pt)) {
        // Uses the same mapping as ColorAt, but stores the result.
        m_nBrightness = std::clamp((pt.x - bar.left) * 255 / std::max(bar.Width() - 1, 1), 0, 255);
    } else {
        const int x = std::clamp(pt.x, field.left, field.right - 1) - field.left;
        const int y = std::clamp(pt.y, field.top, field.bottom - 1) - field.top;
        m_nHue = x * 359 / std::max(field.Width() - 1, 1);
        m_nSaturation = 255 - y * 255 / std::max(field.Height() - 1, 1);
        if (m_nBrightness == 0) {
            m_nBrightness = 255;  // a hue picked from black is seen
        }
    }
    const UiColor color = HsvToColor(m_nHue, m_nSaturation, m_nBrightness);
    // Colour-changing goes out only when the resulting colour differs.
    if (color != m_dwSelectColor) {
        m_dwSelectColor = color;
        Invalidate();
        SendNotify(notify::kColorChanging, color);
    }
}

void CColorPaletteUI::SetSelectColor(UiColor color) {
    // Hue, saturation and value of the colour, so the marks follow it.
    const int r = ColorR(color);
    const int g = ColorG(color);
    const int b = ColorB(color);
    const int maxc = std::max({r, g, b});
    const int minc = std::min({r, g, b});
    const int delta = maxc - minc;
    int hue = 0;
    if (delta != 0) {
        if (maxc == r) {
            hue = 60 * (g - b) / delta;
        } else if (maxc == g) {
            hue = 120 + 60 * (b - r) / delta;
        } else {
            hue = 240 + 60 * (r - g) / delta;
        }
    }
    m_nHue = (hue + 360) % 360;
    m_nSaturation = maxc == 0 ? 0 : delta * 255 / maxc;
    m_nBrightness = maxc;
    // The alpha is forced opaque; no notification is sent.
    m_dwSelectColor = 0xFF000000U | (color & 0x00FFFFFFU);
    Invalidate();
}

void CColorPaletteUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UiEvent::ButtonDown:
            if (IsEnabled()) {
                // The starting colour is kept so the release can tell whether the drag changed
                // anything.
                m_bDragging = true;
                m_dwDragStartColor = m_dwSelectColor;
                Pick(event.ptMouse);
            }
            return;
        case UiEvent::MouseMove:
            if (m_bDragging) {
                // Each move that changes the colour sends colour-changing.
                Pick(event.ptMouse);
            }
            return;
        case UiEvent::ButtonUp:
            // One "colorchanged" for the whole drag, with where it ended.
            if (m_bDragging && m_dwSelectColor != m_dwDragStartColor) {
                m_bDragging = false;
                SendNotify(notify::kColorChanged, m_dwSelectColor);
            }
            m_bDragging = false;
            return;
        default:
            break;
    }
    CControlUI::DoEvent(event);
}

void CColorPaletteUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "barheight") {
        // An unparsable "barheight" gives 12, and any height is at least 4; an unparsable
        // "selectcolor" is ignored.
        m_nBarHeight = std::max(ParseInt(value).value_or(12), 4);
    } else if (name == "selectcolor") {
        if (const auto c = ParseColor(value)) {
            SetSelectColor(*c);
        }
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CColorPaletteUI::DoPaint(IRenderTarget& target, const UiRect& dirty) {
    if (!m_rcItem.Intersects(dirty)) {
        return;
    }
    const UiRect field = FieldRect();
    // Hue across, saturation down: strips of full colour fading to grey.
    const int strip = std::max(Scale(4), 1);
    for (int x = field.left; x < field.right; x += strip) {
        const int hue = (x - field.left) * 359 / std::max(field.Width() - 1, 1);
        const UiRect rc{x, field.top, std::min(x + strip, field.right), field.bottom};
        // Never darker than half, so a black colour still shows the hues
        // to choose from (the bar below holds the brightness).
        const int value = std::max(m_nBrightness, 128);
        target.FillGradient(rc, HsvToColor(hue, 255, value), HsvToColor(hue, 0, value), true);
    }
    const UiRect bar = BarRect();
    // The bar runs from black to the current hue and saturation at full value.
    target.FillGradient(bar, 0xFF000000, HsvToColor(m_nHue, m_nSaturation, 255), false);
    // Marks of the selected colour.
    const int mx = field.left + m_nHue * std::max(field.Width() - 1, 1) / 359;
    const int my = field.top + (255 - m_nSaturation) * std::max(field.Height() - 1, 1) / 255;
    target.DrawRect({mx - 3, my - 3, mx + 4, my + 4}, 1, 0xFFFFFFFF);
    const int bx = bar.left + m_nBrightness * std::max(bar.Width() - 1, 1) / 255;
    target.DrawRect({bx - 2, bar.top, bx + 3, bar.bottom}, 1, 0xFFFFFFFF);
    PaintBorder(target);
}

}  // namespace vextar::ui
