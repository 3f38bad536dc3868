/*
 * Hosts a CPaintManagerUI's control tree in a QWidget. Qt's paint, resize, mouse, wheel, key and
 * tooltip events are turned into calls on the manager. After each input, AfterInput places a
 * QLineEdit overlay over the focused edit control and re-arms a single-shot QTimer from the
 * manager's next timer delay. The manager's wake-up hook, which may run on any thread, queues
 * OnWake onto this window's thread to handle posted messages. Keys go either to a key-capture
 * edit, with press and release paired by scan code, or to the manager as key codes and characters.
 * The file also installs the combo drop-down menu and parents native child widgets.
 */
#include "ui/qt/qt_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QHelpEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "ui/controls.h"
#include "ui/virtual_keys.h"
#include "ui/widgets/widgets.h"

namespace vextar::ui {

namespace {

// Fractional coordinates are truncated toward zero.
UiPoint ToPoint(const QPointF& p) {
    return {static_cast<int>(p.x()), static_cast<int>(p.y())};
}

}  // namespace

// 0 means the key has no code here. keyPressEvent then falls back to the event's text. Backtab
// also gives Tab, since Shift travels separately in the key state.
uint32_t KeyCodeFromQt(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return kKeyReturn;
        case Qt::Key_Escape:
            return kKeyEscape;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return kKeyTab;
        case Qt::Key_Left:
            return kKeyLeft;
        case Qt::Key_Right:
            return kKeyRight;
        case Qt::Key_Up:
            return kKeyUp;
        case Qt::Key_Down:
            return kKeyDown;
        case Qt::Key_Backspace:
            return kKeyBack;
        case Qt::Key_Delete:
            return kKeyDelete;
        case Qt::Key_Space:
            return ' ';
        default:
            return 0;
    }
}

// Tries the key's physical place, then its keysym, then the Qt key. A result of 0 comes only from
// the last step's default case.
uint32_t VirtualKeyFromQt(const QKeyEvent& event) {
    // The key's place first: a shifted or another layout's character still
    // names the key it is on.
    if (const uint32_t byPlace = VirtualKeyFromXKeycode(event.nativeScanCode())) {
        return byPlace;
    }
    if (event.nativeVirtualKey() != 0) {
        return VirtualKeyFromKeysym(event.nativeVirtualKey());
    }
    // No keysym (the offscreen platform): the Qt key. Letters and digits
    // have the code of their upper-case character, as Qt's keys do.
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return static_cast<uint32_t>(key);
    }
    switch (key) {
        case Qt::Key_Enter:
            return kVkKeypadEnter;
        case Qt::Key_Shift:
            return 160;  // the left one
        case Qt::Key_Control:
            return 162;
        case Qt::Key_Alt:
            return 164;
        default:
            return KeyCodeFromQt(key);  // their codes are the virtual-key codes
    }
}

// Only Shift, Control and Alt are carried; any other modifier is dropped.
uint16_t KeyStateFromQt(Qt::KeyboardModifiers m) {
    uint16_t state = kKeyNone;
    if (m.testFlag(Qt::ShiftModifier)) {
        state |= kKeyShift;
    }
    if (m.testFlag(Qt::ControlModifier)) {
        state |= kKeyControl;
    }
    if (m.testFlag(Qt::AltModifier)) {
        state |= kKeyAlt;
    }
    return state;
}

// This constructor creates the manager and owns it, so the destructor shuts it down.
CQtWindow::CQtWindow(QWidget* parent)
    : QWidget(parent),
      owned_(std::make_unique<CPaintManagerUI>()),
      manager_(*owned_),
      images_(manager_) {
    Setup();
}

CQtWindow::CQtWindow(CPaintManagerUI& manager, QWidget* parent)
    : QWidget(parent), manager_(manager), images_(manager_) {
    // A shared manager is never rescaled on a screen change, because event checks this flag before
    // calling ApplyScreenDpi.
    followScreenDpi_ = false;
    Setup();
}

void CQtWindow::Setup() {
    // Mouse tracking makes moves arrive with no button held, which hot tracking and the cursor
    // need. StrongFocus lets the widget take keys. The opaque-paint attribute holds because
    // paintEvent fills its dirty area itself.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    manager_.AddNotifier(this);
    manager_.SetImageSizeProvider([this](const std::string& file) { return images_.Size(file); });
    manager_.SetInvalidateHook([this](const UiRect& rc) { update(ToQRect(rc)); });
    // Worker threads post and send to the tree; timers ask for a look.
    manager_.SetWakeUpHook([this] {
        // The queued connection runs OnWake on this object's thread, whichever thread called the
        // hook.
        QMetaObject::invokeMethod(
            this, [this] { OnWake(); }, Qt::QueuedConnection);
    });
    // Single shot: after each firing, AfterInput arms the timer again for whatever is due next.
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        manager_.ProcessTimers();
        AfterInput();
    });
    InstallComboDropDown();
}

// Every hook captures this, so all of them are cleared before the widget goes away.
CQtWindow::~CQtWindow() {
    // No worker may wait on a window that is gone; a manager owned by
    // someone else lives on and only forgets this window.
    if (owned_) {
        manager_.Shutdown();
    }
    manager_.SetWakeUpHook(nullptr);
    manager_.SetInvalidateHook(nullptr);
    manager_.SetImageSizeProvider(nullptr);
    manager_.RemoveNotifier(this);
}

// Returns false only for a null root. The window attributes are read in DPI-scaled form:
// size="400,300" at DPI 144 resizes to 600 by 450.
bool CQtWindow::AttachTree(std::unique_ptr<CControlUI> root, const CDialogBuilder& builder) {
    if (!root) {
        return false;
    }
    manager_.AttachDialog(std::move(root));
    const auto& attributes = builder.WindowAttributes();
    if (const auto it = attributes.find("size"); it != attributes.end()) {
        if (const auto size = ParseSize(it->second)) {
            resize(manager_.Scale(size->cx), manager_.Scale(size->cy));
        }
    }
    if (const auto it = attributes.find("mininfo"); it != attributes.end()) {
        if (const auto size = ParseSize(it->second)) {
            setMinimumSize(manager_.Scale(size->cx), manager_.Scale(size->cy));
        }
    }
    // The client size is set after the resize, so the manager lays out at the final size. Timers
    // are scheduled after "windowinit", so any timer set while handling it is armed.
    manager_.SetClientSize({width(), height()});
    manager_.SendNotify(manager_.GetRoot(), "windowinit");
    ScheduleTimers();
    update();
    return true;
}

bool CQtWindow::LoadSkin(std::string_view file, IDialogBuilderCallback* callback,
                         std::string* error) {
    CDialogBuilder builder;
    // The builder is local. AttachTree reads its window attributes before it goes out of scope.
    return AttachTree(builder.Create(file, callback, &manager_, error), builder);
}

bool CQtWindow::LoadSkinFromString(std::string_view xml, IDialogBuilderCallback* callback,
                                   std::string* error) {
    CDialogBuilder builder;
    return AttachTree(builder.CreateFromString(xml, callback, &manager_, error), builder);
}

// The window's own handler sees each notification before the pump does.
void CQtWindow::Notify(TNotifyUI& msg) {
    if (handler_) {
        handler_(msg);
    }
    pump_.NotifyPump(msg);
}

// Blocks in a nested event loop until the widget is destroyed or, checked every 50 ms, no longer
// visible. It always returns 0.
int CQtWindow::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    QObject::connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (!isVisible()) {
            loop.quit();
        }
    });
    poll.start(50);
    loop.exec();
    return 0;
}

void CQtWindow::CenterWindow() {
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // The window is centred on the screen's available area. Without a screen, it stays where
        // it is.
        move(area.center() - rect().center());
    }
}

// Picks the step nearest to the screen's logical DPI, keeping the earlier one on a tie: 108 is 12
// away from both 96 and 120 and stays 96, while 110 becomes 120.
void CQtWindow::ApplyScreenDpi() {
    if (const QScreen* s = screen()) {
        static constexpr int kSteps[] = {48, 72, 96, 120, 144, 168, 192};
        const double dpi = s->logicalDotsPerInch();
        int best = 96;
        for (int step : kSteps) {
            if (std::abs(step - dpi) < std::abs(best - dpi)) {
                best = step;
            }
        }
        manager_.SetDPI(best);
    }
}

// Paints the whole tree off-screen on white at the widget's current size. The client size is set
// first so the layout matches.
QImage CQtWindow::RenderToImage() {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QtRenderTarget target(painter, images_);
    manager_.SetClientSize({width(), height()});
    manager_.Paint(target, {0, 0, width(), height()});
    painter.end();
    return image;
}

void CQtWindow::paintEvent(QPaintEvent* event) {
    // The tree follows the client size, also when a resize of a window that
    // was hidden again before the window system confirmed it never came as
    // a resize event.
    FollowClientSize();
    QPainter painter(this);
    const QRect dirty = event->rect();
    // With the opaque-paint attribute, Qt does not clear the dirty area, so it is filled with the
    // window colour before the tree paints over it.
    painter.fillRect(dirty, palette().window());
    QtRenderTarget target(painter, images_);
    manager_.Paint(target, FromQRect(dirty));
    (void)manager_.TakeInvalidRect();
    if (overlay_ != nullptr && overlayEdit_ != nullptr) {
        // The overlay is placed again after painting, so it follows an edit that moved in a
        // layout.
        overlay_->setGeometry(ToQRect(overlayEdit_->GetPos()));
    }
}

void CQtWindow::resizeEvent(QResizeEvent*) {
    manager_.SetClientSize({width(), height()});
    manager_.UpdateLayout();
    // "windowsize" is sent after the layout, so its handlers see the new positions.
    manager_.SendNotify(manager_.GetRoot(), "windowsize");
    SyncOverlay();
}

void CQtWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FollowClientSize();
}

void CQtWindow::FollowClientSize() {
    // Nothing happens when the size already matches, so a paint after each resize does not lay out
    // again.
    if (manager_.GetClientSize() != UiSize{width(), height()}) {
        manager_.SetClientSize({width(), height()});
        manager_.UpdateLayout();
        SyncOverlay();
        update();  // all of it, not only what was asked for
    }
}

void CQtWindow::mouseMoveEvent(QMouseEvent* event) {
    const UiPoint pt = ToPoint(event->position());
    manager_.OnMouseMove(pt, KeyStateFromQt(event->modifiers()));
    // The cursor is chosen at the new point after the manager has updated its hot control.
    UpdateCursor(pt);
    AfterInput();
}

void CQtWindow::mousePressEvent(QMouseEvent* event) {
    // A popup holds the mouse while it is open: a press outside it closes
    // it, as the window system's own popups do.
    if (windowType() == Qt::Popup && !rect().contains(event->position().toPoint())) {
        close();
        return;
    }
    const UiPoint pt = ToPoint(event->position());
    // Left presses go to OnButtonDown and right presses to OnRightButtonDown. Other buttons reach
    // the manager only through AfterInput.
    if (event->button() == Qt::LeftButton) {
        manager_.OnButtonDown(pt, KeyStateFromQt(event->modifiers()));
    } else if (event->button() == Qt::RightButton) {
        manager_.OnRightButtonDown(pt);
    }
    AfterInput();
}

void CQtWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button's release is passed on, matching the presses OnButtonDown gets.
    if (event->button() == Qt::LeftButton) {
        manager_.OnButtonUp(ToPoint(event->position()), KeyStateFromQt(event->modifiers()));
    }
    AfterInput();
}

void CQtWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        manager_.OnDoubleClick(ToPoint(event->position()), KeyStateFromQt(event->modifiers()));
    }
    AfterInput();
}

void CQtWindow::wheelEvent(QWheelEvent* event) {
    // Only the vertical wheel is used. Qt reports a usual notch as 120.
    manager_.OnScrollWheel(ToPoint(event->position()), event->angleDelta().y());
    AfterInput();
}

void CQtWindow::contextMenuEvent(QContextMenuEvent* event) {
    manager_.OnContextMenu({event->pos().x(), event->pos().y()});
    AfterInput();
}

void CQtWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes an open popup, whichever window the key reached (without
    // a window manager the keyboard may stay with the window under it).
    if (event->key() == Qt::Key_Escape) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            AfterInput();
            return;
        }
    }
    // While a key-capture edit has the focus, every press goes to it and the manager sees no key
    // down or character.
    if (FocusedKeyCapture() != nullptr) {
        CaptureKey(event, true);
        AfterInput();
        return;
    }
    if (const uint32_t key = KeyCodeFromQt(event->key())) {
        manager_.OnKeyDown(key, KeyStateFromQt(event->modifiers()));
    } else if (!event->text().isEmpty()) {
        for (const char32_t c : event->text().toUcs4()) {
            manager_.OnChar(static_cast<uint32_t>(c));
        }
    } else {
        QWidget::keyPressEvent(event);
    }
    AfterInput();
}

void CQtWindow::keyReleaseEvent(QKeyEvent* event) {
    // Releases matter only to a key-capture edit. The rest go to QWidget's default handling.
    if (FocusedKeyCapture() != nullptr) {
        CaptureKey(event, false);
        AfterInput();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// Null unless the focused control is an edit in key-capture mode whose whole ancestor chain is
// visible.
CEditUI* CQtWindow::FocusedKeyCapture() const {
    auto* edit = dynamic_cast<CEditUI*>(manager_.GetFocus());
    if (edit == nullptr || !edit->IsKeyCapture()) {
        return nullptr;
    }
    // An edit whose panel was hidden takes no keys.
    for (const CControlUI* c = edit; c != nullptr; c = c->GetParent()) {
        if (!c->IsVisible()) {
            return nullptr;
        }
    }
    return edit;
}

void CQtWindow::CaptureKey(const QKeyEvent* event, bool down) {
    // Auto-repeated presses and releases are dropped, so a held key sends one press and one
    // release.
    if (event->isAutoRepeat()) {
        return;
    }
    const quint32 native = event->nativeScanCode();
    // capturedKeys_ pairs a native scan code with the code sent at its press. A second press of
    // the same scan code replaces the stored code.
    const auto held = std::find_if(capturedKeys_.begin(), capturedKeys_.end(),
                                   [native](const auto& k) { return k.first == native; });
    uint32_t code = 0;
    if (down) {
        code = VirtualKeyFromQt(*event);
        if (native != 0 && held != capturedKeys_.end()) {
            held->second = code;
        } else if (native != 0) {
            capturedKeys_.emplace_back(native, code);
        }
    } else if (native != 0 && held != capturedKeys_.end()) {
        // The code of the press: Shift let go first turns "!" back into "1".
        code = held->second;
        capturedKeys_.erase(held);
    } else {
        code = VirtualKeyFromQt(*event);
    }
    (void)manager_.OnCapturedKey(code, down);
}

bool CQtWindow::eventFilter(QObject* watched, QEvent* event) {
    // The overlay line edit would otherwise keep Tab and Escape. They are sent to the manager as
    // key downs and swallowed, so Qt's focus does not move.
    if (watched == overlay_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape) {
            manager_.OnKeyDown(KeyCodeFromQt(key));
            AfterInput();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CQtWindow::leaveEvent(QEvent*) {
    manager_.OnMouseLeaveWindow();
    AfterInput();
}

void CQtWindow::closeEvent(QCloseEvent* event) {
    // Accepting lets Qt hide the window, which ShowModal's poll notices.
    closing_ = true;
    event->accept();
}

bool CQtWindow::event(QEvent* event) {
    // A key-capture edit takes every key: Tab does not move Qt's focus, and
    // no shortcut of the application takes a key from it.
    if (FocusedKeyCapture() != nullptr) {
        switch (event->type()) {
            // Accepting the shortcut override makes Qt deliver the key as a normal KeyPress
            // instead of firing an application shortcut.
            case QEvent::ShortcutOverride:
                event->accept();
                return true;
            case QEvent::KeyPress:
                // Handling the key here bypasses QWidget::event, where Tab would move Qt's focus.
                keyPressEvent(static_cast<QKeyEvent*>(event));
                return true;
            case QEvent::KeyRelease:
                keyReleaseEvent(static_cast<QKeyEvent*>(event));
                return true;
            default:
                break;
        }
    }
    if (event->type() == QEvent::ToolTip) {
        // The tooltip comes from the control under the pointer. When there is none, or its tooltip
        // is empty, any shown tip is hidden. The event is always taken.
        auto* help = static_cast<QHelpEvent*>(event);
        const CControlUI* c = manager_.FindControl(UiPoint{help->pos().x(), help->pos().y()});
        if (c != nullptr && !c->GetToolTip().empty()) {
            QToolTip::showText(help->globalPos(), QString::fromStdString(c->GetToolTip()), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    // When the window moves to another screen, the DPI is taken from the new screen if this window
    // follows it.
    if (event->type() == QEvent::ScreenChangeInternal && followScreenDpi_) {
        ApplyScreenDpi();
    }
    return QWidget::event(event);
}

// Only a CHandImgSelectButtonUI picks its own cursor; an edit shows the I-beam, and anything else
// the arrow. Size and SizeAll share one shape. The cursor is set only when it changes.
void CQtWindow::UpdateCursor(UiPoint pt) {
    const CControlUI* c = manager_.FindControl(pt);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (const auto* select = dynamic_cast<const CHandImgSelectButtonUI*>(c)) {
        switch (select->GetCursor()) {
            case CursorKind::IBeam:
                shape = Qt::IBeamCursor;
                break;
            case CursorKind::Wait:
                shape = Qt::WaitCursor;
                break;
            case CursorKind::Cross:
                shape = Qt::CrossCursor;
                break;
            case CursorKind::UpArrow:
                shape = Qt::UpArrowCursor;
                break;
            case CursorKind::Size:
            case CursorKind::SizeAll:
                shape = Qt::SizeAllCursor;
                break;
            case CursorKind::SizeNwse:
                shape = Qt::SizeFDiagCursor;
                break;
            case CursorKind::SizeNesw:
                shape = Qt::SizeBDiagCursor;
                break;
            case CursorKind::SizeWe:
                shape = Qt::SizeHorCursor;
                break;
            case CursorKind::SizeNs:
                shape = Qt::SizeVerCursor;
                break;
            case CursorKind::No:
                shape = Qt::ForbiddenCursor;
                break;
            case CursorKind::Hand:
                shape = Qt::PointingHandCursor;
                break;
            default:
                break;
        }
    } else if (dynamic_cast<const CEditUI*>(c) != nullptr) {
        shape = Qt::IBeamCursor;
    }
    if (cursor().shape() != shape) {
        setCursor(shape);
    }
}

// The overlay goes first, since input may have moved the focus. Then the timer is armed for
// whatever the input scheduled.
void CQtWindow::AfterInput() {
    SyncOverlay();
    ScheduleTimers();
}

void CQtWindow::ScheduleTimers() {
    const int64_t delay = manager_.NextTimerDelay();
    if (delay < 0) {
        timer_.stop();
        return;
    }
    // The delay is capped at 1 << 30 ms, about 12.4 days, to fit QTimer's int. A delay of 0 fires
    // on the next pass of the event loop.
    timer_.start(static_cast<int>(std::min<int64_t>(delay, 1 << 30)));
}

// Runs on the window's thread, as queued by the wake-up hook.
void CQtWindow::OnWake() {
    manager_.ProcessMessages();
    AfterInput();
}

void CQtWindow::SyncOverlay() {
    auto* edit = dynamic_cast<CEditUI*>(manager_.GetFocus());
    // A key-capture edit has no editor: the window keeps the keyboard.
    if (edit != nullptr &&
        (edit->IsKeyCapture() || !edit->IsVisible() || edit->GetPos().IsEmpty())) {
        edit = nullptr;
    }
    if (FocusedKeyCapture() != nullptr && !hasFocus()) {
        // A key-capture edit needs the window itself to hold Qt's keyboard focus.
        setFocus();
    }
    // Nothing changes while the same edit keeps the focus, so the overlay keeps its text and
    // cursor.
    if (edit == overlayEdit_) {
        return;
    }
    if (overlay_ != nullptr) {
        overlay_->hide();
        // deleteLater, because this may run inside the overlay's own returnPressed handler through
        // AfterInput.
        overlay_->deleteLater();
        overlay_ = nullptr;
    }
    overlayEdit_ = edit;
    if (edit == nullptr) {
        // With no edit, the window takes the keyboard back from the destroyed overlay.
        setFocus();
        return;
    }
    // A real line editor over the edit control while it has the focus; what
    // the user types goes through the control's own rules.
    overlay_ = new QLineEdit(this);
    overlay_->setFrame(false);
    overlay_->setGeometry(ToQRect(edit->GetPos()));
    // A maximum of 0 or less leaves the length unlimited.
    if (edit->GetMaxChar() > 0) {
        overlay_->setMaxLength(edit->GetMaxChar());
    }
    if (edit->IsNumberOnly()) {
        // Number-only allows digits only, including an empty text.
        overlay_->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]*")), overlay_));
    }
    overlay_->setReadOnly(edit->IsReadOnly());
    overlay_->setEchoMode(edit->IsPassword() ? QLineEdit::Password : QLineEdit::Normal);
    QFont font(QString::fromStdString(manager_.GetFont(edit->GetFont()).face));
    // The font's stored size is scaled to the window's DPI, as DrawText's callers get it.
    font.setPixelSize(manager_.Scale(manager_.GetFont(edit->GetFont()).size));
    overlay_->setFont(font);
    overlay_->setText(QString::fromStdString(edit->GetText()));
    // textEdited comes only from the user, not from setText, so writing back the control's kept
    // text does not loop.
    QObject::connect(overlay_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (overlayEdit_ == nullptr) {
            return;
        }
        // The control applies its own rules. When it keeps something other than what was typed,
        // the overlay shows what was kept.
        const std::string kept = overlayEdit_->SetTextFromUser(text.toStdString());
        if (QString::fromStdString(kept) != text) {
            overlay_->setText(QString::fromStdString(kept));
        }
    });
    QObject::connect(overlay_, &QLineEdit::returnPressed, this, [this] {
        if (overlayEdit_ != nullptr) {
            manager_.OnKeyDown(kKeyReturn);
            if (overlay_ != nullptr && overlayEdit_ != nullptr) {
                // The control's text is shown again in case the Return handling changed it.
                overlay_->setText(QString::fromStdString(overlayEdit_->GetText()));
            }
            AfterInput();  // Enter left the edit: its overlay goes
        }
    });
    // The filter sends Tab and Escape to eventFilter above.
    overlay_->installEventFilter(this);
    overlay_->show();
    overlay_->setFocus();
}

void CQtNativeChild::SetVisible(bool visible) {
    // The widget is parented to the window only when first needed, and again if its parent
    // changed.
    if (widget_->parentWidget() != window_) {
        widget_->setParent(window_);
    }
    widget_->setVisible(visible);
}

void CQtNativeChild::SetGeometry(const UiRect& rc) {
    if (widget_->parentWidget() != window_) {
        widget_->setParent(window_);
        // Qt hides a widget when it is reparented, so it is shown again here.
        widget_->show();
    }
    widget_->setGeometry(ToQRect(rc));
}

// Installs one hook for every combo. It shows a blocking menu of the items, with the current one
// checked, at the combo's bottom-left, and applies the choice afterwards.
void InstallComboDropDown() {
    CComboUI::SetDropDownHook([](CComboUI* combo) {
        CPaintManagerUI* manager = combo->GetManager();
        QMenu menu;
        if (manager != nullptr) {
            // The window's text size at its DPI.
            QFont font = menu.font();
            // 14 pixels scaled by DPI: at 144 the menu text is 21 pixels.
            font.setPixelSize(14 * manager->GetDPI() / 96);
            menu.setFont(font);
        }
        for (int i = 0; i < combo->GetCount(); ++i) {
            QAction* action =
                menu.addAction(QString::fromStdString(combo->GetItemAt(i)->GetText()));
            action->setData(i);
            action->setCheckable(true);
            action->setChecked(i == combo->GetCurSel());
        }
        // The window that shows the combo (the active window may be none
        // without a window manager, or another one).
        QWidget* window = nullptr;
        // The loop does not stop at a match, so the last visible window of this manager is used.
        // Without one, the active window is tried, and then the combo's own coordinates.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* host = dynamic_cast<CQtWindow*>(top);
                host != nullptr && &host->Manager() == manager && host->isVisible()) {
                window = host;
            }
        }
        if (window == nullptr) {
            window = QApplication::activeWindow();
        }
        const UiRect& rc = combo->GetPos();
        const QPoint at = window != nullptr ? window->mapToGlobal(QPoint(rc.left, rc.bottom))
                                            : QPoint(rc.left, rc.bottom);
        menu.setMinimumWidth(rc.Width());
        if (QAction* chosen = menu.exec(at);
            chosen != nullptr && manager != nullptr && !manager->IsShutDown()) {
            combo->SelectItem(chosen->data().toInt(), false, true);
        }
    });
}

}  // namespace vextar::ui
