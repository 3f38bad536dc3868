/*
 * Binds the application's windows to Qt widgets. QtAppView is a frameless widget that stands in
 * for one CAppWindow: its window flags come from the ViewStyle, its geometry calls map onto
 * QWidget calls, and Qt's activation, hover, leave, close and Escape events go back to the
 * CAppWindow or are posted as window messages to its manager. QtWindowSystem creates those views,
 * giving each its owner's widget as Qt parent. It also runs modal shows, screen and cursor
 * queries, menus, one tray icon at a time, file dialogs and quitting. QtFontRegistrar adds and
 * removes fonts through Qt's application font database.
 */
#include "app/qt/qt_window_system.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <string_view>

#include "app/qt/file_dialog.h"
#include "bus/window_messages.h"
#include "platform/log.h"
#include "ui/qt/menu_wnd.h"
#include "ui/qt/qt_render_target.h"

namespace vextar::app {

namespace {

// Gives null both for a null window and for a window whose view is not a QtAppView, so a view or
// dialog made for it becomes a top-level widget.
QWidget* WidgetOf(CAppWindow* window) {
    if (window == nullptr) {
        return nullptr;
    }
    return dynamic_cast<QtAppView*>(window->View());
}

// The chosen file of a modal run, or nothing when cancelled or empty.
std::optional<std::string> RunFileDialog(std::unique_ptr<QFileDialog> made) {
    // An owner that goes while the dialog runs takes the dialog with it.
    const QPointer<QFileDialog> dialog(made.release());
    const int result = dialog->exec();
    // exec runs a nested event loop, and the guarded pointer turns null if the dialog was
    // destroyed during it, so nothing is read from a freed dialog.
    if (dialog.isNull()) {
        return std::nullopt;
    }
    // Only the first selected file is used; value(0) gives an empty string when none was selected,
    // and that empty string becomes nullopt below.
    const QString file = result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    // The unique_ptr gave up ownership above, so the dialog is deleted here by hand.
    delete dialog.data();
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return file.toStdString();
}

}  // namespace

// Popup (closeOnFocusLoss) wins over toolWindow, which becomes Dialog with an owner and Tool
// without one; topmost and noActivate can combine with any of these.
QtAppView::QtAppView(CAppWindow& window, QWidget* owner, const ViewStyle& style)
    : ui::CQtWindow(window.Manager(), owner), window_(window) {
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    if (style.closeOnFocusLoss) {
        flags |= Qt::Popup;
    } else if (style.toolWindow) {
        flags |= owner != nullptr ? Qt::Dialog : Qt::Tool;
    } else {
        flags |= Qt::Window;
    }
    if (style.topmost) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    setWindowFlags(flags);
    if (style.noActivate) {
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    setWindowTitle(QString::fromStdString(window.Title()));
    const ui::UiSize size = window.LayoutSize();
    // The layout size is scaled by the manager; a zero or negative size keeps Qt's default, and
    // either way the resulting widget size is reported as the client size.
    if (size.cx > 0 && size.cy > 0) {
        resize(window.Manager().Scale(size.cx), window.Manager().Scale(size.cy));
    }
    window.Manager().SetClientSize({width(), height()});
}

QtAppView::~QtAppView() = default;

void QtAppView::Show(bool show) {
    if (show) {
        // A minimised window is restored to its normal state rather than shown again as it was.
        if (isMinimized()) {
            showNormal();
        } else {
            QWidget::show();
        }
    } else {
        hide();
    }
}

bool QtAppView::IsVisible() const {
    return isVisible();
}

bool QtAppView::IsMinimised() const {
    return isMinimized();
}

bool QtAppView::IsMaximised() const {
    return isMaximized();
}

void QtAppView::Command(SysCommand command) {
    switch (command) {
        case SysCommand::Minimise:
            showMinimized();
            break;
        case SysCommand::Maximise:
            showMaximized();
            break;
        case SysCommand::Restore:
            showNormal();
            break;
    }
}

void QtAppView::Resize(ui::UiSize pixels) {
    // A top-level window is laid out for the size it is given (the main
    // window's DPI step gives its layout size): it is never made smaller.
    if (windowType() == Qt::Window) {
        setMinimumSize(pixels.cx, pixels.cy);
    }
    resize(pixels.cx, pixels.cy);
}

void QtAppView::Move(ui::UiPoint topLeft) {
    move(topLeft.x, topLeft.y);
}

ui::UiRect QtAppView::WindowRect() const {
    return ui::FromQRect(geometry());
}

// Centres on a visible owner, else on the screen's available area; with neither the window stays
// put. For example, an area of 1920x1080 at the origin centres at (959,539), so an 800x600 window
// (centre 399,299) moves to (560,240).
void QtAppView::Center() {
    QRect area;
    if (const QWidget* owner = parentWidget(); owner != nullptr && owner->isVisible()) {
        area = owner->geometry();
    } else if (const QScreen* s = screen()) {
        area = s->availableGeometry();
    }
    if (!area.isNull()) {
        move(area.center() - rect().center());
    }
}

// A hidden window is shown first so that raising and activating it takes effect.
void QtAppView::BringToFront() {
    if (!isVisible()) {
        QWidget::show();
    }
    raise();
    activateWindow();
}

ui::UiRect QtAppView::MonitorRect() const {
    const QScreen* s = screen();
    // With no screen, a 1024x768 rectangle at the origin is reported.
    return s != nullptr ? ui::FromQRect(s->geometry()) : ui::UiRect{0, 0, 1024, 768};
}

void QtAppView::Close() {
    close();
}

void QtAppView::closeEvent(QCloseEvent* event) {
    ui::CQtWindow::closeEvent(event);
    // closed_ lets OnViewClosed run once even when Qt delivers more than one close event.
    if (!closed_) {
        closed_ = true;
        window_.OnViewClosed();
    }
}

void QtAppView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        // The message is posted, not sent, with 1 for becoming active and 0 for losing activation.
        window_.Manager().PostMessage(WM_ACTIVATE, isActiveWindow() ? 1 : 0, 0);
    }
    ui::CQtWindow::changeEvent(event);
}

void QtAppView::enterEvent(QEnterEvent* event) {
    window_.Manager().PostMessage(WM_MOUSEHOVER, 0, 0);
    ui::CQtWindow::enterEvent(event);
}

void QtAppView::leaveEvent(QEvent* event) {
    window_.Manager().PostMessage(WM_MOUSELEAVE, 0, 0);
    ui::CQtWindow::leaveEvent(event);
}

void QtAppView::mousePressEvent(QMouseEvent* event) {
    // The caption moves the window, except where a control takes the click.
    const int caption = window_.Manager().Scale(window_.CaptionHeight());
    const QPoint p = event->position().toPoint();
    // Only a left press inside the scaled caption can start a move; Button, Option and Edit
    // controls keep their clicks, and if the system move does not start the press goes to the base
    // class.
    if (event->button() == Qt::LeftButton && p.y() < caption) {
        const ui::CControlUI* hit = window_.Manager().FindControl(ui::UiPoint{p.x(), p.y()});
        const bool takesClicks =
            hit != nullptr && (hit->GetClass() == "Button" || hit->GetClass() == "Option" ||
                               hit->GetClass() == "Edit");
        if (!takesClicks && windowHandle() != nullptr && windowHandle()->startSystemMove()) {
            return;
        }
    }
    ui::CQtWindow::mousePressEvent(event);
}

void QtAppView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // An open popup goes first: it holds the keyboard while it is open.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        // Without an open popup, Escape goes to the application window and is not passed to the
        // base class.
        window_.OnEscape();
        return;
    }
    ui::CQtWindow::keyPressEvent(event);
}

QtWindowSystem::QtWindowSystem() = default;
QtWindowSystem::~QtWindowSystem() = default;

std::unique_ptr<IWindowView> QtWindowSystem::CreateView(CAppWindow& window, CAppWindow* owner,
                                                        const ViewStyle& style) {
    // The owner's widget becomes the Qt parent, which Center and the dialog/tool choice in the
    // constructor rely on.
    return std::make_unique<QtAppView>(window, WidgetOf(owner), style);
}

void QtWindowSystem::RunModal(CAppWindow& window, CAppWindow*) {
    // The owner argument is unused; the view is centred before ShowModal so it appears already in
    // place.
    auto* view = dynamic_cast<QtAppView*>(window.View());
    if (view == nullptr) {
        return;
    }
    view->Center();
    view->ShowModal();
}

ui::UiSize QtWindowSystem::PrimaryScreenSize() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    // An empty size is returned when there is no primary screen.
    return s != nullptr ? ui::UiSize{s->size().width(), s->size().height()} : ui::UiSize{};
}

ui::UiPoint QtWindowSystem::CursorPosition() const {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

std::optional<ui::UiRect> QtWindowSystem::TaskbarRect() const {
    // A panel shows as the part of the screen its windows may not use.
    const QScreen* s = QGuiApplication::primaryScreen();
    if (s == nullptr) {
        return std::nullopt;
    }
    const QRect full = s->geometry();
    const QRect avail = s->availableGeometry();
    // Only a bottom or right panel is found, and bottom is checked first. Example: full 1920x1080
    // with available bottom 1039 gives {0,1040,1920,1080}, right and bottom exclusive.
    if (avail.bottom() < full.bottom()) {
        return ui::UiRect{full.left(), avail.bottom() + 1, full.right() + 1, full.bottom() + 1};
    }
    if (avail.right() < full.right()) {
        return ui::UiRect{avail.right() + 1, full.top(), full.right() + 1, full.bottom() + 1};
    }
    return std::nullopt;
}

bool QtWindowSystem::HasWindowManager() const {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr) {
        return true;  // not X11: Wayland compositors and the offscreen host place windows
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen == nullptr) {
        return true;
    }
    constexpr std::string_view kCheck = "_NET_SUPPORTING_WM_CHECK";
    // only_if_exists is 1, so the atom is looked up but never created; XCB_ATOM_NONE then means no
    // client has ever interned the name.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<uint16_t>(kCheck.size()), kCheck.data()), nullptr);
    if (atom == nullptr) {
        return true;
    }
    const xcb_atom_t check = atom->atom;
    std::free(atom);
    if (check == XCB_ATOM_NONE) {
        return false;  // never announced by anyone
    }
    // Reads one 32-bit unit of type WINDOW from the root window; a missing reply or empty value
    // counts as no window manager, while earlier failures count as having one.
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool announced = property != nullptr && xcb_get_property_value_length(property) > 0;
    std::free(property);
    return announced;
}

std::string QtWindowSystem::ShowMenu(const ui::CPaintManagerUI& manager, std::string_view file,
                                     ui::UiPoint at) {
    std::string error;
    std::string item = ui::CMenuWnd::Show(manager, file, QPoint(at.x, at.y), &error);
    // An empty item with no error means the menu was dismissed, which is not logged.
    if (item.empty() && !error.empty()) {
        VEXTAR_LOG_ERROR("menu %.*s: %s", static_cast<int>(file.size()), file.data(),
                         error.c_str());
    }
    return item;
}

std::string QtWindowSystem::ShowMenuXml(std::string_view xml, ui::UiPoint at) {
    std::string error;
    std::string item = ui::CMenuWnd::ShowFromString(xml, QPoint(at.x, at.y), &error);
    if (item.empty() && !error.empty()) {
        VEXTAR_LOG_ERROR("menu: %s", error.c_str());
    }
    return item;
}

bool QtWindowSystem::CreateTray(const std::string& iconFile, const std::string& tooltip,
                                std::function<void(intptr_t)> onClick) {
    // Assigning replaces and destroys any earlier tray icon; tray_ is kept even when Create fails.
    tray_ = std::make_unique<ui::CTrayIcon>();
    tray_->OnClick([onClick = std::move(onClick)](ui::CTrayIcon::Click click) {
        // Left clicks map to kTrayLeftButtonUp, context clicks to kTrayRightButtonUp, and any
        // other click is dropped.
        if (click == ui::CTrayIcon::Click::Left) {
            onClick(kTrayLeftButtonUp);
        } else if (click == ui::CTrayIcon::Click::Context) {
            onClick(kTrayRightButtonUp);
        }
    });
    return tray_->Create(iconFile, tooltip);
}

void QtWindowSystem::DeleteTray() {
    if (tray_) {
        // The icon is removed from the tray before the object is destroyed.
        tray_->DeleteTrayIcon();
        tray_.reset();
    }
}

std::optional<std::string> QtWindowSystem::OpenFileDialog(CAppWindow* owner,
                                                          const FileFilter& filter) {
    return RunFileDialog(MakeFileDialog(WidgetOf(owner), FileDialogKind::Open, filter));
}

std::optional<std::string> QtWindowSystem::SaveFileDialog(CAppWindow* owner,
                                                          const FileFilter& filter,
                                                          std::string_view suggestedName) {
    return RunFileDialog(
        MakeFileDialog(WidgetOf(owner), FileDialogKind::Save, filter, suggestedName));
}

void QtWindowSystem::Quit(int code) {
    // Leaves the running Qt event loop, which returns this code.
    QCoreApplication::exit(code);
}

std::optional<int> QtFontRegistrar::Add(const std::string& path) {
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    // Qt gives a negative id when the font cannot be loaded; a valid id is the handle later passed
    // to Remove.
    if (id < 0) {
        return std::nullopt;
    }
    return id;
}

void QtFontRegistrar::Remove(int handle) {
    QFontDatabase::removeApplicationFont(handle);
}

}  // namespace vextar::app
