// The application at rest and as devices arrive: the main window with its
// discovery thread over simulated devices, its timers run as the event loop
// would run them.
//
//   BM_IdleCpu/0/0   no device, window hidden   CPU per second of wall time:
//   BM_IdleCpu/1/0   all four, window hidden    the whole process, and per
//   BM_IdleCpu/1/1   all four, window shown     thread group (the window's
//                                               thread, the program's workers,
//                                               the simulated devices)
//   BM_PlugToEntryShown           a cable mouse plugged → its entry shown

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/device_option.h"
#include "app/main_wnd.h"
#include "app/resources.h"
#include "profile/paths.h"
#include "profile/settings_store.h"
#include "sim/sim_catalog.h"
#include "ui/widgets/widgets.h"

namespace {

using namespace vextar;
namespace fs = std::filesystem;

// A window system that shows nothing.
class HeadlessView final : public app::IWindowView {
  public:
    // Holds the window by reference, so the view must not outlive the CAppWindow it was made for.
    explicit HeadlessView(app::CAppWindow& w) : window_(w) {}
    // Show only records the flag and IsVisible reports it back; this flag is what BM_IdleCpu's
    // hidden and shown cases set.
    void Show(bool show) override { visible_ = show; }
    [[nodiscard]] bool IsVisible() const override { return visible_; }
    [[nodiscard]] bool IsMinimised() const override { return false; }
    [[nodiscard]] bool IsMaximised() const override { return false; }
    void Command(app::SysCommand) override {}
    // With no frame, the window size passes straight to the manager as the client size, and the
    // layout is redone at once so the tree takes the new size.
    void Resize(ui::UiSize px) override {
        window_.Manager().SetClientSize(px);
        window_.Manager().UpdateLayout();
    }
    void Move(ui::UiPoint) override {}
    // Fixed answers give placement code plausible numbers: a 1000×640 window on a 1366×768
    // monitor, the same size PrimaryScreenSize reports.
    [[nodiscard]] ui::UiRect WindowRect() const override { return {0, 0, 1000, 640}; }
    void Center() override {}
    void BringToFront() override {}
    [[nodiscard]] ui::UiRect MonitorRect() const override { return {0, 0, 1366, 768}; }
    // Reports the closing back to the window, as a real window system does when a view goes away.
    void Close() override { window_.OnViewClosed(); }

  private:
    app::CAppWindow& window_;
    bool visible_ = false;
};

class HeadlessWindows final : public app::IWindowSystem {
  public:
    // Every view is a HeadlessView of the window; the owner and the style are ignored.
    std::unique_ptr<app::IWindowView> CreateView(app::CAppWindow& w, app::CAppWindow*,
                                                 const app::ViewStyle&) override {
        return std::make_unique<HeadlessView>(w);
    }
    // Returns at once, so a modal window never blocks the benchmark's loop.
    void RunModal(app::CAppWindow&, app::CAppWindow*) override {}
    [[nodiscard]] ui::UiSize PrimaryScreenSize() const override { return {1366, 768}; }
    [[nodiscard]] ui::UiPoint CursorPosition() const override { return {}; }
    [[nodiscard]] std::optional<ui::UiRect> TaskbarRect() const override { return {}; }
    std::string ShowMenu(const ui::CPaintManagerUI&, std::string_view, ui::UiPoint) override {
        return {};
    }
    std::string ShowMenuXml(std::string_view, ui::UiPoint) override { return {}; }
    // Reports that a tray exists, so the window sets up its tray as it would on a desktop that has
    // one.
    bool CreateTray(const std::string&, const std::string&,
                    std::function<void(intptr_t)>) override {
        return true;
    }
    void DeleteTray() override {}
    // Both file dialogs answer as if the user cancelled.
    std::optional<std::string> OpenFileDialog(app::CAppWindow*, const app::FileFilter&) override {
        return {};
    }
    std::optional<std::string> SaveFileDialog(app::CAppWindow*, const app::FileFilter&,
                                              std::string_view) override {
        return {};
    }
    void Quit(int) override {}
};

// One application on a fresh temporary data and config root, with the simulated devices named by
// `list` plugged in.
struct App {
    explicit App(const std::string& list) {
        const fs::path root = fs::temp_directory_path() / "vextar_bench_app";
        // Emptied first, so no settings or profiles from an earlier run change what is measured.
        fs::remove_all(root);
        fs::create_directories(root);
        paths::SetDataRoot((root / "data").string());
        paths::SetConfigRoot((root / "config").string());
        paths::SetDefaultDataFolder(VEXTAR_SOURCE_DEFAULT_DATA);
        ui::RegisterWidgetClasses();
        app::RegisterAppControls();
        // The skin folder sits beside the default data folder; the path ends in '/', and the same
        // string goes to the resource index and to the window.
        skin = (fs::path(VEXTAR_SOURCE_DEFAULT_DATA).parent_path() / "skin").string() + "/";
        app::ResourceIndex().Load(skin, nullptr);
        sim = std::make_shared<sim::SimHidBackend>();
        std::string error;
        // An empty list plugs no device; BM_IdleCpu/0/0 uses this.
        if (!list.empty()) {
            sim::AddSimulatedDevices(*sim, list, error);
        }
        // The parts point at `windows` and `settings`; `wnd` is declared after them and is
        // destroyed first, so those pointers stay valid for its whole life.
        app::MainWndParts parts;
        parts.windows = &windows;
        parts.settings = &settings;
        parts.backend = sim;
        parts.skinFolder = skin;
        parts.languageConfig = std::string(VEXTAR_SOURCE_DEFAULT_DATA) + "/Language.config";
        parts.skinIni = (root / "config" / "main.ini").string();
        wnd = std::make_unique<app::CMainWnd>(parts);
        // The hook sets `woken` under the mutex and wakes Loop, so a message posted while Loop
        // sleeps is handled at once instead of at the next timer or the end of the span.
        wnd->Manager().SetWakeUpHook([this] {
            std::lock_guard lock(mutex);
            woken = true;
            wake.notify_one();
        });
        wnd->Create(&error);
    }
    // Cleared before the members go, because the hook captures `this` and uses `mutex` and `wake`.
    ~App() { wnd->Manager().SetWakeUpHook(nullptr); }
    // What the event loop does: messages, then the timers, then sleep until
    // the next one is due or something is posted.
    void Loop(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            wnd->Manager().ProcessMessages();
            wnd->Manager().ProcessTimers();
            // A negative delay means no timer is due, so the wait runs to the end of the span;
            // with 16 and 1000 ms left, it wakes in 16 ms.
            const int64_t next = wnd->Manager().NextTimerDelay();
            auto until = end;
            if (next >= 0) {
                until = std::min(
                    until, std::chrono::steady_clock::now() + std::chrono::milliseconds(next));
            }
            std::unique_lock lock(mutex);
            // The predicate keeps a wake-up that came before the wait began: `woken` stays true
            // until it is consumed here.
            wake.wait_until(lock, until, [this] { return woken; });
            woken = false;
        }
    }

    // `mutex` guards `woken`, which the wake-up hook sets and Loop clears.
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;

    std::string skin;
    HeadlessWindows windows;
    CFileSettingsStore settings;
    std::shared_ptr<sim::SimHidBackend> sim;
    std::unique_ptr<app::CMainWnd> wnd;
};

// CPU seconds of the process's threads so far, by group: the window's
// thread (the main one), the simulated devices' ("sim ..."), and the
// program's workers (every other; they name themselves).
struct GroupCpu {
    double window = 0;
    double workers = 0;
    double simulator = 0;
};
GroupCpu ThreadGroupCpu() {
    GroupCpu g;
    // The clock ticks per second, used to turn the tick counts of stat into seconds.
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    // The main thread's id equals the process id, which is how the window's thread is told apart
    // below.
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "stat");
        std::string line;
        std::getline(in, line);
        // The name lies between the first '(' and the last ')'. The last one is used because a
        // thread's name may itself contain ')'.
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        // Skips a line that is empty or cut short, such as when a thread ended between the listing
        // and the read.
        if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) {
            continue;
        }
        const std::string name = line.substr(open + 1, close - open - 1);
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        double ticks = 0;
        // Counting starts at 3 because the state, right after ")", is field 3; fields 14 and 15
        // are user and system ticks. For example, 250 ticks at 100 per second give 2.5 s.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14 || i == 15) {  // utime, stime
                ticks += std::stod(field);
            }
        }
        const double seconds = ticks / tick;
        if (task.path().filename() == self) {
            g.window += seconds;
        } else if (name.rfind("sim ", 0) == 0) {
            g.simulator += seconds;
        } else {
            g.workers += seconds;
        }
    }
    return g;
}

// CPU of every thread of the process, read from the process clock rather than from whole ticks.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Argument 0 selects no device or all of them; argument 1 selects whether the window is hidden or
// shown.
void BM_IdleCpu(benchmark::State& state) {
    App app(state.range(0) == 0 ? "" : "all");
    // Connection work done in this first 1.5 s is not counted.
    app.Loop(std::chrono::milliseconds(1500));  // connected and settled
    if (app.wnd->View() != nullptr) {
        app.wnd->View()->Show(state.range(1) != 0);
    }
    double cpu = 0;
    double wall = 0;
    GroupCpu groups;
    for (auto _ : state) {
        const double c0 = ProcessCpuSeconds();
        const GroupCpu g0 = ThreadGroupCpu();
        const auto w0 = std::chrono::steady_clock::now();
        app.Loop(std::chrono::seconds(30));
        // A thread that appears during the span counts in full, while one that ends before the
        // second read drops out of the group sums. The process total still counts it.
        cpu += ProcessCpuSeconds() - c0;
        const GroupCpu g1 = ThreadGroupCpu();
        groups.window += g1.window - g0.window;
        groups.workers += g1.workers - g0.workers;
        groups.simulator += g1.simulator - g0.simulator;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    // Each value is a share of one core; 0.3 s of CPU over 30 s of wall time is 1%.
    state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
    state.counters["window_thread_percent"] = 100.0 * groups.window / wall;
    state.counters["worker_threads_percent"] = 100.0 * groups.workers / wall;
    state.counters["simulator_percent"] = 100.0 * groups.simulator / wall;
    app.wnd->Exit();
}
BENCHMARK(BM_IdleCpu)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_PlugToEntryShown(benchmark::State& state) {
    // Made with the mouse, then unplugged, so the first iteration starts with it absent; the 300
    // ms let the removal reach the window.
    App app("mouse");
    app.sim->Unplug("mouse");
    app.Loop(std::chrono::milliseconds(300));
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        app.sim->Plug("mouse");
        const auto t0 = std::chrono::steady_clock::now();
        // Runs the loop in 1 ms slices until the first entry shows. Loop also returns early on a
        // posted message.
        while (!app.wnd->Entry(0)->IsVisible()) {
            app.Loop(std::chrono::milliseconds(1));
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
        ++n;
        // The unplug and the entry hiding again are outside the timed part; `total` holds only
        // plug-to-shown times.
        state.PauseTiming();
        app.sim->Unplug("mouse");
        while (app.wnd->Entry(0)->IsVisible()) {
            app.Loop(std::chrono::milliseconds(1));
        }
        state.ResumeTiming();
    }
    // The mean over the 20 iterations; `n` equals the iteration count.
    state.counters["ms_to_shown"] = total / n;
    app.wnd->Exit();
}
BENCHMARK(BM_PlugToEntryShown)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
