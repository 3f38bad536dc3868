/*
 * Connects the lighting panel's controls, and its music-lighting colour controls, to the current
 * device page's lighting model. One LightingRoutes object is shared by every route. On each event
 * it looks up the current page and its light editor, and the handler runs only when both exist.
 * Handlers read the settings through the editor and apply any change. Store or StoreMusic then
 * puts the result into the page. A refused setting is logged and nothing is committed; an accepted
 * one is committed once, and a failed commit queues a notice on the main window.
 */
#include "app/lighting_routes.h"

#include <string>

#include "app/device_option.h"
#include "app/main_wnd.h"
#include "device/command_frame.h"
#include "editors/light_control.h"
#include "pages/varnic_usb_device.h"
#include "platform/log.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"

namespace vextar::app {

namespace {

using Match = ui::CRouteTable::Match;
namespace n = ui::notify;

// The page and its light editor for one event; it tests false unless both are present, so a
// handler never runs against a half-built panel.
struct Panel {
    CVarnicUSBDevice* page = nullptr;
    editors::CLightControlUI* editor = nullptr;
    explicit operator bool() const { return page != nullptr && editor != nullptr; }
};

// Takes bits 16 to 23 of an ARGB value: for 0xFF336699 this gives 0x33; Green gives 0x66 and Blue
// gives 0x99, and alpha is dropped.
uint8_t Red(uint32_t argb) {
    return static_cast<uint8_t>(argb >> 16);
}
uint8_t Green(uint32_t argb) {
    return static_cast<uint8_t>(argb >> 8);
}
uint8_t Blue(uint32_t argb) {
    return static_cast<uint8_t>(argb);
}

class LightingRoutes {
  public:
    explicit LightingRoutes(CMainWnd& window) : window_(window) {}

    // Looks the page up again on every call, so a route always acts on whichever device entry is
    // selected when the event arrives.
    [[nodiscard]] Panel Current() const {
        Panel p;
        p.page = window_.CurrentPage();
        p.editor = p.page != nullptr ? p.page->LightEditor() : nullptr;
        return p;
    }

    // The lighting store: into the model, then saved and written once.
    void Store(const Panel& p, const LightSetting& light, bool unsynchronise) const {
        // Ending the synchronised lighting comes before the store, so the page's selector entry no
        // longer shows sync by the time the new lighting is committed.
        if (unsynchronise) {
            Unsynchronise(*p.page);
        }
        std::string why;
        // A refused setting is logged with the page's reason and goes no further: the model keeps
        // its old lighting and nothing is saved or written.
        if (!p.page->StoreLighting(light, &why)) {
            VEXTAR_LOG_ERROR("lighting refused: %s", why.c_str());
            return;
        }
        Commit(*p.page);
    }

    // The music store: the music lighting into the model, saved once.
    void StoreMusic(const Panel& p, const AudioLightSetting& audio) const {
        std::string why;
        if (!p.page->StoreMusicLighting(audio, &why)) {
            VEXTAR_LOG_ERROR("music lighting refused: %s", why.c_str());
            return;
        }
        // The editor is updated only after the page has accepted the music lighting, so a refused
        // setting leaves both the panel and the model as they were.
        p.editor->SetAudioLightInfo(audio);
        Commit(*p.page);
    }

    // Builds the setting from the editor, with the page's effect parameters as its base.
    [[nodiscard]] LightSetting Read(const Panel& p) const {
        return p.editor->GetLightInfo(p.page->EffectParameters());
    }
    [[nodiscard]] AudioLightSetting ReadMusic(const Panel& p) const {
        return p.editor->GetAudioLightInfo(p.page->MusicLighting());
    }

    // One colour for the lighting: the three edits, the palette and the
    // colour button show it; many colours no longer.
    void Colour(const Panel& p, uint8_t red, uint8_t green, uint8_t blue,
                bool unsynchronise) const {
        // The colour goes into the editor first, so the Read below picks it up.
        p.editor->ShowColour(red, green, blue);
        // Turns the many-colours check off without raising a notification (second argument false),
        // so its own SelectChanged route does not store a second time.
        if (auto* check = dynamic_cast<ui::COptionUI*>(p.editor->FindByName("deng_7color_check"));
            check != nullptr && check->IsSelected()) {
            check->Selected(false, false);
        }
        LightSetting light = Read(p);
        light.multiColor = 0;
        Store(p, light, unsynchronise);
    }

    // The colour being edited of the music lighting; editing the foreground
    // ends its many colours.
    void MusicColour(const Panel& p, uint8_t red, uint8_t green, uint8_t blue) const {
        AudioLightSetting audio = ReadMusic(p);
        // A colourType of 1 means the foreground is being edited: for example, with colourType 1
        // and red 255, foreRed becomes 255 and sevenColour is cleared. Any other value writes the
        // background and leaves sevenColour as it is.
        if (audio.colourType == 1) {
            audio.foreRed = red;
            audio.foreGreen = green;
            audio.foreBlue = blue;
            audio.sevenColour = 0;
        } else {
            audio.backRed = red;
            audio.backGreen = green;
            audio.backBlue = blue;
        }
        StoreMusic(p, audio);
    }

  private:
    void Unsynchronise(CVarnicUSBDevice& page) const {
        // Only an entry that is a CDeviceOptionUI can carry the sync flag; any other entry is left
        // alone.
        if (auto* entry = dynamic_cast<CDeviceOptionUI*>(page.GetSelectorEntry())) {
            entry->SetSynchronise(false);
        }
    }

    void Commit(CVarnicUSBDevice& page) const {
        CMainWnd* window = &window_;
        // The callback keeps a raw pointer to the window. Success and kResultSaveFailed raise no
        // notice here, as the mouse routes' commitFailed hook also skips the failed save.
        page.CommitChanges([window](int32_t result) {
            if (result != kResultOk && result != kResultSaveFailed) {
                window->QueueNotice(
                    ui::CResourceManager::Instance().GetText("message_device_write_failed") + "\n" +
                    ResultText(result));
            }
        });
    }

    CMainWnd& window_;
};

// True only for an option control that has just been unselected; a sender that is not an option
// gives false.
bool Deselected(const ui::TNotifyUI& msg) {
    const auto* option = dynamic_cast<const ui::COptionUI*>(msg.pSender);
    return option != nullptr && !option->IsSelected();
}

}  // namespace

void RegisterLightingRoutes(ui::CRouteTable& table, CMainWnd& window) {
    // The shared pointer is captured by every route handler, so the routes object lives as long as
    // the table keeps any of them.
    auto routes = std::make_shared<LightingRoutes>(window);
    // The table is captured by reference and used only while this function registers its routes.
    auto add =
        [&table, routes](
            std::string_view type, Match match, std::string_view name,
            std::function<void(LightingRoutes&, const Panel&, ui::TNotifyUI&, int)> handler) {
            ui::CRouteTable::Route route;
            route.type = std::string(type);
            route.match = match;
            route.name = std::string(name);
            route.handler = [routes, handler = std::move(handler)](ui::TNotifyUI& msg, int index) {
                // Events that arrive while no page or light editor is current are dropped without
                // a handler call.
                if (const Panel p = routes->Current()) {
                    handler(*routes, p, msg, index);
                }
            };
            table.Add(std::move(route));
        };
    // ---- lighting ----
    add(n::kItemSelect, Match::AnyCase, "light_combo_modeSelect",
        [](LightingRoutes& r, const Panel& p, ui::TNotifyUI&, int) {
            const LightSetting light = r.Read(p);
            // The layout for the chosen mode is shown before the store, so the controls match the
            // mode that is committed.
            p.editor->ShowModeLayout(light.mode);
            r.Store(p, light, true);
        });
    for (const char* slider : {"deng_light_slider", "deng_speed_slider"}) {
        add(n::kValueChanged, Match::AnyCase, slider,
            [](LightingRoutes& r, const Panel& p, ui::TNotifyUI&, int) {
                r.Store(p, r.Read(p), true);
            });
    }
    for (const char* check : {"deng_FXL_check", "deng_FXR_check", "deng_7color_check"}) {
        // Index 5 picks out the pair: in "deng_FXL_check" it is 'F', so both direction checks
        // count as a pair; in "deng_7color_check" it is '7', so that check stores on every change.
        const bool direction = check[5] == 'F';
        add(n::kSelectChanged, Match::AnyCase, check,
            [direction](LightingRoutes& r, const Panel& p, ui::TNotifyUI& msg, int) {
                // Selecting one direction unselects the other, which raises two events; only the
                // newly selected check stores, so the change is committed once.
                if (direction && Deselected(msg)) {
                    return;  // the other of the pair carries the change
                }
                r.Store(p, r.Read(p), true);
            });
    }
    add(n::kColorChanging, Match::AnyCase, "deng_Color_Pallet",
        [](LightingRoutes&, const Panel& p, ui::TNotifyUI& msg, int) {
            const auto c = static_cast<uint32_t>(msg.wParam);
            p.editor->ShowColour(Red(c), Green(c), Blue(c));  // a preview, nothing stored
        });
    add(n::kColorChanged, Match::AnyCase, "deng_Color_Pallet",
        [](LightingRoutes& r, const Panel& p, ui::TNotifyUI& msg, int) {
            const auto c = static_cast<uint32_t>(msg.wParam);
            r.Colour(p, Red(c), Green(c), Blue(c), true);
        });
    // A Prefix route: the index i passed in picks the swatch. A preset swatch keeps the page
    // synchronised (last argument false).
    add(n::kClick, Match::Prefix, "color_option_",
        [](LightingRoutes& r, const Panel& p, ui::TNotifyUI&, int i) {
            const uint32_t c = p.editor->SwatchColour(i);
            r.Colour(p, Red(c), Green(c), Blue(c), false);
        });
    for (const char* edit : {"deng_edit_R", "deng_edit_G", "deng_edit_B"}) {
        add(n::kKillFocus, Match::AnyCase, edit,
            [edit](LightingRoutes& r, const Panel& p, ui::TNotifyUI&, int) {
                // The edit's typed text is kept in the editor before the read, so the typed
                // channel value is part of the colour that gets stored.
                p.editor->KeepColourEdit(edit);
                const LightSetting typed = r.Read(p);
                r.Colour(p, typed.red, typed.green, typed.blue, true);
            });
    }
    // ---- music lighting ----
    add(n::kItemSelect, Match::AnyCase, "light_combo_audiomodeSelect",
        [](LightingRoutes& r, const Panel& p, ui::TNotifyUI&, int) {
            r.StoreMusic(p, r.ReadMusic(p));
        });
    add(n::kSelectChanged, Match::AnyCase, "deng_7audiocolor_check",
        [](LightingRoutes& r, const Panel& p, ui::TNotifyUI&, int) {
            r.StoreMusic(p, r.ReadMusic(p));
        });
    for (const char* check : {"audio_BkColor_check", "audio_FgColor_check"}) {
        add(n::kSelectChanged, Match::AnyCase, check,
            [](LightingRoutes& r, const Panel& p, ui::TNotifyUI& msg, int) {
                // As with the direction pair, only the check that becomes selected acts.
                if (Deselected(msg)) {
                    return;
                }
                // The other colour is edited now: only the choice changes.
                AudioLightSetting audio = p.page->MusicLighting();
                audio.colourType = r.ReadMusic(p).colourType;
                r.StoreMusic(p, audio);
            });
    }
    add(n::kColorChanging, Match::AnyCase, "deng_audioColor_Pallet",
        [](LightingRoutes&, const Panel& p, ui::TNotifyUI& msg, int) {
            const auto c = static_cast<uint32_t>(msg.wParam);
            p.editor->ShowAudioColour(Red(c), Green(c), Blue(c));
        });
    add(n::kColorChanged, Match::AnyCase, "deng_audioColor_Pallet",
        [](LightingRoutes& r, const Panel& p, ui::TNotifyUI& msg, int) {
            const auto c = static_cast<uint32_t>(msg.wParam);
            r.MusicColour(p, Red(c), Green(c), Blue(c));
        });
    add(n::kClick, Match::Prefix, "audiocolor_option_",
        [](LightingRoutes& r, const Panel& p, ui::TNotifyUI&, int i) {
            const uint32_t c = p.editor->AudioSwatchColour(i);
            r.MusicColour(p, Red(c), Green(c), Blue(c));
        });
    for (const char* edit : {"deng_audioedit_R", "deng_audioedit_G", "deng_audioedit_B"}) {
        add(n::kKillFocus, Match::AnyCase, edit,
            [edit](LightingRoutes& r, const Panel& p, ui::TNotifyUI&, int) {
                p.editor->KeepColourEdit(edit);
                const AudioLightSetting typed = r.ReadMusic(p);
                // The typed values are sent to whichever colour colourType selects: 1 sends the
                // foreground, any other value the background.
                if (typed.colourType == 1) {
                    r.MusicColour(p, typed.foreRed, typed.foreGreen, typed.foreBlue);
                } else {
                    r.MusicColour(p, typed.backRed, typed.backGreen, typed.backBlue);
                }
            });
    }
    add(n::kClick, Match::AnyCase, "Close_bkColor_btn",
        [](LightingRoutes& r, const Panel& p, ui::TNotifyUI&, int) {
            AudioLightSetting audio = r.ReadMusic(p);
            // Setting the background to black (0, 0, 0) stands for clearing it; the foreground and
            // other fields are stored unchanged.
            audio.backRed = audio.backGreen = audio.backBlue = 0;
            r.StoreMusic(p, audio);
        });
}

}  // namespace vextar::app
