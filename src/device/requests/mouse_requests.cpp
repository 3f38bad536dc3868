// The mouse requests: the mouse page's settings without the page. Each
// change goes through the mouse's model and one Commit(): the active profile
// is saved, then the settings record goes to the mouse, as the page does it.
// Ranges, option names and their help come from the capability table.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/numbers.h"
#include "device/mouse/mouse_capabilities.h"
#include "device/requests/requests.h"
#include "profile/default_light.h"
#include "profile/paths.h"

namespace vextar::requests {
namespace {

using mouse::CapabilityOf;
using mouse::Setting;

// Masked to 24 bits, so six hex digits and the terminator fit in 8 bytes.
std::string Colour(uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", rgb & 0xFFFFFFU);
    return text;
}

// Only the exact lower-case words "on" and "off" are accepted; anything else yields an empty
// result.
std::optional<bool> ParseOnOff(const std::string& text) {
    if (text == "on") {
        return true;
    }
    if (text == "off") {
        return false;
    }
    return std::nullopt;
}

// "--name VALUE" pairs; false with a usage error for anything else.
bool Pairs(std::span<const std::string> args, std::vector<std::pair<std::string, std::string>>& out,
           const std::vector<std::string>& flags, std::ostream& err, int& status) {
    // A listed flag takes no value and is stored with an empty one. Any other argument must start
    // with "--" and have a following argument, which `++i` consumes as its value even if that
    // value itself starts with "--". For example, "--stage 2 --activate" gives (--stage, 2) and
    // (--activate, "").
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
            out.emplace_back(a, "");
            continue;
        }
        if (a.rfind("--", 0) != 0 || i + 1 >= args.size()) {
            status = UsageError(err, "unexpected argument '" + a + "'");
            return false;
        }
        out.emplace_back(a, args[++i]);
    }
    return true;
}

// "--stage must be 1 to 5: DPI stage N (1-5, ...)"
int RangeError(std::ostream& err, Setting s) {
    // The option name, the bounds and the help all come from the capability entry, so the message
    // always matches the table.
    const mouse::Capability& c = CapabilityOf(s);
    return UsageError(err, std::string(c.option) + " must be " + std::to_string(c.min) + " to " +
                               std::to_string(c.max) + ": " + std::string(c.help));
}

int Committed(CMouseModel& m, std::ostream& err) {
    // Any result other than success is printed with its text and exits as a device or file error.
    if (const int32_t r = m.Commit(); r != kResultOk) {
        err << "vextarctl: mouse settings: " << ResultText(r) << "\n";
        return kExitDeviceOrFile;
    }
    return kExitOk;
}

int Dpi(IDeviceAccess& access, std::span<const std::string> args, std::ostream& out,
        std::ostream& err) {
    std::vector<std::pair<std::string, std::string>> given;
    int status = kExitOk;
    if (!Pairs(args, given, {"--activate"}, err, status)) {
        return status;
    }
    std::optional<int> stage;
    std::optional<uint32_t> dpi;
    std::optional<bool> enable;
    std::optional<uint32_t> colour;
    bool activate = false;
    // A repeated option overwrites the earlier value, because each pair simply assigns its
    // variable.
    for (const auto& [name, value] : given) {
        if (name == CapabilityOf(Setting::Stage).option) {
            const std::optional<uint32_t> n = ParseNumber(value, 0xFFFF);
            if (!n || !mouse::InRange(Setting::Stage, *n)) {
                return RangeError(err, Setting::Stage);
            }
            // The stage is turned into a 0-based index: --stage 2 becomes 1.
            stage = static_cast<int>(*n) - 1;
        } else if (name == CapabilityOf(Setting::Dpi).option) {
            dpi = ParseNumber(value, 0xFFFFFF);
            if (!dpi) {
                return UsageError(
                    err, "--dpi takes a number: " + std::string(CapabilityOf(Setting::Dpi).help));
            }
        } else if (name == "--enable") {
            enable = ParseOnOff(value);
            if (!enable) {
                return UsageError(err, "--enable takes on or off");
            }
        } else if (name == "--colour" || name == "--color") {
            colour = ParseColour(value);
            if (!colour) {
                return UsageError(err, "--colour takes RRGGBB in hexadecimal");
            }
        } else if (name == "--activate") {
            activate = true;
        } else {
            return UsageError(err, "unknown option '" + name + "' for dpi");
        }
    }
    // Any change needs a stage. With no options at all, the stages are listed instead.
    if (!stage && (dpi || enable || colour || activate)) {
        return UsageError(err, "dpi: name the stage with --stage N (1 to 5)");
    }
    // When the mouse cannot be reached, Mouse has already printed why and set `status`.
    CMouseModel* m = access.Mouse(err, status);
    if (m == nullptr) {
        return status;
    }
    if (!stage) {
        for (int i = 0; i < mouse::kStageCount; ++i) {
            out << "stage " << i + 1 << ": enabled=" << (m->IsStageEnabled(i) ? "on" : "off")
                << " dpi=" << m->StageDpi(i) << " colour=" << Colour(m->StageColour(i))
                << (m->ActiveStage() == i ? " active" : "") << "\n";
        }
        return kExitOk;
    }
    // Every change is checked before any is made.
    std::string why;
    // The DPI bounds come from the connected model and not from the capability table. The parse
    // above capped the value only at 0xFFFFFF.
    if (dpi && (*dpi < m->LowestDpi() || *dpi > m->HighestDpi())) {
        return UsageError(err, "--dpi must be a number from " + std::to_string(m->LowestDpi()) +
                                   " to " + std::to_string(m->HighestDpi()));
    }
    // Switching a stage off is refused when it is the active stage, or when the same call also
    // activates it.
    if (enable && !*enable && (activate || m->ActiveStage() == *stage)) {
        return UsageError(err, "the active stage cannot be switched off");
    }
    // A disabled stage can be activated only if the same call also switches it on.
    if (activate && !m->IsStageEnabled(*stage) && !(enable && *enable)) {
        return UsageError(err, "stage " + std::to_string(*stage + 1) + " is switched off");
    }
    if (enable && !*enable && m->IsStageEnabled(*stage)) {
        const auto& stages = m->Stages();
        // Counts the enabled stages; the stage being switched off is one of them, so a count of 1
        // means it is the last.
        if (std::count_if(stages.begin(), stages.end(),
                          [](const DpiStage& s) { return s.active != 0; }) <= 1) {
            return UsageError(err, "the last enabled stage cannot be switched off");
        }
    }
    // Checked above: none of these refuses now.
    if ((dpi && !m->SetStageDpi(*stage, *dpi, &why)) ||
        (colour && !m->SetStageColour(*stage, *colour, &why)) ||
        (enable && !m->SetStageEnabled(*stage, *enable, &why)) ||
        (activate && !m->SelectDpiStage(*stage, &why))) {
        err << "vextarctl: mouse settings: " << why << "\n";
        return kExitDeviceOrFile;
    }
    return Committed(*m, err);
}

int Polling(IDeviceAccess& access, std::span<const std::string> args, std::ostream& out,
            std::ostream& err) {
    if (args.size() > 1) {
        return UsageError(err, "polling takes mouse and an optional HZ");
    }
    std::optional<int> index;
    if (!args.empty()) {
        // A number that is not one of the supported rates gives no index, and is refused the same
        // way as text that is not a number.
        const std::optional<uint32_t> hz = ParseNumber(args[0], 0xFFFF);
        if (hz) {
            index = mouse::PollingIndexOfHz(*hz);
        }
        if (!index) {
            return UsageError(err,
                              "HZ must be the " + std::string(CapabilityOf(Setting::Polling).help));
        }
    }
    int status = kExitOk;
    CMouseModel* m = access.Mouse(err, status);
    if (m == nullptr) {
        return status;
    }
    if (!index) {
        // The model's index is clamped into the table's bounds before it is used to look up the
        // rate in Hz.
        const int now = std::clamp(m->PollingIndex(), 0, mouse::kPollingRates - 1);
        out << "polling=" << mouse::kPollingHz[static_cast<std::size_t>(now)] << "\n";
        return kExitOk;
    }
    // The rate is set through the model's index, and Commit then saves it and sends it.
    m->SetPollingIndex(*index);
    return Committed(*m, err);
}

// The modes the mouse offers ("visible" in the factory light list), as
// "N name" for the refusal; none when the list cannot be read.
std::vector<std::pair<int, std::string>> OfferedModes() {
    std::vector<std::pair<int, std::string>> offered;
    const std::vector<LightModeName> modes =
        ReadDefaultLightNames(LoadDefaultLight(paths::DefaultLightPath()), kLightModelMouse);
    // A mode's number is its position in the factory list, hidden entries included, so the numbers
    // of the offered modes can have gaps.
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].visible) {
            std::string name = modes[i].name;
            if (name.starts_with("light_mode_")) {
                // Removes the 11-character "light_mode_" prefix, leaving the short name for the
                // message.
                name.erase(0, 11);
            }
            offered.emplace_back(static_cast<int>(i), name);
        }
    }
    return offered;
}

int Light(IDeviceAccess& access, std::span<const std::string> args, std::ostream& out,
          std::ostream& err) {
    std::vector<std::pair<std::string, std::string>> given;
    int status = kExitOk;
    if (!Pairs(args, given, {}, err, status)) {
        return status;
    }
    static constexpr Setting kFields[] = {Setting::Mode, Setting::Brightness, Setting::Speed,
                                          Setting::Direction};
    // Holds one slot per entry of kFields, in the same order: mode, brightness, speed, direction.
    std::optional<uint32_t> values[4];
    std::optional<bool> multi;
    std::optional<uint32_t> colour;
    std::optional<uint32_t> musicMode;
    std::optional<uint32_t> musicBack;
    std::optional<uint32_t> musicFore;
    std::optional<bool> musicMulti;
    for (const auto& [name, value] : given) {
        bool known = false;
        for (std::size_t f = 0; f < 4; ++f) {
            // An option name matches at most one field. Each value is parsed with a cap of 0xFF
            // and checked against that field's range.
            if (name == CapabilityOf(kFields[f]).option) {
                known = true;
                values[f] = ParseNumber(value, 0xFF);
                if (!values[f] || !mouse::InRange(kFields[f], *values[f])) {
                    return RangeError(err, kFields[f]);
                }
            }
        }
        if (name == "--music-mode") {
            known = true;
            musicMode = ParseNumber(value, 0xFF);
            if (!musicMode || *musicMode > 3) {
                return UsageError(err, "--music-mode must be 0 to 3: the music lighting's style");
            }
        } else if (name == "--music-bg" || name == "--music-fg") {
            known = true;
            (name == "--music-bg" ? musicBack : musicFore) = ParseColour(value);
            if (!(name == "--music-bg" ? musicBack : musicFore)) {
                return UsageError(err, name + " takes RRGGBB in hexadecimal");
            }
        } else if (name == "--music-multicolour" || name == "--music-multicolor") {
            known = true;
            musicMulti = ParseOnOff(value);
            if (!musicMulti) {
                return UsageError(err, "--music-multicolour takes on or off");
            }
        } else if (name == "--multicolour" || name == "--multicolor") {
            known = true;
            multi = ParseOnOff(value);
            if (!multi) {
                return UsageError(err, "--multicolour takes on or off");
            }
        } else if (name == "--colour" || name == "--color") {
            known = true;
            colour = ParseColour(value);
            if (!colour) {
                return UsageError(err, "--colour takes RRGGBB in hexadecimal");
            }
        }
        if (!known) {
            return UsageError(err, "unknown option '" + name + "' for light");
        }
    }
    // A mode the mouse does not offer (hidden, or none) is refused.
    if (values[0]) {
        const std::vector<std::pair<int, std::string>> offered = OfferedModes();
        const bool listed = std::any_of(offered.begin(), offered.end(), [&](const auto& o) {
            return o.first == static_cast<int>(*values[0]);
        });
        if (!offered.empty() && !listed) {
            std::string list;
            for (const auto& [index, name] : offered) {
                list += (list.empty() ? "" : ", ") + std::to_string(index) + " " + name;
            }
            return UsageError(err, "--mode " + std::to_string(*values[0]) +
                                       " is not a mode of the mouse; its modes: " + list);
        }
    }
    CMouseModel* m = access.Mouse(err, status);
    if (m == nullptr) {
        return status;
    }
    LightSetting light = m->LightInfo();
    AudioLightSetting music = m->AudioLightInfo();
    // With no options the current settings are printed. `int{}` makes the uint8_t fields print as
    // numbers and not as characters. Colours are joined as (red << 16) | (green << 8) | blue, so
    // 0x12, 0x34, 0x56 prints as 123456.
    if (given.empty()) {
        out << "mode=" << int{light.mode} << " brightness=" << int{light.brightness}
            << " speed=" << int{light.speed} << " direction=" << int{light.direction}
            << " multicolour=" << (light.multiColor != 0 ? "on" : "off")
            << " colour=" << Colour((light.red << 16) | (light.green << 8) | light.blue)
            << " music-mode=" << int{music.mode} << " music-bg="
            << Colour((music.backRed << 16) | (music.backGreen << 8) | music.backBlue)
            << " music-fg="
            << Colour((music.foreRed << 16) | (music.foreGreen << 8) | music.foreBlue)
            << " music-multicolour=" << (music.sevenColour != 0 ? "on" : "off") << "\n";
        return kExitOk;
    }
    // The music settings start from the model's current values, and only the options given replace
    // them.
    if (musicMode) {
        music.mode = static_cast<uint8_t>(*musicMode);
    }
    if (musicBack) {
        music.backRed = static_cast<uint8_t>(*musicBack >> 16);
        music.backGreen = static_cast<uint8_t>(*musicBack >> 8);
        music.backBlue = static_cast<uint8_t>(*musicBack);
    }
    if (musicFore) {
        music.foreRed = static_cast<uint8_t>(*musicFore >> 16);
        music.foreGreen = static_cast<uint8_t>(*musicFore >> 8);
        music.foreBlue = static_cast<uint8_t>(*musicFore);
    }
    if (musicMulti) {
        music.sevenColour = *musicMulti ? 1 : 0;
    }
    // The music lighting is set first. If the model refuses it, the request ends before the main
    // light is touched and before Commit.
    if (std::string why; !m->SetAudioLightInfo(music, &why)) {
        return UsageError(err, why);
    }
    // Points into `light` in the same order as kFields, so values[f] lands in the matching field.
    uint8_t* fields[4] = {&light.mode, &light.brightness, &light.speed, &light.direction};
    for (std::size_t f = 0; f < 4; ++f) {
        if (values[f]) {
            *fields[f] = static_cast<uint8_t>(*values[f]);
        }
    }
    if (multi) {
        light.multiColor = *multi ? 1 : 0;
    }
    if (colour) {
        // Each byte is taken from RRGGBB by shifting and truncating: 0x123456 gives red 0x12,
        // green 0x34 and blue 0x56.
        light.red = static_cast<uint8_t>(*colour >> 16);
        light.green = static_cast<uint8_t>(*colour >> 8);
        light.blue = static_cast<uint8_t>(*colour);
    }
    std::string why;
    if (!m->SetLightInfo(light, &why)) {
        return UsageError(err, why);
    }
    // Only after both setters accept is the profile saved and the settings sent.
    return Committed(*m, err);
}

int Apply(IDeviceAccess& access, std::ostream& err) {
    int status = kExitOk;
    CMouseModel* m = access.Mouse(err, status);
    if (m == nullptr) {
        return status;
    }
    // What the model holds goes to the profile first, then all of it to the
    // mouse.
    if (const int saved = Committed(*m, err); saved != kExitOk) {
        return saved;
    }
    // Each part is written in turn, and the first failure stops the run, so the parts after it are
    // not sent. The Commit above has already saved the profile even if a later write fails.
    if (const int32_t r = m->WriteSettings(0, 1); r != kResultOk) {
        err << "vextarctl: mouse settings: " << ResultText(r) << "\n";
        return kExitDeviceOrFile;
    }
    if (const int32_t r = m->WriteKeyAssignments(0); r != kResultOk) {
        err << "vextarctl: mouse keys: " << ResultText(r) << "\n";
        return kExitDeviceOrFile;
    }
    // A positive result is the number of events that do not fit in the mouse's macro memory; a
    // negative one is an error code.
    if (const int32_t r = m->WriteMacros(m->CollectMacros()); r != 0) {
        err << "vextarctl: mouse macros: "
            << (r > 0 ? std::to_string(r) + " events too many for the mouse's macro memory"
                      : ResultText(r))
            << "\n";
        return kExitDeviceOrFile;
    }
    // The same convention applies to the recoil patterns: positive means too many events, negative
    // means an error.
    if (const int32_t r = m->WritePatterns(); r != 0) {
        err << "vextarctl: mouse recoil patterns: "
            << (r > 0 ? std::to_string(r) + " events too many for the pattern memory"
                      : ResultText(r))
            << "\n";
        return kExitDeviceOrFile;
    }
    return kExitOk;
}

}  // namespace

int SendSwitchedProfile(CMouseModel& mouse, std::ostream& err) {
    return ReportProfileSend(mouse.SendProfile(), err);
}

// Each failed part is reported on its own. A positive macros value means the keys were withheld,
// so a key result is reported only when the keys were actually sent. The bracketed texts are
// language keys.
int ReportProfileSend(const CMouseModel::ProfileSend& sent, std::ostream& err) {
    if (sent.settings != kResultOk) {
        err << "vextarctl: mouse settings: " << ResultText(sent.settings) << "\n";
    }
    if (sent.macros > 0) {
        err << "vextarctl: the macros of the profile's keys are " << sent.macros
            << " events too many for the mouse's macro memory; the keys were not sent"
            << " [message_text_16]\n";
    } else if (sent.macros < 0) {
        err << "vextarctl: mouse macros: " << ResultText(sent.macros) << " [message_text_7]\n";
    }
    if (sent.keysSent && sent.keys != kResultOk) {
        err << "vextarctl: mouse keys: " << ResultText(sent.keys) << "\n";
    }
    // The exit status rests on the result's own Ok() check, not on which lines were printed.
    return sent.Ok() ? kExitOk : kExitDeviceOrFile;
}

namespace {

// "  --stage N            DPI stage N (1-5, ...)"
std::string OptionLine(Setting s, std::string_view value) {
    const mouse::Capability& c = CapabilityOf(s);
    // Pads the option and its value to column 33, keeping at least one space, before the help. For
    // example, "            --stage N" is 21 characters, so it is padded to 33 with the help
    // starting at column 34; a 40-character line would get one space.
    std::string line = "            " + std::string(c.option) + " " + std::string(value);
    line.resize(std::max<std::size_t>(line.size() + 1, 33), ' ');
    return line + std::string(c.help) + "\n";
}

}  // namespace

// The stage and the light-option lines come from the capability table through OptionLine, so their
// ranges and help match what RangeError reports.
std::string MouseUsage() {
    std::string text =
        "  dpi mouse            the five DPI stages, numbered 1-5: enabled, DPI, colour,\n"
        "                       active\n"
        "  dpi mouse --stage N [--dpi VALUE] [--enable on|off] [--colour RRGGBB]\n"
        "            [--activate]\n";
    text += OptionLine(Setting::Stage, "N");
    text += OptionLine(Setting::Dpi, "VALUE");
    text +=
        "  polling mouse [HZ]   show or set the polling rate; HZ is one of 125, 250, 500,\n"
        "                       1000 or 2000\n"
        "  light mouse [OPTIONS] show or set the mouse's on-board lighting:\n";
    for (Setting s : {Setting::Mode, Setting::Brightness, Setting::Speed, Setting::Direction}) {
        text += OptionLine(s, "N");
    }
    text +=
        "            --multicolour on|off, --colour RRGGBB\n"
        "            --music-mode N (0-3), --music-bg RRGGBB, --music-fg RRGGBB,\n"
        "            --music-multicolour on|off (the music lighting, kept in the profile)\n"
        "                       (a mode the mouse does not offer is refused with the list)\n"
        "  apply mouse          write the active profile's settings, keys, macros and\n"
        "                       recoil patterns to the mouse\n"
        "                       (dpi, polling and light save the active profile, then\n"
        "                       write its settings record, record 0, to the mouse)\n";
    return text;
}

int RunMouseRequest(IDeviceAccess& access, const std::string& command,
                    std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // Returns -1 for commands this handler does not take, so the caller can try another one.
    if (command != "dpi" && command != "polling" && command != "light" && command != "apply") {
        return -1;
    }
    // Every mouse command needs the word "mouse" as its first argument. Only the arguments after
    // it are passed on.
    if (args.empty() || args[0] != "mouse") {
        return UsageError(err, command + " works on the mouse: " + command + " mouse ...");
    }
    const std::span<const std::string> rest = args.subspan(1);
    if (command == "dpi") {
        return Dpi(access, rest, out, err);
    }
    if (command == "polling") {
        return Polling(access, rest, out, err);
    }
    if (command == "light") {
        return Light(access, rest, out, err);
    }
    // Apply takes nothing after "mouse".
    if (!rest.empty()) {
        return UsageError(err, "apply takes mouse only");
    }
    return Apply(access, err);
}

}  // namespace vextar::requests
