// vextarctl assign: one key of the mouse given a function, saved in the
// active profile and uploaded with the macros its keys use.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"
#include "device/key_codes.h"
#include "device/mouse/mouse_protocol.h"
#include "device/requests/requests.h"
#include "macro/macro_library.h"
#include "profile/paths.h"

namespace vextar::requests {

namespace {

using keys::Assignment;
using keys::Category;

// Returns the position of the first name that matches `text`, letter case aside, so the order of
// `names` is the item code. For example, "Sub" against {"add", "sub", "loop"} gives 1. Returns
// nullopt when nothing matches.
std::optional<int> Choice(const std::string& text, std::initializer_list<const char*> names) {
    int i = 0;
    for (const char* name : names) {
        if (EqualsNoCase(text, name)) {
            return i;
        }
        ++i;
    }
    return std::nullopt;
}

std::optional<int> Number(const std::string& text, int lo, int hi) {
    const std::optional<uint32_t> n = ParseNumber(text, 0xFFFF);
    if (!n || static_cast<int>(*n) < lo || static_cast<int>(*n) > hi) {
        return std::nullopt;
    }
    return static_cast<int>(*n);
}

// Puts "+" only between parts, never in front, so {"LCtrl", "C"} becomes "LCtrl+C" and an empty
// list becomes "".
std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        out += (out.empty() ? "" : "+") + p;
    }
    return out;
}

// The keyboard key "[LCtrl+|LShift+|LAlt+|LWin+]NAME": NAME as the key's
// language key ends ("C", "F1", "Enter"), letter case aside.
std::optional<Assignment> KeyboardKey(std::string text) {
    Assignment a;
    a.category = Category::KeyboardKey;
    // Only the first matching prefix is stripped, and its position plus 1 is the modifier, so 0
    // means none. "LCtrl+LShift+C" keeps "LShift+C", which no key name matches. The strict size
    // test keeps a bare "LCtrl+" whole, so it is looked up as a name.
    static constexpr const char* kModifiers[] = {"LCtrl+", "LShift+", "LAlt+", "LWin+"};
    for (int n = 0; n < 4; ++n) {
        const std::string_view m = kModifiers[n];
        if (text.size() > m.size() && EqualsNoCase(std::string_view(text).substr(0, m.size()), m)) {
            a.modifier = n + 1;
            text.erase(0, m.size());
            break;
        }
    }
    // The first keyboard-type row with value1 0 whose name is "keyboard_key_" followed by `text`
    // (case aside) supplies the usage from its value2.
    for (const keys::KeyRow& row : keys::KeyboardTable()) {
        const std::string_view name = row.name;
        constexpr std::string_view kPrefix = "keyboard_key_";
        if (row.type == keys::kTypeKeyboard && row.value1 == 0 && name.starts_with(kPrefix) &&
            EqualsNoCase(name.substr(kPrefix.size()), text)) {
            a.usage = row.value2;
            return a;
        }
    }
    return std::nullopt;
}

constexpr const char* kUsage =
    "usage: assign mouse KEY FUNCTION [ARGS]; KEY 1-11 or its name as keys --names prints "
    "it; FUNCTION: button left|right|middle|forward|back, swing left|right COUNT DELAY SPEED, "
    "wheel up|down COUNT DELAY SPEED, dpi add|sub|loop, fire INTERVAL COUNT, key "
    "[LCtrl+|LShift+|LAlt+|LWin+]NAME, media NAME, system power|sleep|wake, macro NAME "
    "[0-3 | cycle N], gun 1-4, combo O|N|Z|S|C|X|V|F|A|-|=, default";

// The assignment the words say; why not on `why`.
std::optional<Assignment> Parse(std::span<const std::string> w, const MacroLibrary& macros,
                                std::string& why) {
    // `a` starts with category None. `f` is the function word and `n` counts its arguments. Each
    // branch needs an exact count, so a right word with the wrong count falls through to the full
    // usage text at the end.
    Assignment a;
    const std::string& f = w[0];
    const std::size_t n = w.size() - 1;
    // Stores the reason and yields nullopt, which converts to the empty optional<Assignment> that
    // each branch returns.
    const auto bad = [&why](std::string text) {
        why = std::move(text);
        return std::nullopt;
    };
    if (f == "button" && n == 1) {
        // The button combo's order: left, middle, right, forward, back.
        const auto i = Choice(w[1], {"left", "middle", "right", "forward", "back"});
        if (!i) {
            return bad("button is left, right, middle, forward or back");
        }
        a.category = Category::MouseButton;
        a.item = *i;
        return a;
    }
    // Swing and wheel share one parse. Item 0 is left or up and item 1 is right or down. All three
    // numbers must be in range, or one combined message is given.
    if ((f == "swing" || f == "wheel") && n == 4) {
        const auto i =
            f == "swing" ? Choice(w[1], {"left", "right"}) : Choice(w[1], {"up", "down"});
        const auto count = Number(w[2], 1, 127);
        const auto delay = Number(w[3], 0, 15);
        const auto speed = Number(w[4], 0, 15);
        if (!i || !count || !delay || !speed) {
            return bad(f + (f == "swing" ? " left|right" : " up|down") +
                       " COUNT (1-127) DELAY (0-15) SPEED (0-15)");
        }
        a.category = f == "swing" ? Category::Swing : Category::Wheel;
        a.item = *i;
        a.count = *count;
        a.delay = *delay;
        a.speed = *speed;
        return a;
    }
    if (f == "dpi" && n == 1) {
        const auto i = Choice(w[1], {"add", "sub", "loop"});
        if (!i) {
            return bad("dpi is add, sub or loop");
        }
        a.category = Category::Dpi;
        a.item = *i;
        return a;
    }
    if (f == "fire" && n == 2) {
        const auto interval = Number(w[1], 10, 255);
        const auto shots = Number(w[2], 1, 255);
        if (!interval || !shots) {
            return bad("fire INTERVAL (10-255 ms) COUNT (1-255)");
        }
        a.category = Category::Fire;
        a.interval = *interval;
        a.shots = *shots;
        return a;
    }
    if (f == "key" && n == 1) {
        if (std::optional<Assignment> k = KeyboardKey(w[1])) {
            return k;
        }
        return bad("no keyboard key is named '" + w[1] + "'");
    }
    if (f == "media" && n == 1) {
        // The item is the index into kMediaUsages. Each usage is split into its low byte then its
        // high byte (0x1234 gives 0x34, 0x12) to get its name, and only that name's first part is
        // compared.
        for (std::size_t i = 0; i < keys::kMediaUsages.size(); ++i) {
            const uint16_t usage = keys::kMediaUsages[i];
            const std::vector<std::string> name =
                keys::AssignmentName(keys::kTypeMedia, static_cast<uint8_t>(usage & 0xFF),
                                     static_cast<uint8_t>(usage >> 8));
            if (!name.empty() && EqualsNoCase(name[0], w[1])) {
                a.category = Category::Media;
                a.item = static_cast<int>(i);
                return a;
            }
        }
        return bad(
            "media is one of media_text, media_play, media_stop, media_prev, media_next, "
            "media_vol_sub, media_vol_add, media_mute, web_text, web_refresh, wed_stop, "
            "wed_back, wed_forward, wed_favorite, web_search, media_mypc, media_calc, "
            "media_mail");
    }
    if (f == "system" && n == 1) {
        const auto i = Choice(w[1], {"power", "sleep", "wake"});
        if (!i) {
            return bad("system is power, sleep or wake");
        }
        a.category = Category::System;
        a.item = *i;
        return a;
    }
    // The library's index for the name becomes the macro number. One extra word is a play mode
    // from 0 to 3. Two extra words must be the exact, case-sensitive word "cycle" and a count,
    // which is stored as play mode 4 with that count.
    if (f == "macro" && (n == 1 || n == 2 || n == 3)) {
        const std::optional<std::size_t> number = macros.Find(w[1]);
        if (!number) {
            return bad("no macro is named '" + w[1] + "'");
        }
        a.category = Category::Macro;
        a.macro = static_cast<int>(*number);
        if (n == 2) {
            const auto mode = Number(w[2], 0, 3);
            if (!mode) {
                return bad("a macro's play mode is 0 to 3, or cycle N");
            }
            a.playMode = *mode;
        } else if (n == 3) {
            const auto cycles = Number(w[3], 1, 255);
            if (w[2] != "cycle" || !cycles) {
                return bad("macro NAME cycle N: N is 1 to 255");
            }
            a.playMode = 4;
            a.cycles = *cycles;
        }
        return a;
    }
    if (f == "gun" && n == 1) {
        const auto i = Number(w[1], 1, 4);
        if (!i) {
            return bad("gun is 1 to 4");
        }
        a.category = Category::GunKey;
        // The user's 1-4 becomes item 0-3.
        a.item = *i - 1;
        return a;
    }
    if (f == "combo" && n == 1) {
        const auto i = Choice(w[1], {"O", "N", "Z", "S", "C", "X", "V", "F", "A", "-", "="});
        if (!i) {
            return bad("combo is one of O N Z S C X V F A - =");
        }
        a.category = Category::CombinedKey;
        a.item = *i;
        return a;
    }
    // Takes no arguments; the assignment is returned untouched.
    if (f == "default" && n == 0) {
        return a;  // category None: the key's own default
    }
    return bad(kUsage);
}

}  // namespace

int RunAssignRequest(IDeviceAccess& access, const std::string& command,
                     std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // -1 tells the caller that this handler does not take the command, so another one may.
    if (command != "assign") {
        return -1;
    }
    // args[0] names the device, args[1] is KEY, and args[2] onward are FUNCTION and its arguments,
    // so fewer than three words cannot form a request.
    if (args.size() < 3 || !EqualsNoCase(args[0], "mouse")) {
        return UsageError(err, kUsage);
    }
    std::error_code error;
    // LoadMacroList is called only when the folder lookup gave a path. With no macros loaded,
    // every macro name is refused.
    const std::string folder = paths::DeviceFolder("mouse", error);
    MacroLibrary macros(folder);
    if (!folder.empty()) {
        macros.LoadMacroList();
    }
    std::string why;
    // The function words are parsed before the mouse is opened, so a malformed request touches no
    // device.
    const std::optional<Assignment> wanted = Parse(args.subspan(2), macros, why);
    if (!wanted) {
        return UsageError(err, why);
    }
    // A numeric KEY selects by position (3 gives index 2). It must pass both mouse::kKeyCount and
    // the length of the key list the mouse returns.
    const std::optional<int> number = Number(args[1], 1, mouse::kKeyCount);
    int status = kExitOk;
    CMouseModel* m = access.Mouse(err, status);
    if (m == nullptr) {
        return status;
    }
    std::vector<KeyListEntry> list = m->KeyList();
    std::optional<std::size_t> key;
    if (number && static_cast<std::size_t>(*number) <= list.size()) {
        key = static_cast<std::size_t>(*number - 1);
    }
    // By name: what the key does now, as keys --names prints it, else what
    // it does from the factory.
    std::vector<std::string> macroNames;
    for (const MacroEntry& entry : macros.Entries()) {
        macroNames.push_back(entry.name);
    }
    // The first pass matches current assignments and the second matches factory defaults. The
    // `!key` test skips a pass once a key is chosen, so a number or a current name wins over a
    // default name. More than one match in a pass is an error listing the 1-based numbers, such as
    // "names keys 2, 5".
    for (const bool now : {true, false}) {
        std::vector<std::size_t> named;
        for (std::size_t k = 0; !key && k < list.size(); ++k) {
            const KeyAssignment& a = now ? list[k].current : list[k].defaults;
            if (EqualsNoCase(Joined(keys::AssignmentName(a.kind, a.a, a.b, macroNames)), args[1])) {
                named.push_back(k);
            }
        }
        if (named.size() > 1) {
            std::string numbers;
            for (const std::size_t k : named) {
                numbers += (numbers.empty() ? "" : ", ") + std::to_string(k + 1);
            }
            return UsageError(
                err, "'" + args[1] + "' names keys " + numbers + ": give the key's number");
        }
        if (named.size() == 1) {
            key = named[0];
        }
    }
    if (!key) {
        return UsageError(err, "KEY is 1 to " + std::to_string(list.size()) +
                                   " or a key's name as keys --names prints it");
    }
    KeyAssignment& current = list[*key].current;
    // When Encode yields no codes, the key falls back to its own default codes.
    const std::optional<keys::KeyCodes> codes = keys::Encode(*wanted);
    const keys::KeyCodes chosen = codes.value_or(
        keys::KeyCodes{list[*key].defaults.kind, list[*key].defaults.a, list[*key].defaults.b});
    // The left button stays on at least one key.
    KeyAssignment after = current;
    after.kind = chosen.type;
    after.a = chosen.value1;
    after.b = chosen.value2;
    if (keys::OnlyLeftButton(list, *key) && !keys::IsLeftButton(after)) {
        return UsageError(err, "key " + std::to_string(*key + 1) +
                                   " is the only one with the left button [message_text_6]");
    }
    // The list goes back to the model and is saved before any upload. A save failure returns
    // before anything is sent.
    current.kind = chosen.type;
    current.a = chosen.value1;
    current.b = chosen.value2;
    m->SetKeyList(std::move(list));
    if (const int32_t r = m->SaveProfile(); r != kResultOk) {
        err << "vextarctl: the profile could not be saved; nothing was sent\n";
        return kExitDeviceOrFile;
    }
    // The key upload: the macros the keys use, then the key table.
    const KeyUpload sent = m->UploadKeys();
    if (sent.macros > 0) {
        err << "vextarctl: the macros of the keys are " << sent.macros
            << " events too many for the mouse's macro memory; the keys were not sent "
               "[message_text_16]\n";
        return kExitDeviceOrFile;
    }
    if (sent.macros < 0) {
        err << "vextarctl: mouse macros: " << ResultText(sent.macros) << " [message_text_7]\n";
    }
    if (sent.keys != kResultOk) {
        err << "vextarctl: mouse keys: " << ResultText(sent.keys) << "; they are kept in the "
            << "profile and go to the mouse with the next upload [message_keys_write_failed]\n";
    }
    // Both failures are reported before this single return, so the user sees the macro and key
    // results together.
    if (sent.macros < 0 || sent.keys != kResultOk) {
        return kExitDeviceOrFile;
    }
    // Prints the 1-based key number and its three codes in hex: index 2 with codes 1, 0, 0x10
    // prints "3: 01 00 10", followed by the joined name.
    char line[48];
    std::snprintf(line, sizeof line, "%zu: %02x %02x %02x", *key + 1, chosen.type, chosen.value1,
                  chosen.value2);
    out << line << " " << Joined(keys::AssignmentName(chosen.type, chosen.value1, chosen.value2))
        << "\n";
    return kExitOk;
}

}  // namespace vextar::requests
