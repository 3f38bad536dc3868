/*
 * Exercises the UI toolkit through the test::Window fixture, which builds a control tree from XML
 * markup and drives it with a fake clock and simulated user actions. Notifications come back as
 * "type:name" strings from TakeLog, and timer ids are collected in timers. Each test builds its
 * own window, except the builder and message tests, which use a bare CPaintManagerUI. The include
 * test also loads text into the shared CResourceManager singleton and clears it at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "ui/resource_manager.h"
#include "ui_fixture.h"

namespace vextar::ui {
namespace {

using test::Window;
using Log = std::vector<std::string>;

// The three controls named ok differ only in case, and a search from a given control looks only
// below it, so the left button cannot be reached from "right".
TEST(UiLookup, FindsTheFirstMatchInsideTheSubtreeIgnoringCase) {
    Window w(R"(<VerticalLayout name="root">
        <HorizontalLayout name="left"><Button name="OK" text="left"/></HorizontalLayout>
        <HorizontalLayout name="right"><Button name="ok" text="right"/><Label name="Ok"/></HorizontalLayout>
    </VerticalLayout>)");
    // "RIGHT" finds the layout named "right", so the fixture's lookup ignores case as well.
    CControlUI* right = w.Find("RIGHT");
    // Inside "right", pre-order reaches the button "ok" before the label "Ok", so the button's
    // text comes back.
    EXPECT_EQ(w.manager.FindSubControlByName(right, "OK")->GetText(), "right");
    EXPECT_EQ(w.manager.FindControl("ok")->GetText(), "left");  // pre-order, first match
    EXPECT_EQ(w.manager.FindSubControlByName(right, "left"), nullptr);
    // A null parent gives null instead of a search of the whole tree.
    EXPECT_EQ(w.manager.FindSubControlByName(nullptr, "ok"), nullptr);
}

TEST(UiTimers, FireFromTheClockAndStopWhenKilled) {
    Window w(R"(<VerticalLayout><Label name="tick"/><Label name="other"/></VerticalLayout>)");
    CControlUI* tick = w.Find("tick");
    // The timer with id 1001 is first due at 500, and the one with id 7 on "other" every 100.
    ASSERT_TRUE(w.manager.SetTimer(tick, 1001, 500));
    ASSERT_TRUE(w.manager.SetTimer(w.Find("other"), 7, 100));
    // At 499, "other" has missed its due times of 100, 200, 300 and 400, and 1001 is not yet due.
    w.clock.Advance(499);
    w.manager.ProcessTimers();
    // "other" was due at 100 and fell behind: it fires once, not four times.
    EXPECT_EQ(w.timers, (std::vector<uintptr_t>{7}));
    // The delay runs to the earliest due timer: 500 − 499 = 1.
    EXPECT_EQ(w.manager.NextTimerDelay(), 1);
    w.clock.Advance(1);
    w.manager.ProcessTimers();
    // The 7 is left over from the earlier call, so at 500 only 1001 fires, and the catch-up has
    // moved "other" past 500.
    EXPECT_EQ(w.timers, (std::vector<uintptr_t>{7, 1001}));
    w.timers.clear();

    // KillTimer returns true only while the timer exists, so the second call finds nothing to
    // kill.
    EXPECT_TRUE(w.manager.KillTimer(tick, 1001));
    EXPECT_FALSE(w.manager.KillTimer(tick, 1001));
    // After 1000 more, only "other" fires, and only once, although several periods went by.
    w.clock.Advance(1000);
    w.manager.ProcessTimers();
    EXPECT_EQ(w.timers, (std::vector<uintptr_t>{7}));

    // A control that goes takes its timers with it.
    w.timers.clear();
    auto* root = dynamic_cast<CContainerUI*>(w.manager.GetRoot());
    // Removing the control drops its timer, so no timer is left and NextTimerDelay reports -1.
    root->Remove(w.Find("other"));
    w.clock.Advance(1000);
    EXPECT_EQ(w.manager.ProcessTimers(), 0);
    EXPECT_EQ(w.manager.NextTimerDelay(), -1);
}

// Aligned timers fall due on multiples of their period on the clock, not a period after they were
// set: set at 1003 and 1007 with period 10, both are due at 1010.
TEST(UiTimers, AlignedTimersOfOnePeriodFireInOneWakeUp) {
    Window w(R"(<VerticalLayout><Label name="a"/><Label name="b"/></VerticalLayout>)");
    w.clock.Set(1003);
    ASSERT_TRUE(w.manager.SetAlignedTimer(w.Find("a"), 1, 10));
    w.clock.Set(1007);
    ASSERT_TRUE(w.manager.SetAlignedTimer(w.Find("b"), 2, 10));
    // 1010 − 1007 = 3.
    EXPECT_EQ(w.manager.NextTimerDelay(), 3);
    w.clock.Set(1010);
    EXPECT_EQ(w.manager.ProcessTimers(), 2);
}

TEST(UiOptions, GroupSelectionAndNotificationOrder) {
    Window w(R"(<HorizontalLayout>
        <Option name="a" group="g" selected="true" width="50"/>
        <Option name="b" group="g" width="50"/>
        <Option name="lone" width="50"/>
    </HorizontalLayout>)");
    auto* a = w.Find<COptionUI>("a");
    auto* b = w.Find<COptionUI>("b");
    auto* lone = w.Find<COptionUI>("lone");
    EXPECT_TRUE(a->IsSelected());

    // Clicking b in group g moves the selection from a to b.
    ASSERT_TRUE(w.user.Click(b));
    // The option that loses the selection says nothing.
    EXPECT_EQ(w.TakeLog(), (Log{"click:b", "selectchanged:b"}));
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());

    ASSERT_TRUE(w.user.Click(b));  // clicking the selected one keeps it
    EXPECT_EQ(w.TakeLog(), (Log{"click:b"}));

    // An option without a group toggles: the first click selects it, the second clears it, and
    // each change is reported.
    ASSERT_TRUE(w.user.Click(lone));
    ASSERT_TRUE(w.user.Click(lone));
    EXPECT_EQ(w.TakeLog(),
              (Log{"click:lone", "selectchanged:lone", "click:lone", "selectchanged:lone"}));
    EXPECT_FALSE(lone->IsSelected());

    a->Selected(true);  // from the program: the same notification, no click
    EXPECT_EQ(w.TakeLog(), (Log{"selectchanged:a"}));
    // With false as the second argument the change is made silently.
    a->Selected(false, false);
    EXPECT_TRUE(w.TakeLog().empty());
}

TEST(UiButtons, ClickNeedsPressAndReleaseInsideAndShowsTheBoundPage) {
    Window w(R"(<VerticalLayout>
        <HorizontalLayout height="30">
          <Button name="go" bindtablayoutname="pages" bindtabindex="1" width="60"/>
          <Button name="off" enabled="false" width="60"/>
        </HorizontalLayout>
        <TabLayout name="pages"><Label name="p0"/><Label name="p1"/></TabLayout>
    </VerticalLayout>)");
    auto* pages = w.Find<CTabLayoutUI>("pages");
    // A tab layout starts on page 0 and hides its other pages.
    EXPECT_EQ(pages->GetCurSel(), 0);
    EXPECT_FALSE(w.Find("p1")->IsVisible());
    // The click switches "pages" to the button's bindtabindex of 1.
    ASSERT_TRUE(w.user.Click(w.Find("go")));
    EXPECT_EQ(w.TakeLog(), (Log{"click:go"}));
    EXPECT_EQ(pages->GetCurSel(), 1);
    EXPECT_TRUE(w.Find("p1")->IsVisible());
    EXPECT_FALSE(w.Find("p0")->IsVisible());

    // A disabled button gives no click.
    EXPECT_FALSE(w.user.Click(w.Find("off")));
    // Pressed on the button, released elsewhere: no click.
    const UiPoint inside = w.Find("go")->GetPos().Center();
    // (399, 299) lies outside the button, so the release there cancels the press.
    w.manager.OnButtonDown(inside);
    w.manager.OnMouseMove({399, 299});
    w.manager.OnButtonUp({399, 299});
    EXPECT_TRUE(w.TakeLog().empty());
}

TEST(UiEdits, TypingRulesFocusAndRange) {
    Window w(R"(<VerticalLayout>
        <Edit name="dpi" numberonly="true" maxchar="5" minvalue="50" maxvalue="26000" height="24"/>
        <Edit name="name" maxchar="4" height="24"/>
        <Button name="elsewhere" height="24"/>
    </VerticalLayout>)");
    auto* dpi = w.Find<CEditUI>("dpi");
    // numberonly drops the "x", so "4x2" becomes "42", with the focus taken first and one
    // textchanged per accepted character.
    ASSERT_TRUE(w.user.TypeText(dpi, "4x2"));
    EXPECT_EQ(dpi->GetText(), "42");
    EXPECT_EQ(w.TakeLog(), (Log{"setfocus:dpi", "textchanged:dpi", "textchanged:dpi"}));
    // Leaving the edit applies its range.
    ASSERT_TRUE(w.user.Click(w.Find("elsewhere")));
    // 42 is below minvalue 50, so it is raised to 50, and that change is logged before the focus
    // leaves.
    EXPECT_EQ(dpi->GetText(), "50");
    EXPECT_EQ(w.TakeLog(), (Log{"textchanged:dpi", "killfocus:dpi", "click:elsewhere"}));

    ASSERT_TRUE(w.user.ReplaceText(dpi, "999999"));
    EXPECT_EQ(dpi->GetText(), "99999");  // five characters at most
    w.TakeLog();
    // 99999 is above maxvalue 26000, so Enter lowers it, logs the change and then reports return.
    ASSERT_TRUE(w.user.PressKey(kKeyReturn));
    EXPECT_EQ(dpi->GetText(), "26000");
    // Enter commits as leaving does: the edit gives up the focus.
    EXPECT_EQ(w.TakeLog(), (Log{"textchanged:dpi", "return:dpi", "killfocus:dpi"}));
    EXPECT_EQ(w.manager.GetFocus(), nullptr);
    // Tab too; Escape brings back what was shown when the edit took the focus.
    ASSERT_TRUE(w.user.ReplaceText(dpi, "800"));
    w.TakeLog();
    // "800" is already in range, so Tab only gives up the focus.
    ASSERT_TRUE(w.user.PressKey(kKeyTab));
    EXPECT_EQ(w.TakeLog(), (Log{"killfocus:dpi"}));
    EXPECT_EQ(dpi->GetText(), "800");
    ASSERT_TRUE(w.user.ReplaceText(dpi, "1234"));
    w.TakeLog();
    // Escape goes back to "800", the text from the time ReplaceText focused the edit, and logs
    // that as a change.
    ASSERT_TRUE(w.user.PressKey(kKeyEscape));
    EXPECT_EQ(dpi->GetText(), "800");
    EXPECT_EQ(w.TakeLog(), (Log{"textchanged:dpi", "killfocus:dpi"}));
    EXPECT_EQ(w.manager.GetFocus(), nullptr);

    auto* name = w.Find<CEditUI>("name");
    ASSERT_TRUE(w.user.TypeText(name, "äbcde"));
    EXPECT_EQ(name->GetText(), "äbc");  // four bytes: ä takes two
    // Back removes one character, not one byte: two presses drop "c" and "b" and leave the
    // two-byte "ä" whole.
    ASSERT_TRUE(w.user.PressKey(kKeyBack));
    ASSERT_TRUE(w.user.PressKey(kKeyBack));
    EXPECT_EQ(name->GetText(), "ä");
}

TEST(UiEdits, AKeyCaptureEditSendsKeysAndTakesNoText) {
    Window w(R"(<VerticalLayout>
        <Edit name="keyset_keyboard_text_edit" keycapture="true" text="A" height="24"/>
        <Edit name="name" height="24"/>
        <Button name="elsewhere" height="24"/>
    </VerticalLayout>)");
    // The key-capture notifications, as (code, press).
    struct Keys : INotifyUI {
        // Only key-capture notifications are kept, with wParam as the key code and lParam as 1 for
        // a press and 0 for a release.
        void Notify(TNotifyUI& msg) override {
            if (msg.sType == notify::kKeyCapture) {
                seen.emplace_back(msg.wParam, msg.lParam);
            }
        }
        std::vector<std::pair<uintptr_t, intptr_t>> seen;
    } keys;
    w.manager.AddNotifier(&keys);
    auto* capture = w.Find<CEditUI>("keyset_keyboard_text_edit");
    auto* name = w.Find<CEditUI>("name");
    ASSERT_TRUE(capture->IsKeyCapture());
    ASSERT_FALSE(name->IsKeyCapture());

    // Nothing focused, or an ordinary edit: no capture.
    EXPECT_FALSE(w.manager.OnCapturedKey(65, true));
    ASSERT_TRUE(w.user.Click(name));
    EXPECT_FALSE(w.manager.OnCapturedKey(65, true));
    // PressCapturedKeys fails as a whole when the focused edit does not capture keys.
    EXPECT_FALSE(w.user.PressCapturedKeys({160, 65}));
    EXPECT_TRUE(keys.seen.empty());

    // Shift, then A: presses in order, releases last first.
    ASSERT_TRUE(w.user.Click(capture));
    w.TakeLog();
    // Each of the four events also shows up in the log as a keycapture entry.
    EXPECT_TRUE(w.user.PressCapturedKeys({160, 65}));
    EXPECT_EQ(keys.seen,
              (std::vector<std::pair<uintptr_t, intptr_t>>{{160, 1}, {65, 1}, {65, 0}, {160, 0}}));
    EXPECT_EQ(w.TakeLog(), (Log(4, "keycapture:keyset_keyboard_text_edit")));
    // A release without its press, and a key without a code, send nothing.
    EXPECT_FALSE(w.manager.OnCapturedKey(66, false));
    EXPECT_FALSE(w.manager.OnCapturedKey(0, true));

    // Typing, Back, Delete, Tab, Escape and Enter neither edit it nor take
    // the focus from it.
    EXPECT_TRUE(w.user.TypeText(capture, "xy"));
    for (const uint32_t key : {kKeyBack, kKeyDelete, kKeyTab, kKeyEscape, kKeyReturn}) {
        EXPECT_TRUE(w.user.PressKey(key));
    }
    // SetTextFromUser returns the text the edit keeps, which stays "A".
    EXPECT_EQ(capture->SetTextFromUser("z"), "A");
    EXPECT_EQ(capture->GetText(), "A");
    EXPECT_EQ(w.manager.GetFocus(), capture);
    EXPECT_TRUE(w.TakeLog().empty());

    // A key pressed before the focus left is not released into the edit
    // after it came back.
    ASSERT_TRUE(w.manager.OnCapturedKey(65, true));
    ASSERT_TRUE(w.user.Click(w.Find("elsewhere")));
    ASSERT_TRUE(w.user.Click(capture));
    // The focus change forgot the press of 65, so this release is refused.
    EXPECT_FALSE(w.manager.OnCapturedKey(65, false));
    // keys is destroyed before w, so it is taken off the manager first.
    w.manager.RemoveNotifier(&keys);
}

TEST(UiSliders, DraggingReportsMovesThenTheFinalValue) {
    Window w(
        R"(<VerticalLayout><Slider name="s" min="100" max="1000" step="50" height="20" width="300"/></VerticalLayout>)");
    auto* s = w.Find<CSliderUI>("s");
    // 700 is in 100..1000 and on a step of 50 from the minimum (600 = 12 × 50), so the drag can
    // reach it exactly.
    ASSERT_TRUE(w.user.DragSlider(s, 700));
    EXPECT_EQ(s->GetValue(), 700);
    const Log log = w.TakeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "valuechanged:s");
    // Every entry but the last must be a move notification.
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
        EXPECT_EQ(log[i], "movevaluechanged:s");
    }
    s->SetValue(5000);  // from the program: kept in range, no notification
    EXPECT_EQ(s->GetValue(), 1000);
    EXPECT_TRUE(w.TakeLog().empty());
}

TEST(UiLists, ComboPickAndListClicks) {
    Window w(R"(<VerticalLayout>
        <Combo name="profiles" height="24">
          <ListLabelElement name="p0" text="Default"/><ListLabelElement name="p1" text="Game"/>
        </Combo>
        <List name="list" height="120">
          <ListLabelElement name="e0" text="one" height="30"/>
          <ListContainerElement name="e1" height="30"><Label name="inner" text="two"/></ListContainerElement>
        </List>
    </VerticalLayout>)");
    int opened = 0;
    // The hook is set on the class, not on this combo, so it is reset to null once the pick is
    // checked, keeping it from later tests.
    CComboUI::SetDropDownHook([&](CComboUI*) { ++opened; });
    auto* combo = w.Find<CComboUI>("profiles");
    ASSERT_TRUE(w.user.PickComboItem(combo, 1));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(combo->GetText(), "Game");
    EXPECT_EQ(w.TakeLog(), (Log{"itemselect:profiles"}));
    CComboUI::SetDropDownHook(nullptr);

    auto* list = w.Find<CListUI>("list");
    // Clicking a container element selects it in the list first and then reports the item click.
    ASSERT_TRUE(w.user.Click(w.Find("e1")));
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(w.TakeLog(), (Log{"itemselect:list", "itemclick:e1"}));
    // A double click reports the selection once, then click, activate and a second click.
    ASSERT_TRUE(w.user.DoubleClick(w.Find("e0")));
    EXPECT_EQ(w.TakeLog(),
              (Log{"itemselect:list", "itemclick:e0", "itemactivate:e0", "itemclick:e0"}));
}

TEST(UiLayout, SizesScaleWithTheDpiAndBadDpiFallsBackTo96) {
    // Sizes scale by dpi / 96, so width 100 is 150 at 144 and 200 at 192, and the left padding of
    // 10 becomes a tenth of the width. A dpi of 100 is refused and gives the result for 96.
    for (const auto& [dpi, expected] : {std::pair{96, 100}, {144, 150}, {192, 200}, {100, 100}}) {
        Window w(
            R"(<HorizontalLayout><Button name="b" width="100" padding="10,0,0,0"/><Label name="rest"/></HorizontalLayout>)",
            {600, 100}, dpi);
        EXPECT_EQ(w.Find("b")->GetPos().Width(), expected) << dpi;
        EXPECT_EQ(w.Find("b")->GetPos().left, expected / 10) << dpi;
        // "rest" fills the row to the client width of 600 at every dpi.
        EXPECT_EQ(w.Find("rest")->GetPos().right, 600) << dpi;
    }
}

// A builder callback that builds nested layouts through itself.
class NestingCallback : public IDialogBuilderCallback {
  public:
    explicit NestingCallback(CPaintManagerUI& manager) : manager_(manager) {}
    // The builder asks for each tag it does not know. For the two set names, a fresh builder on
    // the same callback and manager builds the subtree, so the outer markup in turn asks for
    // InnerSetControlUI.
    std::unique_ptr<CControlUI> CreateControl(std::string_view className) override {
        CDialogBuilder builder;
        if (className == "OuterSetControlUI") {
            return builder.CreateFromString(
                R"(<VerticalLayout name="outer"><InnerSetControlUI/></VerticalLayout>)", this,
                &manager_);
        }
        if (className == "InnerSetControlUI") {
            return builder.CreateFromString(R"(<Label name="inner_label" text="deep"/>)", this,
                                            &manager_);
        }
        // LoopControlUI builds itself again. The count lets the builder's own kMaxDepth limit stop
        // the recursion, with a cut at twice that depth if it does not.
        if (className == "LoopControlUI") {
            ++loops;
            if (loops > CDialogBuilder::kMaxDepth * 2) {
                return nullptr;  // the test would fail rather than recurse forever
            }
            return builder.CreateFromString(R"(<LoopControlUI/>)", this, &manager_);
        }
        // Unknown names give null, which the builder turns into an error naming the tag.
        return nullptr;
    }
    int loops = 0;

  private:
    // Nested builds attach to the same manager as the outer one.
    CPaintManagerUI& manager_;
};

TEST(UiBuilder, NestedSubtreesResolveThroughTheSameCallback) {
    CPaintManagerUI manager;
    NestingCallback callback(manager);
    CDialogBuilder builder;
    std::string error;
    auto root = builder.CreateFromString(
        R"(<Window size="100,100"><Font id="3" name="Noto Sans" size="30"/><HorizontalLayout><OuterSetControlUI/></HorizontalLayout></Window>)",
        &callback, &manager, &error);
    ASSERT_TRUE(root) << error;
    // The Window tag's attributes are kept by the builder rather than put on a control, and the
    // Font tag registers font 3 with the manager.
    EXPECT_EQ(builder.WindowAttributes().at("size"), "100,100");
    EXPECT_EQ(manager.GetFont(3).size, 30);
    ASSERT_NE(root->FindByName("inner_label"), nullptr);
    EXPECT_EQ(root->FindByName("inner_label")->GetText(), "deep");

    // A tag unknown both to the builder and to the callback fails, and its name appears in the
    // error.
    EXPECT_FALSE(builder.CreateFromString(R"(<Unknown/>)", &callback, &manager, &error));
    EXPECT_NE(error.find("Unknown"), std::string::npos);
    error.clear();
    // A Label holding a child fails, and so does markup that is never closed.
    EXPECT_FALSE(
        builder.CreateFromString(R"(<Label><Label/></Label>)", &callback, &manager, &error));
    EXPECT_FALSE(builder.CreateFromString(R"(<VerticalLayout>)", &callback, &manager, &error));
}

TEST(UiBuilder, IncludesFilesAndStopsALayoutThatIncludesItself) {
    // The process id keeps concurrent runs from sharing the directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vextar_skin_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "XML");
    // "%{hello}" in both text and tooltip is filled from the language entry hello.
    std::ofstream(dir / "XML" / "part.xml")
        << R"(<Label name="part" text="%{hello}" tooltip="%{hello}"/>)";
    // loop.xml includes itself.
    std::ofstream(dir / "XML" / "loop.xml")
        << R"(<VerticalLayout><Include source="XML\loop.xml"/></VerticalLayout>)";
    std::ofstream(dir / "lang.xml") << R"(<Language><Text id="hello" value="Hallo"/></Language>)";
    CPaintManagerUI manager;
    manager.SetResourcePath(dir.string());
    ASSERT_TRUE(CResourceManager::Instance().LoadLanguage((dir / "lang.xml").string()));
    CDialogBuilder builder;
    std::string error;
    // The include path uses a backslash yet resolves here, and count="2" inserts the file twice,
    // so the root gets two children.
    auto root = builder.CreateFromString(
        R"(<VerticalLayout><Include source="XML\part.xml" count="2"/></VerticalLayout>)", nullptr,
        &manager, &error);
    ASSERT_TRUE(root) << error;
    EXPECT_EQ(dynamic_cast<CContainerUI*>(root.get())->GetCount(), 2);
    EXPECT_EQ(root->FindByName("part")->GetText(), "Hallo");
    EXPECT_EQ(root->FindByName("part")->GetToolTip(), "Hallo");
    // ReloadText applies the changed entry to a tree that is already built.
    CResourceManager::Instance().SetText("hello", "Hello");
    CResourceManager::Instance().ReloadText(root.get());
    EXPECT_EQ(root->FindByName("part")->GetText(), "Hello");
    EXPECT_EQ(root->FindByName("part")->GetToolTip(), "Hello");

    // Create loads the file under the resource path, and the self-include is stopped at the depth
    // limit.
    EXPECT_FALSE(builder.Create("XML\\loop.xml", nullptr, &manager, &error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos);
    // The singleton's text is cleared so that later tests start without it.
    CResourceManager::Instance().Clear();
    std::filesystem::remove_all(dir);
}

TEST(UiMessages, PostsSendsAndAShutdownThatReleasesWaitingSenders) {
    CPaintManagerUI manager;
    std::vector<uint32_t> seen;
    // The handler marks every message handled and answers twice its wParam.
    manager.AddMessageHandler([&](uint32_t msg, uintptr_t w, intptr_t, bool& handled) {
        handled = true;
        seen.push_back(msg);
        return static_cast<LRESULT>(w * 2);
    });
    std::atomic<int> wakes{0};
    // The hook may run on other threads, hence the atomic counter.
    manager.SetWakeUpHook([&] { ++wakes; });

    // A post from another thread is queued and does not run at once.
    std::thread poster([&] { manager.PostMessage(3090, 4); });
    poster.join();
    // So 3091 is seen before the queued 3090, which ProcessMessages then runs as its single
    // message.
    EXPECT_EQ(manager.SendMessage(3091, 5), 10);  // on the UI thread: at once
    EXPECT_EQ(manager.ProcessMessages(), 1);
    EXPECT_EQ(seen, (std::vector<uint32_t>{3091, 3090}));

    // A send from a worker waits for the UI thread. The loop pumps until it arrives, and the reply
    // 21 × 2 = 42 goes back to the worker.
    auto sender = std::async(std::launch::async, [&] { return manager.SendMessage(3092, 21); });
    while (manager.ProcessMessages() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(sender.get(), 42);

    // A worker waiting on a window that closes gets 0 and goes on.
    auto stuck = std::async(std::launch::async, [&] { return manager.SendMessage(3093, 1); });
    // The third wake-up comes after those from the post and the first worker send, so 3093 is
    // queued before Shutdown.
    while (wakes.load() < 3) {
        std::this_thread::yield();
    }
    manager.Shutdown();
    EXPECT_EQ(stuck.get(), 0);
    // After Shutdown, posts are dropped and nothing is left to process.
    manager.PostMessage(1);
    EXPECT_EQ(manager.ProcessMessages(), 0);
}

}  // namespace
}  // namespace vextar::ui
