/*
 * Owns a window's control tree and drives it: lays the root out to the client size, paints it, and
 * turns raw mouse and keyboard input into events for the control under the pointer, the captured
 * control or the focused control. It keeps raw pointers to the focused, hot, captured and pressed
 * controls, plus timers, option groups and queued notifications keyed by control, and ReapObjects
 * must clear all of these before a control dies. Notifications go to registered notifiers at once,
 * or are queued and delivered by ProcessMessages. Other threads reach the UI thread through a
 * locked message queue: PostMessage returns at once, SendMessage blocks until ProcessMessages on
 * the UI thread runs the handlers or Shutdown releases it. The wake hook tells the host to call
 * ProcessMessages and ProcessTimers.
 */
#include "ui/paint_manager.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/log.h"
#include "ui/controls.h"

namespace vextar::ui {

// The slot a blocked SendMessage waits on; it lives on the sender's stack, and ProcessMessages
// fills it under queueMutex_ before notifying queueDone_.
struct Waiter {
    LRESULT result = 0;
    bool done = false;
};

// The constructing thread becomes the UI thread; font slot -1 is the fallback GetFont returns, so
// it must exist from the start.
CPaintManagerUI::CPaintManagerUI(platform::IClock& clock)
    : clock_(clock), uiThread_(std::this_thread::get_id()) {
    fonts_[-1] = FontInfo{};
}

// Shutdown first, so any thread blocked in SendMessage is released before the manager is gone.
CPaintManagerUI::~CPaintManagerUI() {
    Shutdown();
    // Controls reap themselves from this manager as the tree goes.
    root_.reset();
}

// The new tree is only marked for layout; positions are set by the next UpdateLayout, run from
// Paint or input handling.
void CPaintManagerUI::AttachDialog(std::unique_ptr<CControlUI> root) {
    root_ = std::move(root);
    if (root_) {
        root_->SetManager(this, nullptr, true);
    }
    layoutNeeded_ = true;
}

CControlUI* CPaintManagerUI::FindControl(std::string_view name) const {
    return root_ ? root_->FindByName(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, std::string_view name) const {
    return parent != nullptr ? parent->FindByName(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(UiPoint pt) const {
    return root_ ? root_->FindAt(pt) : nullptr;
}

// Clears every pointer the manager holds to the control so nothing is later dispatched to it; no
// KillFocus or MouseLeave event is sent on the way.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
    if (focus_ == control) {
        focus_ = nullptr;
    }
    if (hot_ == control) {
        hot_ = nullptr;
    }
    if (capture_ == control) {
        capture_ = nullptr;
    }
    if (pressed_ == control) {
        pressed_ = nullptr;
    }
    KillTimers(control);
    std::erase_if(optionGroups_, [control](const auto& e) { return e.second == control; });
    std::erase_if(asyncNotifications_,
                  [control](const TNotifyUI& n) { return n.pSender == control; });
}

// An unchanged size does nothing; a new one marks layout and invalidates the whole new client
// area.
void CPaintManagerUI::SetClientSize(UiSize size) {
    if (clientSize_ == size) {
        return;
    }
    clientSize_ = size;
    layoutNeeded_ = true;
    Invalidate({0, 0, size.cx, size.cy});
}

// Lazy: the root is positioned to the full client area only when the flag is set, and input
// handlers call this before hit testing so they see current positions.
void CPaintManagerUI::UpdateLayout() {
    if (!layoutNeeded_) {
        return;
    }
    layoutNeeded_ = false;
    if (root_) {
        root_->SetPos({0, 0, clientSize_.cx, clientSize_.cy});
    }
}

// The rectangle is clipped to the client area; a rectangle that clips to nothing neither grows
// invalid_ nor reaches the hook.
void CPaintManagerUI::Invalidate(const UiRect& rc) {
    const UiRect clipped = rc.Intersect({0, 0, clientSize_.cx, clientSize_.cy});
    if (clipped.IsEmpty()) {
        return;
    }
    invalid_ = invalid_.Union(clipped);
    if (invalidateHook_) {
        invalidateHook_(clipped);
    }
}

// Returns the accumulated dirty area and resets it to an empty rectangle.
UiRect CPaintManagerUI::TakeInvalidRect() {
    return std::exchange(invalid_, UiRect{});
}

// Layout runs first so a pending resize or DPI change is applied before drawing; PushClip and
// PopClip stay paired.
void CPaintManagerUI::Paint(IRenderTarget& target, const UiRect& dirty) {
    UpdateLayout();
    if (root_ && root_->IsVisible()) {
        target.PushClip(dirty);
        root_->DoPaint(target, dirty);
        target.PopClip();
    }
}

void CPaintManagerUI::SetInvalidateHook(std::function<void(const UiRect&)> hook) {
    invalidateHook_ = std::move(hook);
}

// Values outside the list are logged and treated as 96, so 100 becomes 96; only a real change
// relayouts and repaints everything.
void CPaintManagerUI::SetDPI(int dpi) {
    static constexpr int kAllowed[] = {48, 72, 96, 120, 144, 168, 192};
    if (std::find(std::begin(kAllowed), std::end(kAllowed), dpi) == std::end(kAllowed)) {
        VEXTAR_LOG_ERROR("unsupported DPI %d, using 96", dpi);
        dpi = 96;
    }
    if (dpi_ != dpi) {
        dpi_ = dpi;
        layoutNeeded_ = true;
        Invalidate({0, 0, clientSize_.cx, clientSize_.cy});
    }
}

// A trailing slash is added so ResolveResource can concatenate, e.g. "res" becomes "res/"; an
// empty path stays empty.
void CPaintManagerUI::SetResourcePath(std::string path) {
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    resourcePath_ = std::move(path);
}

// Backslashes become slashes first; a result starting with '/' is returned as is, otherwise the
// base is prefixed: "img\a.png" with base "res/" gives "res/img/a.png".
std::string CPaintManagerUI::ResolveResource(std::string_view relative) const {
    std::string path(relative);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    return resourcePath_ + path;
}

void CPaintManagerUI::SetImageSizeProvider(
    std::function<std::optional<UiSize>(const std::string&)> provider) {
    imageSize_ = std::move(provider);
}

// Without a provider every lookup gives nullopt.
std::optional<UiSize> CPaintManagerUI::ImageSize(const std::string& file) const {
    return imageSize_ ? imageSize_(file) : std::nullopt;
}

// The default font is also copied into slot -1, which GetFont falls back to for unknown ids.
void CPaintManagerUI::AddFont(int id, FontInfo font, bool isDefault) {
    fonts_[id] = font;
    if (isDefault) {
        defaultFont_ = id;
        fonts_[-1] = font;
    }
}

// Slot -1 is restored at once, because GetFont calls at(-1) and would throw without it.
void CPaintManagerUI::RemoveAllFonts() {
    fonts_.clear();
    fonts_[-1] = FontInfo{};
    defaultFont_ = -1;
}

FontInfo CPaintManagerUI::GetFont(int id) const {
    const auto it = fonts_.find(id);
    return it != fonts_.end() ? it->second : fonts_.at(-1);
}

// A notifier already registered is not added again, so it gets each notification once.
void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) {
        notifiers_.push_back(notifier);
    }
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    std::erase(notifiers_, notifier);
}

void CPaintManagerUI::SendNotify(CControlUI* control, std::string_view type, uintptr_t wParam,
                                 intptr_t lParam, bool async) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, async);
}

// An async message is stamped now but delivered later by ProcessMessages; membership is checked
// against the live list, so a notifier removed mid-walk is skipped, and one added mid-walk misses
// this message.
void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
    msg.dwTimestamp = clock_.NowMs();
    if (async) {
        asyncNotifications_.push_back(msg);
        Wake();
        return;
    }
    // A notifier may remove itself or others while it runs: walk a copy.
    const std::vector<INotifyUI*> notifiers = notifiers_;
    for (INotifyUI* n : notifiers) {
        if (std::find(notifiers_.begin(), notifiers_.end(), n) != notifiers_.end()) {
            n->Notify(msg);
        }
    }
}

// The first firing falls on the next multiple of the period strictly after now: now 1234, period
// 500 gives due 1500; later firings follow ProcessTimers' now + period.
bool CPaintManagerUI::SetAlignedTimer(CControlUI* control, uint32_t id, uint32_t periodMs) {
    if (control == nullptr || periodMs == 0) {
        return false;
    }
    const int64_t now = clock_.NowMs();
    return AddTimer(control, id, periodMs, (now / periodMs + 1) * periodMs);
}

bool CPaintManagerUI::SetTimer(CControlUI* control, uint32_t id, uint32_t periodMs) {
    if (control == nullptr || periodMs == 0) {
        return false;
    }
    return AddTimer(control, id, periodMs, clock_.NowMs() + periodMs);
}

// An existing timer with the same control and id is re-armed with the new period and due time
// rather than duplicated.
bool CPaintManagerUI::AddTimer(CControlUI* control, uint32_t id, uint32_t periodMs, int64_t due) {
    for (Timer& t : timers_) {
        if (t.control == control && t.id == id) {
            t.period = periodMs;
            t.due = due;
            Wake();
            return true;
        }
    }
    timers_.push_back({control, id, periodMs, due});
    Wake();  // the host sleeps until the next timer: let it look again
    return true;
}

// True only when a matching timer was removed.
bool CPaintManagerUI::KillTimer(CControlUI* control, uint32_t id) {
    const std::size_t before = timers_.size();
    std::erase_if(timers_, [&](const Timer& t) { return t.control == control && t.id == id; });
    return timers_.size() != before;
}

void CPaintManagerUI::KillTimers(CControlUI* control) {
    std::erase_if(timers_, [&](const Timer& t) { return t.control == control; });
}

// Due timers are collected and rescheduled from now before any handler runs: due 1000, period 100,
// now 1350 fires once with next due 1450. Returns how many DoEvent calls were made.
int CPaintManagerUI::ProcessTimers() {
    const int64_t now = clock_.NowMs();
    int fired = 0;
    // One firing per due timer per call, as a message loop does: a timer
    // that fell far behind fires once, not once per missed period.
    std::vector<std::pair<CControlUI*, uint32_t>> due;
    for (Timer& t : timers_) {
        if (t.due <= now) {
            due.emplace_back(t.control, t.id);
            t.due = now + t.period;
        }
    }
    // Timers added by a handler are not in this list and wait for the next call.
    for (const auto& entry : due) {
        CControlUI* const control = entry.first;
        const uint32_t id = entry.second;
        // A handler may have killed this timer or destroyed the control.
        const bool alive = std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) {
            return t.control == control && t.id == id;
        });
        if (!alive) {
            continue;
        }
        TEventUI event;
        event.Type = UiEvent::Timer;
        event.pSender = control;
        event.dwTimestamp = now;
        event.wParam = id;
        control->DoEvent(event);
        ++fired;
    }
    return fired;
}

// -1 means no timers at all; an overdue timer gives 0, never a negative delay.
int64_t CPaintManagerUI::NextTimerDelay() const {
    if (timers_.empty()) {
        return -1;
    }
    int64_t next = timers_.front().due;
    for (const Timer& t : timers_) {
        next = std::min(next, t.due);
    }
    return std::max<int64_t>(next - clock_.NowMs(), 0);
}

// Each group and control pair is stored once; a control may belong to several groups.
void CPaintManagerUI::AddOptionGroup(std::string_view group, CControlUI* option) {
    for (const auto& [name, control] : optionGroups_) {
        if (control == option && name == group) {
            return;
        }
    }
    optionGroups_.emplace_back(std::string(group), option);
}

// Members come back in the order they were added; an unknown group gives an empty list.
std::vector<CControlUI*> CPaintManagerUI::GetOptionGroup(std::string_view group) const {
    std::vector<CControlUI*> members;
    for (const auto& [name, control] : optionGroups_) {
        if (name == group) {
            members.push_back(control);
        }
    }
    return members;
}

void CPaintManagerUI::RemoveOptionGroup(std::string_view group, CControlUI* option) {
    std::erase_if(optionGroups_,
                  [&](const auto& e) { return e.first == group && e.second == option; });
}

// A control that cannot take focus is refused and the current focus stays. focus_ is cleared
// before KillFocus is sent, and that event carries the control gaining focus, possibly null, as
// pSender.
void CPaintManagerUI::SetFocus(CControlUI* control) {
    if (control == focus_) {
        return;
    }
    if (control != nullptr &&
        (!control->IsVisible() || !control->IsEnabled() || !control->IsKeyboardEnabled())) {
        return;
    }
    // Keys held under the old focus are forgotten, so their releases are not reported as key
    // captures.
    capturedKeysDown_.clear();
    if (CControlUI* old = focus_) {
        focus_ = nullptr;
        TEventUI event;
        event.Type = UiEvent::KillFocus;
        event.pSender = control;
        event.dwTimestamp = clock_.NowMs();
        old->DoEvent(event);
    }
    if (control != nullptr) {
        focus_ = control;
        TEventUI event;
        event.Type = UiEvent::SetFocus;
        event.pSender = control;
        event.dwTimestamp = clock_.NowMs();
        control->DoEvent(event);
    }
}

// Overwrites whatever sender and timestamp the caller set.
void CPaintManagerUI::DispatchEvent(CControlUI* control, TEventUI& event) {
    event.pSender = control;
    event.dwTimestamp = clock_.NowMs();
    control->DoEvent(event);
}

// hot_ is cleared before MouseLeave and set before MouseEnter, so the leaving control's handlers
// never see itself as hot.
void CPaintManagerUI::SetHot(CControlUI* control, UiPoint pt) {
    if (control == hot_) {
        return;
    }
    if (CControlUI* old = hot_) {
        hot_ = nullptr;
        TEventUI leave;
        leave.Type = UiEvent::MouseLeave;
        leave.ptMouse = pt;
        DispatchEvent(old, leave);
    }
    hot_ = control;
    if (control != nullptr) {
        TEventUI enter;
        enter.Type = UiEvent::MouseEnter;
        enter.ptMouse = pt;
        DispatchEvent(control, enter);
    }
}

void CPaintManagerUI::OnMouseMove(UiPoint pt, uint16_t keyState) {
    UpdateLayout();
    // While a control holds capture it gets every move and the hot control does not change, so
    // dragging out of it sends no MouseLeave.
    CControlUI* target = capture_ != nullptr ? capture_ : FindControl(pt);
    if (capture_ == nullptr) {
        SetHot(target, pt);
    }
    if (target != nullptr) {
        TEventUI move;
        move.Type = UiEvent::MouseMove;
        move.ptMouse = pt;
        move.wKeyState = keyState;
        DispatchEvent(target, move);
    }
}

// A captured control stays hot until the button is released.
void CPaintManagerUI::OnMouseLeaveWindow() {
    if (capture_ == nullptr) {
        SetHot(nullptr, {-1, -1});
    }
}

// Pressing empty space clears focus. Focus, pressed_ and capture are all set before ButtonDown is
// dispatched, so its handlers see them.
void CPaintManagerUI::OnButtonDown(UiPoint pt, uint16_t keyState) {
    UpdateLayout();
    CControlUI* target = FindControl(pt);
    if (target == nullptr) {
        SetFocus(nullptr);
        return;
    }
    SetHot(target, pt);
    // Focus moves to what was pressed (nothing keeps it when that control
    // takes no keyboard input).
    SetFocus(target->IsKeyboardEnabled() ? target : nullptr);
    pressed_ = target;
    SetCapture(target);
    TEventUI down;
    down.Type = UiEvent::ButtonDown;
    down.ptMouse = pt;
    down.wKeyState = keyState;
    DispatchEvent(target, down);
}

// No hit test: the release goes to the control that got the press even when the pointer is
// elsewhere, and capture and pressed_ are cleared before it is dispatched.
void CPaintManagerUI::OnButtonUp(UiPoint pt, uint16_t keyState) {
    CControlUI* target = capture_ != nullptr ? capture_ : pressed_;
    ReleaseCapture();
    pressed_ = nullptr;
    if (target == nullptr) {
        return;
    }
    TEventUI up;
    up.Type = UiEvent::ButtonUp;
    up.ptMouse = pt;
    up.wKeyState = keyState;
    DispatchEvent(target, up);
}

// Focus is not moved here, but capture and pressed_ are set so the following button-up reaches the
// same control.
void CPaintManagerUI::OnDoubleClick(UiPoint pt, uint16_t keyState) {
    UpdateLayout();
    if (CControlUI* target = FindControl(pt)) {
        TEventUI dbl;
        dbl.Type = UiEvent::DblClick;
        dbl.ptMouse = pt;
        dbl.wKeyState = keyState;
        SetCapture(target);
        pressed_ = target;
        DispatchEvent(target, dbl);
    }
}

void CPaintManagerUI::OnRightButtonDown(UiPoint pt) {
    UpdateLayout();
    if (CControlUI* target = FindControl(pt)) {
        TEventUI down;
        down.Type = UiEvent::RButtonDown;
        down.ptMouse = pt;
        DispatchEvent(target, down);
    }
}

void CPaintManagerUI::OnContextMenu(UiPoint pt) {
    UpdateLayout();
    if (CControlUI* target = FindControl(pt)) {
        TEventUI menu;
        menu.Type = UiEvent::ContextMenu;
        menu.ptMouse = pt;
        DispatchEvent(target, menu);
    }
}

void CPaintManagerUI::OnScrollWheel(UiPoint pt, int delta) {
    UpdateLayout();
    if (CControlUI* target = FindControl(pt)) {
        TEventUI wheel;
        wheel.Type = UiEvent::ScrollWheel;
        wheel.ptMouse = pt;
        // A negative delta wraps to a large unsigned value, e.g. -120, so handlers must cast it
        // back to int.
        wheel.wParam = static_cast<uintptr_t>(delta);
        DispatchEvent(target, wheel);
    }
}

// Keys go only to the focused control and are dropped when nothing has focus.
void CPaintManagerUI::OnKeyDown(uint32_t key, uint16_t keyState) {
    if (focus_ != nullptr) {
        TEventUI down;
        down.Type = UiEvent::KeyDown;
        down.chKey = key;
        down.wKeyState = keyState;
        DispatchEvent(focus_, down);
    }
}

void CPaintManagerUI::OnChar(uint32_t ch) {
    if (focus_ != nullptr) {
        TEventUI c;
        c.Type = UiEvent::Char;
        c.chKey = ch;
        DispatchEvent(focus_, c);
    }
}

// False means the key was not consumed: focus is not a key-capture edit, the key is 0, or it is a
// release of a key never seen down here.
bool CPaintManagerUI::OnCapturedKey(uint32_t virtualKey, bool down) {
    const auto* edit = dynamic_cast<const CEditUI*>(focus_);
    if (edit == nullptr || !edit->IsKeyCapture() || virtualKey == 0) {
        return false;
    }
    const auto it = std::find(capturedKeysDown_.begin(), capturedKeysDown_.end(), virtualKey);
    if (down) {
        // A repeated press of a held key notifies again without a second list entry.
        if (it == capturedKeysDown_.end()) {
            capturedKeysDown_.push_back(virtualKey);
        }
    } else if (it == capturedKeysDown_.end()) {
        return false;
    } else {
        capturedKeysDown_.erase(it);
    }
    SendNotify(focus_, notify::kKeyCapture, virtualKey, down ? 1 : 0);
    return true;
}

// Handlers run in the order added and the first one that sets handled decides the result.
void CPaintManagerUI::AddMessageHandler(MessageHandler handler) {
    handlers_.push_back(std::move(handler));
}

// The hook is copied under the lock and called outside it, because a hook that posted a message
// would otherwise deadlock on queueMutex_.
void CPaintManagerUI::Wake() {
    std::function<void()> hook;
    {
        std::lock_guard lock(queueMutex_);
        hook = wakeHook_;
    }
    if (hook) {
        hook();
    }
}

// After Shutdown posted messages are dropped silently.
void CPaintManagerUI::PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard lock(queueMutex_);
        if (shutDown_) {
            return;
        }
        queue_.push_back({msg, wParam, lParam, nullptr});
    }
    Wake();
}

// 0 when no handler sets handled.
LRESULT CPaintManagerUI::Handle(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    for (MessageHandler& h : handlers_) {
        bool handled = false;
        const LRESULT result = h(msg, wParam, lParam, handled);
        if (handled) {
            return result;
        }
    }
    return 0;
}

// On the UI thread the handlers run directly, since waiting on its own queue would never finish.
LRESULT CPaintManagerUI::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (OnUiThread()) {
        return Handle(msg, wParam, lParam);
    }
    Waiter waiter;
    {
        std::unique_lock lock(queueMutex_);
        if (shutDown_) {
            return 0;
        }
        queue_.push_back({msg, wParam, lParam, &waiter});
    }
    Wake();
    std::unique_lock lock(queueMutex_);
    queueDone_.wait(lock, [&] { return waiter.done || shutDown_; });
    // The Waiter is on this stack, so its message must leave the queue before returning.
    if (!waiter.done) {
        // Cancelled by the window closing: take the message back out.
        std::erase_if(queue_, [&](const Message& m) { return m.waiter == &waiter; });
        return 0;
    }
    return waiter.result;
}

// The lock is released while a handler runs, so handlers and other threads can keep posting. The
// result is written under the lock before notify_all so the waiting sender's predicate sees it.
// Returns messages plus notifications handled.
int CPaintManagerUI::ProcessMessages() {
    int handled = 0;
    for (;;) {
        Message m{};
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty()) {
                break;
            }
            m = queue_.front();
            queue_.pop_front();
        }
        const LRESULT result = Handle(m.msg, m.wParam, m.lParam);
        if (m.waiter != nullptr) {
            std::lock_guard lock(queueMutex_);
            m.waiter->result = result;
            m.waiter->done = true;
            queueDone_.notify_all();
        }
        ++handled;
    }
    // Notifications queued by these notifiers are delivered in this same loop.
    while (!asyncNotifications_.empty()) {
        TNotifyUI n = asyncNotifications_.front();
        asyncNotifications_.pop_front();
        SendNotify(n, false);
        ++handled;
    }
    return handled;
}

void CPaintManagerUI::SetWakeUpHook(std::function<void()> hook) {
    std::lock_guard lock(queueMutex_);
    wakeHook_ = std::move(hook);
}

// Messages with a waiter stay queued; their senders wake, see shutDown_ and remove them
// themselves.
void CPaintManagerUI::Shutdown() {
    std::lock_guard lock(queueMutex_);
    shutDown_ = true;
    // Posted messages are dropped; waiting senders are released with 0.
    std::erase_if(queue_, [](const Message& m) { return m.waiter == nullptr; });
    queueDone_.notify_all();
}

bool CPaintManagerUI::IsShutDown() const {
    std::lock_guard lock(queueMutex_);
    return shutDown_;
}

// Afterwards SendMessage from this thread runs its handlers directly.
void CPaintManagerUI::BindToCurrentThread() {
    uiThread_ = std::this_thread::get_id();
}

bool CPaintManagerUI::OnUiThread() const {
    return std::this_thread::get_id() == uiThread_;
}

}  // namespace vextar::ui
