/*
 * Parses vextarctl's global options, then hands the first word that is not an option to the
 * command that handles it. --help and --version answer at once. --simulate, --sim-state and
 * --sim-fault take a value, given either as the next word or after '='; these and --trace fill an
 * Options. A --help anywhere after the command prints only that command's lines, cut from the full
 * usage text. hid-list and hid-describe run here; otherwise the message bus commands are tried
 * first, then request commands, then list, and tracing is switched on only for the last two.
 */
#include "cli/cli.h"

#include <algorithm>
#include <cstdlib>

#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "base/text.h"
#include "cli/cli_common.h"
#include "device/device_link.h"
#include "devicelink/hid_interface.h"
#include "macro/macro_delete.h"
#include "macro/macro_library.h"
#include "platform/hid_descriptor.h"
#include "platform/log.h"
#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"
#include "profile/paths.h"
#include "profile/profile_data.h"
#include "profile/profile_list.h"
#include "sim/sim_catalog.h"
#include "vextar_version.h"

namespace vextar::cli {
namespace {

// The full help text. Each command line starts with exactly two spaces and its continuation lines
// with more, which CommandUsage depends on. The @MOUSE@ and @MOUSEPAD@ marks are replaced by
// Usage().
constexpr const char* kUsage =
    "usage: vextarctl [OPTIONS] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  hid-list             list the HID interfaces present, one line each:\n"
    "                       PATH VID:PID PAGE:USAGE in=N out=N feat=N\n"
    "  hid-describe FILE    parse a binary HID report descriptor and print its\n"
    "                       top-level collections\n"
    "  list                 the connected devices: TYPE cable|receiver VID:PID\n"
    "  info TYPE            the device's information block\n"
    "  read TYPE OFFSET LENGTH\n"
    "                       read settings memory (hex out)\n"
    "  write TYPE OFFSET HEX\n"
    "                       write settings memory (HEX: bytes such as 0a1b or 0a 1b);\n"
    "                       the range read or written ends at offset 65535 at most\n"
    "  assign mouse KEY FUNCTION [ARGS]\n"
    "                       give a mouse key (1-11, or its name as keys --names prints\n"
    "                       it) a function, save the profile and upload the keys:\n"
    "                       button left|right|middle|forward|back; swing left|right\n"
    "                       COUNT DELAY SPEED; wheel up|down COUNT DELAY SPEED (count\n"
    "                       1-127, delay and speed 0-15); dpi add|sub|loop; fire\n"
    "                       INTERVAL COUNT (10-255 ms, 1-255); key [LCtrl+|LShift+|\n"
    "                       LAlt+|LWin+]NAME; media NAME (media_play...); system\n"
    "                       power|sleep|wake; macro NAME [0-3 | cycle N]; gun 1-4;\n"
    "                       combo O|N|Z|S|C|X|V|F|A|-|=; default\n"
    "                       (e.g. vextarctl assign mouse 3 key LCtrl+C;\n"
    "                       vextarctl assign mouse mouse_key_back wheel down 3 2 1)\n"
    "  keys TYPE [--names]  the key table, one key a line, numbered from 1: its 3\n"
    "                       code bytes; with --names also what they do, as language\n"
    "                       keys joined with + or a macro's name\n"
    "                       (e.g. 2: 10 02 00 mouse_key_right)\n"
    "@MOUSE@"
    "@MOUSEPAD@"
    "  profile show TYPE    print the active profile of a device, made from the\n"
    "                       factory profile on first use\n"
    "  profile list TYPE    one line per profile: NUMBER<tab>NAME<tab>ID<tab>* on the\n"
    "                       selected one, - on the others\n"
    "  profile add TYPE [NAME]      a profile of factory settings, selected\n"
    "  profile copy TYPE NAME       a copy of a profile, named 'NAME copy'\n"
    "  profile rename TYPE NAME NEW\n"
    "  profile delete TYPE NAME     (not the last one)\n"
    "  profile select TYPE NAME\n"
    "  profile import TYPE FILE     a profile file (JSON with \"profilename\" and\n"
    "                       \"profileUUID\"), added under the file's name and selected\n"
    "  profile export TYPE NAME FILE [--force]\n"
    "                       copy a profile's file; --force writes over FILE\n"
    "  profile reset TYPE NAME      factory settings for a profile (a headset keeps\n"
    "                       its own equalisers)\n"
    "                       NAME: letter case ignored; at most 50 profiles. A change\n"
    "                       of the selected profile is sent to a connected device as\n"
    "                       the window's profile switch sends it\n"
    "                       (e.g. vextarctl profile add mouse Work;\n"
    "                       vextarctl profile export mouse work ~/work.json)\n"
    "  palette list         the palette dialog's colours: preset N: RRGGBB and\n"
    "                       collected N: RRGGBB|-, the selected ones marked *\n"
    "  palette collect SLOT RRGGBB|none\n"
    "                       keep a colour in collected slot SLOT (1-20), or clear it\n"
    "  macro list TYPE      one line per macro: NUMBER<tab>NAME<tab>STEPS<tab>ID\n"
    "  macro show TYPE NAME the steps of a macro with their 4-byte device form\n"
    "  macro import TYPE FILE       add a macro file (.mac) to the list\n"
    "  macro export TYPE NAME FILE  copy a macro's file\n"
    "  macro delete TYPE NAME       delete a macro; keys that used it return to\n"
    "                       their factory assignment in every profile, keys of\n"
    "                       later macros follow the new numbering\n"
    "  send NAME [WPARAM [LPARAM]]\n"
    "                       send the named message NAME to the running vextar\n"
    "                       (WPARAM and LPARAM: 64-bit integers, default 0)\n"
    "  tool-query           ask the running vextar what it tells the work tool;\n"
    "                       prints dwData=N, then the answer's 32-bit values\n"
    "                       (little-endian) up to the last one that is not zero\n"
    "  sim plug|unplug DEVICE\n"
    "  sim link|unlink DEVICE\n"
    "  sim battery DEVICE PERCENT [charging]\n"
    "  sim notify DEVICE CODE\n"
    "                       change a simulated device of the running vextar (started\n"
    "                       with --simulate): plug it in or pull it; let a receiver\n"
    "                       reach its device or not; set the battery level (0-255)\n"
    "                       and charging; send the consumer-control notification\n"
    "                       CODE (0-0xFFFF) from its notification interface. DEVICE\n"
    "                       is a --simulate name (not all). Prints nothing on success\n"
    "  sim read DEVICE OFFSET LENGTH\n"
    "  sim keys DEVICE      what reached a simulated device of the running vextar:\n"
    "                       its settings memory (LENGTH 1-4096, hex out) or its key\n"
    "                       table, one key (3 bytes) a line\n"
    "  status               what the running vextar's window shows, one line per\n"
    "                       device page, as the window tells it:\n"
    "                       TYPE connected|absent cable|receiver selected|- battery=N|-\n"
    "\n"
    "TYPE is mouse, keyboard, mousepad (or MousePad) or headset (or HD), letter\n"
    "case ignored; macros: mouse and keyboard. Numbers are decimal or 0x hex.\n"
    "While vextar runs, it owns the devices and the settings files: info, read,\n"
    "write, keys, dpi, polling, light, apply, assign, profile, macro and palette\n"
    "are sent to it and run there (the window shows the change at once); only\n"
    "when it does not run does vextarctl open the devices itself.\n"
    "Settings live in $VEXTAR_DATA_HOME, else $XDG_DATA_HOME/VEXTAR, else\n"
    "~/.local/share/VEXTAR; factory data in $VEXTAR_DEFAULT_DATA, else the\n"
    "DefaultData folder beside the program or under the install prefix.\n"
    "\n"
    "Options (before the command):\n"
    "  --simulate LIST      use simulated devices instead of hidraw; LIST is a\n"
    "                       comma-separated list of mouse, mouse-receiver, keyboard,\n"
    "                       keyboard-receiver, mousepad, headset, or all\n"
    "  --sim-state DIR      keep the simulated devices' memory in DIR between runs\n"
    "                       (a folder; a missing one is made when its parent exists)\n"
    "  --sim-fault SPEC     make simulated devices misbehave; SPEC is a comma-\n"
    "                       separated list of DEVICE:FAULT, FAULT one of drop@N,\n"
    "                       late@N, foreign@N, echo@N, fe@N, ff@N, unplug@N,\n"
    "                       notify@N (at the device's Nth command frame),\n"
    "                       delay=MS (every reply; none when the host has gone on\n"
    "                       to its next command meanwhile) or unlinked (a receiver)\n"
    "  --trace              write every command frame and reply to stderr\n"
    "                       (also VEXTAR_TRACE=1)\n"
    "  --help               show this help\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 success, 1 device or file error (also: vextar is not running,\n"
    "gave no answer, or its message bus is busy), 2 usage or input error.\n";

// The usage text, with the mouse's and the mouse pad's lines made from
// their capability tables.
std::string Usage() {
    // Usage works on a copy, so kUsage itself keeps its marks and every call rebuilds the same
    // text.
    std::string text = kUsage;
    // Each mark must appear in kUsage. find gives its first place, and for a mark missing from the
    // text it gives npos, which makes replace throw std::out_of_range.
    const std::pair<std::string, std::string> marks[] = {{"@MOUSE@", requests::MouseUsage()},
                                                         {"@MOUSEPAD@", requests::MousePadUsage()}};
    for (const auto& [mark, lines] : marks) {
        text.replace(text.find(mark), mark.size(), lines);
    }
    return text;
}

// The lines of the usage text that describe `command`: each line that
// starts with it, and the lines that continue it.
std::string CommandUsage(const std::string& command) {
    // The text is rebuilt on each call, so lines from the capability tables are found like any
    // other line.
    const std::string text = Usage();
    std::string lines;
    bool inside = false;
    std::size_t at = 0;
    while (at < text.size()) {
        // find returns npos on a last line without a newline, and min clamps that to text.size(),
        // so the last line is still read whole.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line(text.data() + at, end - at);
        // Command lines are indented by two spaces, so the head is the command with that indent in
        // front.
        const std::string head = "  " + command;
        // The command must be followed by a space or end the line. So "sim" matches "  sim
        // plug|unplug DEVICE" and "  sim read DEVICE OFFSET LENGTH", but "hid" does not match "
        // hid-list".
        if (line.starts_with(head) && (line.size() == head.size() || line[head.size()] == ' ')) {
            inside = true;
        } else if (!line.starts_with("   ")) {
            inside = false;
        }
        if (inside) {
            lines.append(line).push_back('\n');
        }
        // Skips the newline. After a last line without one, at goes past text.size() and the loop
        // ends.
        at = end + 1;
    }
    return lines;
}

// Enumerates every HID interface the selected backend reports and opens each one only to read its
// attributes and capabilities. A path that cannot be opened is skipped silently rather than
// failing the whole listing.
int HidList(const Options& options, std::span<const std::string> args, std::ostream& out,
            std::ostream& err) {
    if (!args.empty()) {
        return UsageError(err, "hid-list takes no arguments");
    }
    // MakeBackend has already written the usage error for bad simulation options, so only the exit
    // status is left to return.
    std::optional<Backend> chosen = MakeBackend(options, err);
    if (!chosen) {
        return kExitUsage;
    }
    const std::shared_ptr<platform::IHidBackend>& backend = chosen->hid;
    // One object walks the path list, and a fresh probe is made for each path, so an open
    // interface never disturbs the enumeration that lister holds.
    CHidInterface lister(backend);
    if (!lister.EnumeratePaths()) {
        err << "vextarctl: cannot list the HID interfaces of this machine\n";
        return kExitDeviceOrFile;
    }
    // NextPath returns an empty optional once the enumerated paths are used up, which ends the
    // loop.
    while (std::optional<std::string> path = lister.NextPath()) {
        CHidInterface probe(backend);
        if (!probe.Open(*path, false, false, true, false)) {
            continue;  // gone since the listing
        }
        const HidCaps& c = probe.capabilities;
        out << *path << " " << Hex4(probe.attributes.VendorID) << ":"
            << Hex4(probe.attributes.ProductID) << " " << Hex4(c.UsagePage) << ":" << Hex4(c.Usage)
            << " in=" << c.InputReportByteLength << " out=" << c.OutputReportByteLength
            << " feat=" << c.FeatureReportByteLength << "\n";
    }
    return kExitOk;
}

// Reads a binary report descriptor from FILE, parses it and prints one line per top-level
// collection with its usage, report ids and report byte lengths per report type.
int HidDescribe(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        return UsageError(err, "hid-describe takes one FILE");
    }
    const std::string& file = args[0];
    // Read a little more than any descriptor may hold, so that the parser
    // can say a file is too long rather than see it cut; a FIFO or a device
    // in the file's place is refused rather than waited on.
    const FileText read = ReadFileChecked(file, hid::kMaxDescriptorBytes + 1);
    // Only Ok and TooLarge go on; any other read failure exits with status 1, naming the system
    // error when there is one.
    if (read.status != FileReadStatus::Ok && read.status != FileReadStatus::TooLarge) {
        err << "vextarctl: cannot read " << file
            << (read.error ? " (" + read.error.message() + ")" : std::string()) << "\n";
        return kExitDeviceOrFile;
    }
    // The descriptor bytes are copied from the file text, byte for byte.
    std::vector<uint8_t> bytes(read.text.begin(), read.text.end());
    // A file that is too long is not parsed from its real bytes. Instead, kMaxDescriptorBytes + 1
    // zeros are handed over so that the parser's own length check rejects it with its usual
    // message.
    if (read.status == FileReadStatus::TooLarge) {
        bytes.assign(hid::kMaxDescriptorBytes + 1, 0);  // the parser says it is too long
    }

    hid::ReportDescriptor descriptor;
    std::string error;
    // A descriptor the parser refuses is treated as bad input and exits with status 2, not as a
    // file error.
    if (!hid::ParseReportDescriptor(bytes, descriptor, error)) {
        err << "vextarctl: " << file << ": malformed report descriptor: " << error << "\n";
        return kExitUsage;
    }
    // Collections are numbered from 1 in the output, in the order the parser stored them.
    for (std::size_t i = 0; i < descriptor.collections.size(); ++i) {
        const hid::TopLevelCollection& c = descriptor.collections[i];
        std::string ids;
        // Report ids are joined with commas, for example ids 1 and 2 give "report_ids=1,2". A
        // collection without ids prints "none".
        for (uint8_t id : c.reportIds) {
            if (!ids.empty()) {
                ids += ',';
            }
            ids += std::to_string(id);
        }
        out << "collection " << i + 1 << " usage_page=0x" << Hex4(c.usagePage) << " usage=0x"
            << Hex4(c.usage) << " report_ids=" << (ids.empty() ? "none" : ids)
            << " input=" << c.ReportByteLength(hid::ReportType::Input)
            << " output=" << c.ReportByteLength(hid::ReportType::Output)
            << " feature=" << c.ReportByteLength(hid::ReportType::Feature) << "\n";
    }
    return kExitOk;
}

}  // namespace

// Options are read up to the first word that does not start with '-'; that word is the command,
// and every word after it belongs to the command.
int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    Options options;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help and version end the run as soon as they are seen, so options later in the list are
        // never checked.
        if (a == "--help" || a == "-h") {
            out << Usage();
            return kExitOk;
        }
        if (a == "--version") {
            out << "vextarctl " << VEXTAR_VERSION_STRING << "\n";
            return kExitOk;
        }
        // One row per option that takes a value: its name, the wording used in the error when the
        // value is missing, and the Options field the value goes into.
        struct Valued {
            const char* name;
            const char* what;
            std::string* into;
        };
        const Valued valued[] = {{"--simulate", "a LIST", &options.simulate},
                                 {"--sim-state", "a DIR", &options.simState},
                                 {"--sim-fault", "a SPEC", &options.simFault}};
        bool matched = false;
        for (const Valued& v : valued) {
            const std::string prefix = std::string(v.name) + "=";
            // rfind with start 0 is a prefix test, so both "--simulate LIST" and "--simulate=LIST"
            // match this row.
            if (a == v.name || a.rfind(prefix, 0) == 0) {
                std::string value;
                if (a == v.name) {
                    if (i + 1 >= args.size()) {
                        return UsageError(err, std::string(v.name) + " needs " + v.what);
                    }
                    // The next word is taken as the value even when it starts with '-'. So
                    // "--simulate --trace" sets simulate to "--trace".
                    value = args[++i];
                } else {
                    value = a.substr(prefix.size());
                }
                // An empty value is refused in both forms, for example "--simulate=" or an empty
                // next word.
                if (value.empty()) {
                    return UsageError(err, std::string(v.name) + " needs " + v.what);
                }
                *v.into = value;
                // A repeated option is not an error; the last value given wins.
                matched = true;
            }
        }
        if (matched) {
            continue;
        }
        if (a == "--trace") {
            options.trace = true;
        } else if (!a.empty() && a[0] == '-') {
            return UsageError(err, "unknown option '" + a + "'");
        } else {
            break;
        }
    }
    // Reaching the end of the arguments means every word was an option.
    if (i >= args.size()) {
        return UsageError(err, "no command given");
    }
    const std::string& command = args[i];
    // The arguments of the command: everything after it, so global options after the command are
    // not read as options here.
    const std::span<const std::string> rest = args.subspan(i + 1);
    // Every command answers --help with its own usage, and does nothing else.
    if (std::any_of(rest.begin(), rest.end(),
                    [](const std::string& a) { return a == "--help" || a == "-h"; })) {
        const std::string usage = CommandUsage(command);
        // A command with no line of its own in the usage text is unknown, so --help never prints
        // an empty usage.
        if (usage.empty()) {
            return UsageError(err, "unknown command '" + command + "'");
        }
        // The command's lines are printed under a shortened usage header.
        out << "usage: vextarctl [OPTIONS]\n" << usage;
        return kExitOk;
    }
    if (command == "hid-list") {
        return HidList(options, rest, out, err);
    }
    if (command == "hid-describe") {
        return HidDescribe(rest, out, err);
    }
    // RunBusCommand returns -1 for words that are not bus commands. Any status of 0 or more is
    // final, and bus commands run before tracing is switched on.
    if (const int status = RunBusCommand(command, rest, out, err); status >= 0) {
        return status;
    }
    // Tracing is switched on only here, so it covers the request commands and list.
    if (options.trace) {
        SetTraceEnabled(true);
    }
    // Request commands may be forwarded to the running vextar. Only when none runs are the devices
    // opened through the options' backend.
    if (requests::IsRequestCommand(command)) {
        return RunRequestCommand(options, command, rest, out, err);
    }
    if (command == "list") {
        return ListDevices(options, rest, out, err);
    }
    // Reached only for a word that none of the handlers above claimed.
    return UsageError(err, "unknown command '" + command + "'");
}

}  // namespace vextar::cli
