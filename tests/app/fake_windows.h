/*
 * Stands in for the window system, the message bus and the settings store so the app's window code
 * runs without a screen. FakeWindowSystem hands out a FakeView for each window, and every view and
 * the system append to one log vector the system owns, so a test can check the order of shows,
 * closes, menus, tray calls and quits. A test presets fields such as menuChoice, chosenFile,
 * trayAvailable or modalScript before acting, then reads back what was recorded. FakeBus delivers
 * copies only to titles listed in windows, and FakeSettings keeps integers in a map.
 */
#pragma once

// A window system without a screen: views that record what the program
// asked of them, modal runs that play a script, and a tray and menus that
// the test clicks.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "platform/message_bus.h"
#include "profile/settings_store.h"

namespace vextar::test {

// Holds a window's state in public flags and a rect that tests read or preset directly; it keeps
// references to its window and to the shared log, so both must outlive the view.
class FakeView final : public app::IWindowView {
  public:
    // Scales the window's layout size through its manager and pushes the result through Resize, so
    // the view has a rect and the manager is laid out before any show; a size that scales to 800
    // gives rect.right 800 from left 0.
    FakeView(app::CAppWindow& window, std::vector<std::string>& log, ui::UiRect monitor)
        : window_(window), log_(log), monitor_(monitor) {
        const ui::UiSize size = window.LayoutSize();
        Resize({window.Manager().Scale(size.cx), window.Manager().Scale(size.cy)});
    }
    // Showing clears minimised, but hiding leaves it as it was; each call logs "<class> show" or
    // "<class> hide" even when nothing changes.
    void Show(bool show) override {
        visible = show;
        if (show) {
            minimised = false;
        }
        log_.push_back(window_.ClassName() + (show ? " show" : " hide"));
    }
    [[nodiscard]] bool IsVisible() const override { return visible; }
    [[nodiscard]] bool IsMinimised() const override { return minimised; }
    [[nodiscard]] bool IsMaximised() const override { return maximised; }
    // Any command makes the view visible and sets minimised or maximised to match it, clearing the
    // other; any other command clears both. The log line carries the command's integer value.
    void Command(app::SysCommand command) override {
        minimised = command == app::SysCommand::Minimise;
        maximised = command == app::SysCommand::Maximise;
        visible = true;
        log_.push_back(window_.ClassName() + " command " +
                       std::to_string(static_cast<int>(command)));
    }
    // Only right and bottom move, so the top-left corner stays put; the manager gets the same
    // pixel size and lays out at once, which is what the DPI tests read back through rect.
    void Resize(ui::UiSize pixels) override {
        rect.right = rect.left + pixels.cx;
        rect.bottom = rect.top + pixels.cy;
        window_.Manager().SetClientSize(pixels);
        window_.Manager().UpdateLayout();
    }
    // Keeps the width and height and moves the top-left corner to p.
    void Move(ui::UiPoint p) override {
        const ui::UiSize size{rect.Width(), rect.Height()};
        rect = {p.x, p.y, p.x + size.cx, p.y + size.cy};
    }
    [[nodiscard]] ui::UiRect WindowRect() const override { return rect; }
    // Only logs; the rect does not change.
    void Center() override { log_.push_back(window_.ClassName() + " center"); }
    void BringToFront() override {
        visible = true;
        log_.push_back(window_.ClassName() + " front");
    }
    [[nodiscard]] ui::UiRect MonitorRect() const override { return monitor_; }
    // The early return means the window hears of its close at most once, however often Close is
    // called.
    void Close() override {
        if (closed) {
            return;
        }
        closed = true;
        visible = false;
        log_.push_back(window_.ClassName() + " close");
        window_.OnViewClosed();
    }

    bool visible = false;
    bool minimised = false;
    bool maximised = false;
    bool closed = false;
    ui::UiRect rect{};

  private:
    app::CAppWindow& window_;
    std::vector<std::string>& log_;
    ui::UiRect monitor_;
};

// Owns the shared log and passes a reference to it to each view it creates, so views and system
// calls are recorded in one order.
class FakeWindowSystem final : public app::IWindowSystem {
  public:
    // The parent and the style are ignored; the "view <class>" line is logged before the view's
    // constructor lays the window out.
    std::unique_ptr<app::IWindowView> CreateView(app::CAppWindow& window, app::CAppWindow*,
                                                 const app::ViewStyle&) override {
        log.push_back("view " + window.ClassName());
        return std::make_unique<FakeView>(window, log, monitor);
    }
    // Plays the modal loop by calling modalScript once, inside the caller's call; with no script
    // it returns at once with nothing pressed.
    void RunModal(app::CAppWindow& window, app::CAppWindow*) override {
        ++modalRuns;
        log.push_back("modal " + window.ClassName());
        if (modalScript) {
            modalScript(window);
        }
    }
    [[nodiscard]] ui::UiSize PrimaryScreenSize() const override {
        return {monitor.Width(), monitor.Height()};
    }
    // A fixed point, so tests can predict where a menu opens (x 500).
    [[nodiscard]] ui::UiPoint CursorPosition() const override { return {500, 700}; }
    [[nodiscard]] std::optional<ui::UiRect> TaskbarRect() const override { return taskbar; }
    [[nodiscard]] bool HasWindowManager() const override { return windowManager; }
    // Both menus return menuChoice at once, as if the user had picked it; the XML menu keeps its
    // whole text in menuXml for tests to search.
    std::string ShowMenu(const ui::CPaintManagerUI&, std::string_view file,
                         ui::UiPoint at) override {
        log.push_back("menu " + std::string(file));
        menuAt = at;
        return menuChoice;
    }
    std::string ShowMenuXml(std::string_view xml, ui::UiPoint at) override {
        log.push_back("menu xml");
        menuXml = xml;
        menuAt = at;
        return menuChoice;
    }
    // Keeps the click callback so the test can play tray clicks through trayClick; the callback is
    // kept even when trayAvailable is false.
    bool CreateTray(const std::string&, const std::string& tooltip,
                    std::function<void(intptr_t)> onClick) override {
        log.push_back("tray " + tooltip);
        trayClick = std::move(onClick);
        return trayAvailable;
    }
    // After this trayClick is empty and must not be called.
    void DeleteTray() override {
        log.push_back("tray deleted");
        trayClick = nullptr;
    }
    std::optional<std::string> OpenFileDialog(app::CAppWindow*,
                                              const app::FileFilter& filter) override {
        dialogs.push_back("open " + filter.description);
        lastFilter = filter;
        return chosenFile;
    }
    std::optional<std::string> SaveFileDialog(app::CAppWindow*, const app::FileFilter& filter,
                                              std::string_view suggestedName) override {
        dialogs.push_back("save " + filter.description);
        lastFilter = filter;
        lastSuggestedName = suggestedName;
        return savedFile;
    }
    // Records the code instead of ending the process, so the test goes on after the program asks
    // to quit.
    void Quit(int code) override {
        log.push_back("quit " + std::to_string(code));
        quitCode = code;
    }

    std::vector<std::string> log;
    // Also the rect every view reports as its monitor, and the source of PrimaryScreenSize; change
    // it before Start to get another DPI step.
    ui::UiRect monitor{0, 0, 1920, 1080};
    // Empty means no taskbar is reported.
    std::optional<ui::UiRect> taskbar;
    std::function<void(app::CAppWindow&)> modalScript;
    int modalRuns = 0;
    std::string menuChoice;
    std::string menuXml;
    bool trayAvailable = true;
    bool windowManager = true;
    ui::UiPoint menuAt{};
    std::function<void(intptr_t)> trayClick;
    // What the open and the save dialog return.
    std::optional<std::string> chosenFile;
    std::optional<std::string> savedFile;
    // The dialogs run ("open <description>", "save <description>"), the
    // last one's filter and the name the save dialog was given.
    std::vector<std::string> dialogs;
    app::FileFilter lastFilter;
    std::string lastSuggestedName;
    std::optional<int> quitCode;
};

// Sent records one broadcast; Copy records one delivered copy, with the payload copied into a
// vector so it outlives the caller's span.
class FakeBus final : public platform::IMessageBus {
  public:
    struct Sent {
        std::string name;
        int64_t w;
        int64_t l;
    };
    struct Copy {
        std::string title;
        uint32_t dwData;
        std::vector<uint8_t> payload;
        int64_t wParam;
    };
    void Broadcast(std::string_view name, int64_t w, int64_t l) override {
        broadcasts.push_back({std::string(name), w, l});
    }
    // A copy to a title missing from windows is refused and not recorded, so a test can check that
    // nothing is sent before the target exists.
    bool SendCopyData(std::string_view title, uint32_t dwData, std::span<const uint8_t> payload,
                      int64_t wParam) override {
        if (!HasWindow(title)) {
            return false;
        }
        copies.push_back({std::string(title), dwData, {payload.begin(), payload.end()}, wParam});
        return true;
    }
    [[nodiscard]] bool HasWindow(std::string_view title) const override {
        return std::find(windows.begin(), windows.end(), title) != windows.end();
    }
    std::vector<Sent> broadcasts;
    std::vector<Copy> copies;
    std::vector<std::string> windows;
};

// Keeps only integers; SetInt always succeeds and never writes the error string.
class FakeSettings final : public ISettingsStore {
  public:
    [[nodiscard]] std::optional<int64_t> GetInt(std::string_view name) const override {
        const auto it = values.find(std::string(name));
        return it != values.end() ? std::optional<int64_t>(it->second) : std::nullopt;
    }
    bool SetInt(std::string_view name, int64_t value, std::string*) override {
        values[std::string(name)] = value;
        return true;
    }
    std::map<std::string, int64_t> values;
};

}  // namespace vextar::test
