#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <thread>

#include "ui/qt/qt_window.h"
#include "ui/widgets/widgets.h"

namespace vextar::ui {
namespace {

namespace fs = std::filesystem;

class Widgets : public IDialogBuilderCallback {
  public:
    std::unique_ptr<CControlUI> CreateControl(std::string_view name) override {
        return CreateWidget(name);
    }
};

// A window on a small layout, with a folder holding its one image.
class QtHost : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vextar_qt_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(QColor(255, 0, 0));
        ASSERT_TRUE(red.save(QString::fromStdString((dir_ / "on.png").string())));
        window_.Manager().SetResourcePath(dir_.string());
        window_.Manager().SetDPI(96);
        Widgets widgets;
        std::string error;
        ASSERT_TRUE(window_.LoadSkinFromString(R"(<Window size="300,200">
            <VerticalLayout name="root" bkcolor="#FF102030">
              <HorizontalLayout height="40">
                <Button name="ok" text="OK" width="80" bkcolor="#FF00FF00" textcolor="#FF000000"/>
                <Option name="opt" selected="true" width="40" selectedimage="file='on.png' dest='0,0,16,16'"/>
                <Edit name="dpi" width="100" numberonly="true" bkcolor="#FFFFFFFF"/>
                <Edit name="keyset_keyboard_text_edit" width="60" keycapture="true" text="A"/>
              </HorizontalLayout>
              <Label name="caption" text="WWWW" height="40" textcolor="#FFFFFFFF" font="0"/>
            </VerticalLayout></Window>)",
                                               &widgets, &error))
            << error;
        window_.SetNotifyHandler([this](TNotifyUI& msg) {
            if (msg.sType != "timer" && msg.sType != "windowinit" && msg.sType != "windowsize") {
                log_.push_back(msg.sType + ":" + msg.pSender->GetName());
            } else if (msg.sType == "timer") {
                ++timers_;
            }
            if (msg.sType == "keycapture") {
                keys_.emplace_back(msg.wParam, msg.lParam);
            }
        });
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        log_.clear();
    }
    void TearDown() override { fs::remove_all(dir_); }

    QPoint CenterOf(std::string_view name) {
        const UiPoint c = window_.Manager().FindControl(name)->GetPos().Center();
        return {c.x, c.y};
    }

    fs::path dir_;
    CQtWindow window_;
    std::vector<std::string> log_;
    // What key-capture edits sent: (code, press).
    std::vector<std::pair<uintptr_t, intptr_t>> keys_;
    int timers_ = 0;
};

TEST_F(QtHost, PaintsColoursTextAndStateImages) {
    EXPECT_EQ(window_.size(), QSize(300, 200));
    const QImage image = window_.RenderToImage();
    EXPECT_EQ(image.pixelColor(250, 150), QColor(0x10, 0x20, 0x30));  // background
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 255, 0));             // button colour
    EXPECT_EQ(image.pixelColor(85, 5), QColor(255, 0, 0));            // selected option
    // Text drew something other than the background inside the label.
    int lit = 0;
    for (int x = 0; x < 100; ++x) {
        for (int y = 40; y < 80; ++y) {
            lit += image.pixelColor(x, y) != QColor(0x10, 0x20, 0x30) ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 20);
}

TEST_F(QtHost, AClickAtAButtonRaisesClick) {
    QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, CenterOf("ok"));
    EXPECT_EQ(log_, (std::vector<std::string>{"click:ok"}));
}

TEST_F(QtHost, TypingIntoAnEditRaisesTextChangedThenKillFocus) {
    QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, CenterOf("dpi"));
    QLineEdit* overlay = window_.EditOverlay();
    ASSERT_NE(overlay, nullptr);
    QTest::keyClicks(overlay, "4a2");  // the letter is refused
    EXPECT_EQ(window_.Manager().FindControl("dpi")->GetText(), "42");
    QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, CenterOf("ok"));
    EXPECT_EQ(log_, (std::vector<std::string>{"setfocus:dpi", "textchanged:dpi", "textchanged:dpi",
                                              "killfocus:dpi", "click:ok"}));
    EXPECT_EQ(window_.EditOverlay(), nullptr);
}

TEST_F(QtHost, AKeyCaptureEditGetsEveryKeyAsACodeAndHasNoEditor) {
    using Keys = std::vector<std::pair<uintptr_t, intptr_t>>;
    QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier,
                      CenterOf("keyset_keyboard_text_edit"));
    CControlUI* capture = window_.Manager().FindControl("keyset_keyboard_text_edit");
    ASSERT_EQ(window_.Manager().GetFocus(), capture);
    EXPECT_EQ(window_.EditOverlay(), nullptr);
    log_.clear();

    // Shift and A (QTest holds Shift around the A), then Tab, Shift+Tab and
    // Escape: none of them moves Qt's focus (to a native child here) or
    // leaves the edit.
    QLineEdit child(&window_);
    child.setGeometry(0, 160, 40, 20);
    child.show();
    QTest::keyClick(&window_, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyClick(&window_, Qt::Key_Tab);
    QTest::keyClick(&window_, Qt::Key_Backtab);
    QTest::keyClick(&window_, Qt::Key_Escape);
    EXPECT_EQ(keys_, (Keys{{160, 1},
                           {65, 1},
                           {65, 0},
                           {160, 0},
                           {9, 1},
                           {9, 0},
                           {9, 1},
                           {9, 0},
                           {27, 1},
                           {27, 0}}));
    EXPECT_EQ(window_.Manager().GetFocus(), capture);
    EXPECT_EQ(capture->GetText(), "A");  // nothing was typed into it
    keys_.clear();

    // The key's place where the window system gives it, else its keysym.
    // The release gives the code of the press of the same key. Auto-repeats
    // count for nothing. Shift and "," give "<", still the comma key; ">" on
    // the key left of Z is that key.
    auto send = [this](QEvent::Type type, quint32 scanCode, quint32 keysym, bool repeat = false) {
        QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, scanCode, keysym, 0, QString(),
                        repeat);
        QApplication::sendEvent(&window_, &event);
    };
    send(QEvent::KeyPress, 62, 0xffe2);  // Shift_R
    send(QEvent::KeyPress, 94, 0x3e);    // greater
    send(QEvent::KeyPress, 94, 0x3e, true);
    send(QEvent::KeyRelease, 62, 0xffe2);
    send(QEvent::KeyRelease, 94, 0x3c);  // less
    send(QEvent::KeyPress, 59, 0x3c);    // less, on the comma key
    send(QEvent::KeyRelease, 59, 0x2c);
    send(QEvent::KeyPress, 250, 0xffbe);  // F1 at a keycode of no key: its keysym
    send(QEvent::KeyRelease, 250, 0xffbe);
    EXPECT_EQ(
        keys_,
        (Keys{{161, 1}, {226, 1}, {161, 0}, {226, 0}, {188, 1}, {188, 0}, {112, 1}, {112, 0}}));
    EXPECT_EQ(window_.EditOverlay(), nullptr);
    // The edit said nothing else (no text change, no loss of the focus).
    EXPECT_EQ(log_, std::vector<std::string>(18, "keycapture:keyset_keyboard_text_edit"));
}

TEST_F(QtHost, TimersAndMessagesFromWorkersRunOnTheEventLoop) {
    CControlUI* caption = window_.Manager().FindControl("caption");
    window_.Manager().SetTimer(caption, 5, 20);
    window_.Manager().AddMessageHandler([](uint32_t msg, uintptr_t w, intptr_t, bool& handled) {
        handled = msg == 3090;
        return static_cast<LRESULT>(w + 1);
    });
    LRESULT answer = 0;
    std::thread worker([&] { answer = window_.Manager().SendMessage(3090, 41); });
    for (int i = 0; i < 200 && timers_ < 2; ++i) {
        QTest::qWait(10);
    }
    worker.join();
    EXPECT_GE(timers_, 2);
    EXPECT_EQ(answer, 42);
}

}  // namespace
}  // namespace vextar::ui

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vextar::ui::RegisterWidgetClasses();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
