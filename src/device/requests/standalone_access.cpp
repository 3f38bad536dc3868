/*
 * Gives requests the devices when the program opens them itself: the HID interfaces are listed
 * once through the backend, and each request opens a command link for the type it asks for. A
 * mouse or mouse-pad model is made once, with its link opened, the selected profile of the
 * device's list locked and loaded, and is reused for later calls; other types get a plain device
 * model, one at a time. ProfileSwitched pushes a newly selected profile to a connected mouse or
 * pad, and the destructor closes every link still held.
 */
#include "device/requests/standalone_access.h"

#include <algorithm>
#include <sstream>

#include "device/device_open.h"
#include "profile/profile_list.h"

namespace vextar::requests {

namespace {

// Indices of kDeviceTypeTable for the mouse and the mouse pad; any other type goes through Link or
// the base answer.
constexpr std::size_t kMouseType = 0;
constexpr std::size_t kMousePadType = 2;

}  // namespace

CStandaloneAccess::CStandaloneAccess(std::shared_ptr<platform::IHidBackend> backend)
    : backend_(std::move(backend)) {}

// Closes each link still held; the models themselves are freed by their pointers afterwards.
CStandaloneAccess::~CStandaloneAccess() {
    if (mouse_) {
        CloseDeviceLink(mouse_->CommandLink());
    }
    if (pad_) {
        CloseDeviceLink(pad_->CommandLink());
    }
    if (device_) {
        CloseDeviceLink(device_->CommandLink());
    }
}

std::optional<HidInterfaceRow> CStandaloneAccess::Row(std::size_t type, std::ostream& err,
                                                      int& status) {
    // The interface list is made once and reused; a failed listing is dropped so a later call
    // lists again.
    if (!rows_) {
        rows_.emplace();
        bool listed = true;
        BindPresentInterfaces(*rows_, backend_, &listed);
        if (!listed) {
            err << "vextarctl: cannot list the HID interfaces of this machine\n";
            status = kExitDeviceOrFile;
            rows_.reset();
            return std::nullopt;
        }
    }
    // A listed machine without the device is a separate error, and rows_ is kept.
    std::optional<HidInterfaceRow> row = ConnectedCommandRow(*rows_, type);
    if (!row) {
        err << "vextarctl: no " << kDeviceTypeTable[type].commandName << " is connected\n";
        status = kExitDeviceOrFile;
    }
    return row;
}

bool CStandaloneAccess::Open(CDeviceLink& link, const HidInterfaceRow& row, std::ostream& err,
                             int& status) {
    std::string error;
    const int32_t r = OpenDeviceLink(link, row, LinkOpenOptions{}, &error);
    if (r != kResultOk) {
        // The backend's error text is preferred; ResultText is used only when it is empty.
        err << "vextarctl: cannot open the device: " << (error.empty() ? ResultText(r) : error)
            << "\n";
        status = kExitDeviceOrFile;
        return false;
    }
    return true;
}

bool CStandaloneAccess::LockProfile(CDeviceModel& model, std::ostream& err, int& status) {
    // Status is set to failure first, so every early false leaves it at 1 and only the end sets 0.
    status = kExitDeviceOrFile;
    const std::string folder = model.ProfileFolder();
    if (folder.empty()) {
        return false;
    }
    ProfileListFile list(folder, model.DefaultProfilePath(), model.TypeName());
    const ProfileListFile::Status listed = list.Init();
    // A busy list gets its own try-again message; other failures return false silently and the
    // caller writes its generic message.
    if (listed == ProfileListFile::Status::Busy) {
        err << "vextarctl: the profile list " << list.ListPath()
            << " is in use by another program; try again\n";
        return false;
    }
    if (listed != ProfileListFile::Status::Ok && listed != ProfileListFile::Status::Created) {
        return false;
    }
    // A negative selection is read as the first entry: -1 gives index 0.
    const auto selected = static_cast<std::size_t>(std::max(list.Selected(), 0));
    const std::string path = list.ProfilePathAt(selected);
    if (path.empty()) {
        return false;
    }
    bool busy = false;
    std::string why;
    // On failure no lock is held and busy tells which message to give: "is WHY; try again" when
    // another holder has it, ": WHY" otherwise.
    profileLock_ = platform::CFileLock::Acquire(path, &busy, &why);
    if (!profileLock_) {
        err << "vextarctl: the profile " << path << (busy ? " is " : ": ") << why
            << (busy ? "; try again" : "") << "\n";
        return false;
    }
    model.SetProfileId(list.Entries()[selected].id);
    status = kExitOk;
    return true;
}

CMouseModel* CStandaloneAccess::Mouse(std::ostream& err, int& status) {
    // A model once made is reused, so later calls in the same run skip opening and loading.
    if (mouse_) {
        return mouse_.get();
    }
    const std::optional<HidInterfaceRow> row = Row(kMouseType, err, status);
    if (!row) {
        return nullptr;
    }
    auto mouse = std::make_unique<CMouseModel>(backend_);
    if (!Open(mouse->CommandLink(), *row, err, status)) {
        return nullptr;
    }
    mouse->SetIdentity(*row);
    // Steps run in order: open the link, set identity, read the information block, lock and load
    // the profile; a failure after opening closes the link and the unfinished model is freed.
    if (const int32_t r = mouse->ReadDeviceSetup(); r != kResultOk) {
        err << "vextarctl: mouse: " << ResultText(r) << "\n";
        status = kExitDeviceOrFile;
        CloseDeviceLink(mouse->CommandLink());
        return nullptr;
    }
    if (!LockProfile(*mouse, err, status) || !mouse->LoadProfile()) {
        err << "vextarctl: the mouse's active profile cannot be found or made\n";
        status = kExitDeviceOrFile;
        CloseDeviceLink(mouse->CommandLink());
        return nullptr;
    }
    mouse_ = std::move(mouse);
    return mouse_.get();
}

CMousePadModel* CStandaloneAccess::MousePad(std::ostream& err, int& status) {
    if (pad_) {
        return pad_.get();
    }
    const std::optional<HidInterfaceRow> row = Row(kMousePadType, err, status);
    if (!row) {
        return nullptr;
    }
    auto pad = std::make_unique<CMousePadModel>(backend_);
    if (!Open(pad->CommandLink(), *row, err, status)) {
        return nullptr;
    }
    pad->SetIdentity(*row);
    // Unlike Mouse, no information block is read before the profile.
    if (!LockProfile(*pad, err, status) || !pad->LoadProfile()) {
        err << "vextarctl: the mouse pad's active profile cannot be found or made\n";
        status = kExitDeviceOrFile;
        CloseDeviceLink(pad->CommandLink());
        return nullptr;
    }
    pad_ = std::move(pad);
    return pad_.get();
}

int CStandaloneAccess::ProfileSwitched(std::size_t type, const std::string& id, std::ostream& out,
                                       std::ostream& err) {
    if (type != kMouseType && type != kMousePadType) {
        return IDeviceAccess::ProfileSwitched(type, id, out, err);
    }
    // Without a model yet, the device is probed with messages kept aside: if the listing worked
    // but the device is absent, the switch counts as done on files only; a listing failure passes
    // its message and status on.
    if (type == kMouseType ? !mouse_ : !pad_) {
        std::ostringstream absent;
        int status = kExitOk;
        if (!Row(type, absent, status)) {
            if (rows_) {
                out << "no " << kDeviceTypeTable[type].commandName
                    << " is connected: only the files changed\n";
                return kExitOk;
            }
            err << absent.str();
            return status;
        }
    }
    if (type == kMousePadType) {
        // The model loads the list's selection, which the request just made.
        int status = kExitOk;
        CMousePadModel* pad = MousePad(err, status);
        if (pad == nullptr) {
            return status;
        }
        // loaded and connected are set true because MousePad succeeded, so ReportPadSwitch judges
        // only the write of record 0.
        CMousePadModel::ProfileSwitch sent;
        sent.loaded = true;
        sent.connected = true;
        sent.written = pad->WriteSettings(0);
        return ReportPadSwitch(sent, out, err);
    }
    // The model loads the list's selection, which the request just made.
    int status = kExitOk;
    CMouseModel* mouse = Mouse(err, status);
    if (mouse == nullptr) {
        return status;
    }
    // The success line is written only when the mouse took everything; otherwise
    // SendSwitchedProfile has already told why.
    const int sent = SendSwitchedProfile(*mouse, err);
    if (sent == kExitOk) {
        out << "the mouse took the profile\n";
    }
    return sent;
}

CDeviceLink* CStandaloneAccess::Link(std::size_t type, std::ostream& err, int& status) {
    // Mouse and pad reuse their models' links; any other request opens a fresh plain model for the
    // type.
    if (type == kMouseType && mouse_) {
        return &mouse_->CommandLink();
    }
    if (type == kMousePadType && pad_) {
        return &pad_->CommandLink();
    }
    const std::optional<HidInterfaceRow> row = Row(type, err, status);
    if (!row) {
        return nullptr;
    }
    auto device = std::make_unique<CDeviceModel>(backend_, kDeviceTypeTable[type].typeName);
    if (!Open(device->CommandLink(), *row, err, status)) {
        return nullptr;
    }
    device->SetIdentity(*row);
    // The previous plain link is closed only after the new one opened, so a failed open leaves it
    // in place and just one is held at a time.
    if (device_) {
        CloseDeviceLink(device_->CommandLink());
    }
    device_ = std::move(device);
    return &device_->CommandLink();
}

}  // namespace vextar::requests
