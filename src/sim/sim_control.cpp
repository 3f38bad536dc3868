/*
 * Parses sim command text into a SimCommand and applies it to the backend and to the firmware and
 * models of one run. ParseSimCommand checks the text and splits it into words. It matches the
 * first word against kVerbs, enforces each verb's word count and a catalogue device name, then
 * reads the verb's numbers. CSimControl::Apply parses, then ApplyParsed adds devices on demand for
 * plug. Otherwise ApplyParsed routes the verb to the backend (plug, unplug, notify), to receiver
 * firmware (link, unlink) or to the device's PeripheralModel (battery, read, keys). Every reply is
 * "ok", possibly followed by data, or "error: " and a reason.
 */
#include "sim/sim_control.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "base/numbers.h"
#include "base/text.h"
#include "bus/control_frames.h"
#include "platform/log.h"
#include "sim/firmware.h"

namespace vextar::sim {

namespace {

// Prefix of every failing reply from Apply and ApplyParsed.
std::string Error(std::string_view reason) {
    return Concat("error: ", reason);
}

// Splits on spaces only and drops empty words, so "  read  mouse 0 16 " gives read, mouse, 0, 16.
// std::min turns npos for the last word into its length.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        text.remove_prefix(start);
        const std::size_t end = std::min(text.find(' '), text.size());
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return words;
}

// Comma-separated list used in error messages; it is empty when there are no names.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty()) {
            out.append(", ");
        }
        out.append(n);
    }
    return out;
}

// Pairs a command word with its verb and with the usage line shown when the word count is wrong.
struct VerbForm {
    std::string_view word;
    SimCommand::Verb verb;
    std::string_view usage;
};

constexpr std::array<VerbForm, 8> kVerbs = {{
    {"plug", SimCommand::Verb::Plug, "plug DEVICE"},
    {"unplug", SimCommand::Verb::Unplug, "unplug DEVICE"},
    {"link", SimCommand::Verb::Link, "link DEVICE"},
    {"unlink", SimCommand::Verb::Unlink, "unlink DEVICE"},
    {"battery", SimCommand::Verb::Battery, "battery DEVICE PERCENT [charging]"},
    {"notify", SimCommand::Verb::Notify, "notify DEVICE CODE"},
    {"read", SimCommand::Verb::Read, "read DEVICE OFFSET LENGTH"},
    {"keys", SimCommand::Verb::Keys, "keys DEVICE"},
}};

}  // namespace

std::optional<SimCommand> ParseSimCommand(std::string_view text, std::string* error) {
    if (!ValidCommandText(text, error)) {
        return std::nullopt;
    }
    const std::vector<std::string_view> words = Words(text);
    if (words.empty()) {
        SetError(error, "the command is empty");
        return std::nullopt;
    }
    const auto form = std::find_if(kVerbs.begin(), kVerbs.end(),
                                   [&](const VerbForm& f) { return f.word == words[0]; });
    if (form == kVerbs.end()) {
        SetError(error, Concat("unknown command '", words[0],
                               "' (plug, unplug, link, unlink, battery, notify, read or keys)"));
        return std::nullopt;
    }
    SimCommand command;
    command.verb = form->verb;
    // Counts include the verb word. "battery mouse 80" has three words and passes, while "keys
    // mouse 1" has three and fails with the usage of keys.
    std::size_t least = 2;
    std::size_t most = 2;
    if (form->verb == SimCommand::Verb::Battery) {
        least = 3;
        most = 4;
    } else if (form->verb == SimCommand::Verb::Notify) {
        least = most = 3;
    } else if (form->verb == SimCommand::Verb::Read) {
        least = most = 4;
    }
    if (words.size() < least || words.size() > most) {
        SetError(error, Concat("usage: ", form->usage));
        return std::nullopt;
    }
    // Names are checked against the whole catalogue, not this run's devices, so plug can name a
    // device the run did not start with. ApplyParsed reports the missing ones for other verbs.
    const std::vector<std::string>& catalog = CatalogNames();
    if (std::find(catalog.begin(), catalog.end(), words[1]) == catalog.end()) {
        SetError(error, Concat("unknown device '", words[1], "' (", JoinNames(catalog), ")"));
        return std::nullopt;
    }
    command.device = std::string(words[1]);
    if (form->verb == SimCommand::Verb::Battery) {
        // The second argument of ParseNumber is the largest value accepted, as the messages state,
        // so the narrowing casts below keep the value.
        const std::optional<uint32_t> percent = ParseNumber(words[2], 255);
        if (!percent) {
            SetError(error, Concat("PERCENT must be a number from 0 to 255, not '", words[2], "'"));
            return std::nullopt;
        }
        command.percent = static_cast<uint8_t>(*percent);
        if (words.size() == 4) {
            if (words[3] != "charging") {
                SetError(error,
                         Concat("after PERCENT only 'charging' may follow, not '", words[3], "'"));
                return std::nullopt;
            }
            command.charging = true;
        }
    } else if (form->verb == SimCommand::Verb::Notify) {
        const std::optional<uint32_t> usage = ParseNumber(words[2], 0xFFFF);
        if (!usage) {
            SetError(error, Concat("CODE must be a number from 0 to 0xFFFF, not '", words[2], "'"));
            return std::nullopt;
        }
        command.usage = static_cast<uint16_t>(*usage);
    } else if (form->verb == SimCommand::Verb::Read) {
        const std::optional<uint32_t> offset = ParseNumber(words[2], 0xFFFF);
        // Both numbers are parsed before either is checked, so a bad offset is reported ahead of a
        // bad length. A length of zero is refused separately.
        const std::optional<uint32_t> length = ParseNumber(words[3], 4096);
        if (!offset) {
            SetError(error,
                     Concat("OFFSET must be a number from 0 to 65535, not '", words[2], "'"));
            return std::nullopt;
        }
        if (!length || *length == 0) {
            SetError(error, Concat("LENGTH must be a number from 1 to 4096, not '", words[3], "'"));
            return std::nullopt;
        }
        command.offset = *offset;
        command.length = *length;
    }
    return command;
}

CSimControl::CSimControl(SimHidBackend& backend, SimDevices& devices)
    : backend_(backend), devices_(devices) {}

std::string CSimControl::Apply(std::string_view command) {
    std::string error;
    const std::optional<SimCommand> parsed = ParseSimCommand(command, &error);
    if (!parsed) {
        return Error(error);
    }
    return ApplyParsed(*parsed);
}

std::string CSimControl::ApplyParsed(const SimCommand& command) {
    const std::string& name = command.device;
    // devices_.firmware holds one entry per device of this run, keyed by catalogue name.
    auto found = devices_.firmware.find(name);
    if (found == devices_.firmware.end() && command.verb == SimCommand::Verb::Plug) {
        // A device of the catalogue that this run did not start with comes
        // in new, sharing the physical device of its cable or receiver.
        std::string error;
        // The name alone serves as the list, so only this device is added and it gets no faults.
        // "all" cannot reach here, because ParseSimCommand accepts only catalogue names.
        if (!AddSimulatedDevices(backend_, name, error, {}, &devices_)) {
            return Error(error);
        }
        return "ok";
    }
    // A device that is absent, or whose entry holds no firmware, gets this run's device list in
    // the error.
    if (found == devices_.firmware.end() || !found->second) {
        std::vector<std::string> simulated;
        for (const auto& [n, firmware] : devices_.firmware) {
            simulated.push_back(n);
        }
        return Error(Concat(name, " is not simulated in this run (simulated: ",
                            simulated.empty() ? "none" : JoinNames(simulated), ")"));
    }
    const std::shared_ptr<CommandFirmware>& firmware = found->second;
    switch (command.verb) {
        case SimCommand::Verb::Plug:
        case SimCommand::Verb::Unplug: {
            const bool plug = command.verb == SimCommand::Verb::Plug;
            // Plug of a known device only marks it plugged again, with a new instance in the
            // backend. Unplug makes every open host end read end-of-file.
            if (!(plug ? backend_.Plug(name) : backend_.Unplug(name))) {
                return Error(Concat(name, " is not a device of the simulated backend"));
            }
            return "ok";
        }
        case SimCommand::Verb::Link:
        case SimCommand::Verb::Unlink: {
            // Only entries flagged as receivers were built with ReceiverFirmware, and the cast
            // tells them apart.
            auto* receiver = dynamic_cast<ReceiverFirmware*>(firmware.get());
            if (receiver == nullptr) {
                return Error(Concat(name, " is not a receiver"));
            }
            const bool link = command.verb == SimCommand::Verb::Link;
            receiver->SetLinked(link);
            // SetLinked can leave the receiver unlinked, so the state is read back after the call.
            if (link && !receiver->IsLinked()) {
                return Error(Concat(name, " stays unlinked: its --sim-fault says so"));
            }
            return "ok";
        }
        case SimCommand::Verb::Battery:
            // Power is set on the model, so a device and its receiver, sharing that model, report
            // the same level.
            firmware->Model()->SetPower(command.percent, command.charging);
            return "ok";
        case SimCommand::Verb::Notify: {
            const std::optional<NotificationRoute> route = NotificationRouteOf(name);
            if (!route) {
                return Error(Concat(name, " has no notification interface"));
            }
            if (!backend_.IsPlugged(name)) {
                return Error(Concat(name, " is unplugged"));
            }
            // The report is the route's report id followed by the usage, low byte first. So
            // "notify mouse 0x0401" sends {3, 0x01, 0x04} to interface 1.
            const std::array<uint8_t, 3> report = {route->reportId,
                                                   static_cast<uint8_t>(command.usage & 0xFFU),
                                                   static_cast<uint8_t>(command.usage >> 8)};
            // False when the interface has no open endpoint, or when the host's socket queue is
            // full.
            if (!backend_.SendInputReport(name, route->interfaceNumber, report)) {
                return Error(Concat("nobody reads the notification interface of ", name));
            }
            return "ok";
        }
        case SimCommand::Verb::Read: {
            const std::shared_ptr<PeripheralModel> model = firmware->Model();
            // Both values are 32-bit and at most 65535 and 4096, so the sum cannot overflow. With
            // a MemorySize of 65536, "read mouse 0xFFF8 16" is refused because 65544 exceeds it.
            if (command.offset + command.length > model->MemorySize()) {
                return Error(Concat(name, "'s settings memory has ",
                                    std::to_string(model->MemorySize()), " bytes"));
            }
            return "ok\n" + HexLines(model->Memory(command.offset, command.length), 16);
        }
        case SimCommand::Verb::Keys: {
            const std::vector<uint8_t> keys = firmware->Model()->Keys();
            // Byte 5 of Info() is taken as the number of key entries, each three bytes of Keys().
            // The loop also stops at the last full triple: with count 4 and 10 key bytes it prints
            // entries 0 to 2, since entry 3 would need byte 11.
            const std::size_t count = firmware->Model()->Info()[5];
            std::string text = "ok\n";
            for (std::size_t k = 0; k < count && 3 * k + 2 < keys.size(); ++k) {
                char line[32];
                std::snprintf(line, sizeof line, "%zu: %02x %02x %02x\n", k, keys[3 * k],
                              keys[3 * k + 1], keys[3 * k + 2]);
                text += line;
            }
            return text;
        }
    }
    // Every one of the eight verbs returns inside the switch, so this runs only for a verb value
    // outside the enumeration.
    return Error("unknown command");
}

}  // namespace vextar::sim
