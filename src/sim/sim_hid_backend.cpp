/*
 * Simulates HID devices in memory for the platform layer. Each device is a named spec of
 * interfaces with parsed report descriptors, and while plugged Enumerate lists it as one path per
 * collection. Open matches a path and either returns an identity handle or gives the interface a
 * socketpair. The host end becomes a HidNode, and the device end becomes an Endpoint whose thread
 * passes each output report to the interface's firmware, which can answer through the Endpoint.
 * One mutex guards the device list, the plug state and the endpoints. Endpoints are destroyed only
 * after that mutex is released, because destroying one joins a thread that may be inside a backend
 * call.
 */
#include "sim/sim_hid_backend.h"

#include "platform/thread_name.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "platform/log.h"

namespace vextar::sim {

using platform::HidAccess;
using platform::HidOpenError;
using platform::HidOpenResult;
using platform::UniqueFd;

// The device end of one open interface, served by its own thread until the
// host closes its end or the endpoint is destroyed.
struct SimHidBackend::Endpoint final : SimReportSink {
    // The stop eventfd exists before the thread starts, so Serve and Pause can poll it. The
    // destructor writes it once and nothing reads it, so it stays readable for every later poll.
    Endpoint(UniqueFd device, std::shared_ptr<SimFirmware> fw)
        : fd(std::move(device)), firmware(std::move(fw)) {
        stop.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        thread = std::thread([this] {
            platform::SetCurrentThreadName("sim device");
            Serve();
        });
    }
    ~Endpoint() override {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stop.Get(), &one, sizeof one);
        thread.join();
    }
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // shutdown instead of close keeps the descriptor valid for the serving thread while the host
    // end sees end-of-file.
    void Disconnect() { ::shutdown(fd.Get(), SHUT_RDWR); }

    // MSG_DONTWAIT turns a full host queue into a failure instead of a wait, and MSG_NOSIGNAL
    // prevents SIGPIPE after the host has closed. A partial send also counts as failure.
    bool SendInputReport(std::span<const uint8_t> report) override {
        const ssize_t n =
            ::send(fd.Get(), report.data(), report.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        return n == static_cast<ssize_t>(report.size());
    }

    // Returns true once duration has passed. It returns false early on host hang-up, on stop, on a
    // poll error, or, when untilHostWrites is set, when the host writes. The wait is recomputed
    // each round so an EINTR restart does not extend it, rounded up so under a millisecond never
    // busy-loops, and capped at 2^30 ms to fit poll's int.
    bool Pause(std::chrono::milliseconds duration, bool untilHostWrites) override {
        const auto deadline = std::chrono::steady_clock::now() + duration;
        const short events = static_cast<short>(POLLRDHUP | (untilHostWrites ? POLLIN : 0));
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                return true;
            }
            pollfd fds[2] = {{fd.Get(), events, 0}, {stop.Get(), POLLIN, 0}};
            const int r = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 1 << 30)));
            if (r < 0 && errno == EINTR) {
                continue;
            }
            // The stop event stays set for Serve to see.
            if (r < 0 || fds[1].revents != 0 || fds[0].revents != 0) {
                return false;
            }
        }
    }

    // Each recv takes one SEQPACKET message, which is one output report, and hands it to the
    // firmware with this endpoint as the sink for replies. Stop is checked before pending data,
    // and a zero-length read means the host closed.
    void Serve() {
        std::vector<uint8_t> buffer(16384 + 1);
        for (;;) {
            pollfd fds[2] = {{fd.Get(), POLLIN, 0}, {stop.Get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (fds[1].revents != 0) {
                return;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                const ssize_t n = ::recv(fd.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n > 0) {
                    if (firmware) {
                        firmware->OnOutputReport(
                            std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(n)),
                            *this);
                    }
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    continue;
                }
                return;  // the host closed its end
            }
            if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
                return;
            }
        }
    }

    UniqueFd fd;
    UniqueFd stop;
    std::shared_ptr<SimFirmware> firmware;
    std::thread thread;
};

// endpoint is null until the first Open with access on this interface, and each later such Open
// replaces it.
struct SimHidBackend::Interface {
    SimInterfaceSpec spec;
    hid::ReportDescriptor descriptor;
    std::unique_ptr<Endpoint> endpoint;
};

// instance is part of every path, so after a replug the paths change and paths from before stop
// opening.
struct SimHidBackend::Device {
    SimDeviceSpec spec;
    std::vector<Interface> interfaces;
    bool plugged = true;
    unsigned instance = 0;
};

SimHidBackend::SimHidBackend() = default;

// Endpoints are moved out under the lock and destroyed when the vector goes out of scope after it,
// so their threads are joined without mutex_ held.
SimHidBackend::~SimHidBackend() {
    std::vector<std::unique_ptr<Endpoint>> endpoints;
    {
        std::lock_guard lock(mutex_);
        for (auto& d : devices_) {
            for (Interface& i : d->interfaces) {
                if (i.endpoint) {
                    endpoints.push_back(std::move(i.endpoint));
                }
            }
        }
    }
}

// The caller must hold mutex_.
SimHidBackend::Device* SimHidBackend::FindLocked(const std::string& name) {
    for (auto& d : devices_) {
        if (d->spec.name == name) {
            return d.get();
        }
    }
    return nullptr;
}

const SimHidBackend::Device* SimHidBackend::FindLocked(const std::string& name) const {
    return const_cast<SimHidBackend*>(this)->FindLocked(name);
}

bool SimHidBackend::AddDevice(SimDeviceSpec spec, std::string& error) {
    // Names are built into paths and open keys, so only letters, digits, '-' and '_' are allowed.
    const bool goodName =
        !spec.name.empty() && std::all_of(spec.name.begin(), spec.name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_';
        });
    if (!goodName) {
        error = "bad simulated device name '" + spec.name + "'";
        return false;
    }
    auto device = std::make_unique<Device>();
    for (const SimInterfaceSpec& is : spec.interfaces) {
        Interface i;
        i.spec = is;
        std::string why;
        // Descriptors are parsed before locking; the first one that fails rejects the whole
        // device.
        if (!hid::ParseReportDescriptor(is.descriptor, i.descriptor, why)) {
            error = spec.name + ": interface " + std::to_string(is.number) + ": " + why;
            return false;
        }
        device->interfaces.push_back(std::move(i));
    }
    std::lock_guard lock(mutex_);
    if (FindLocked(spec.name) != nullptr) {
        error = "simulated device '" + spec.name + "' exists already";
        return false;
    }
    device->spec = std::move(spec);
    // Instance numbers grow across all devices and plugs, so no two plug-ins share one.
    device->instance = nextInstance_++;
    devices_.push_back(std::move(device));
    return true;
}

bool SimHidBackend::Plug(const std::string& name) {
    std::lock_guard lock(mutex_);
    Device* d = FindLocked(name);
    if (d == nullptr) {
        return false;
    }
    // Plugging an already plugged device changes nothing, which keeps its paths and open
    // endpoints.
    if (!d->plugged) {
        d->plugged = true;
        d->instance = nextInstance_++;  // a new plug is a new device instance
    }
    return true;
}

bool SimHidBackend::Unplug(const std::string& name) {
    // Safe from a firmware thread: the device ends are shut, not destroyed,
    // so every open host end reads end-of-file and no thread is joined here.
    std::lock_guard lock(mutex_);
    Device* d = FindLocked(name);
    if (d == nullptr) {
        return false;
    }
    // From now on Enumerate, Open and SendInputReport pass this device by. Its endpoints stay in
    // place until a later Open replaces them or the backend is destroyed.
    d->plugged = false;
    for (Interface& i : d->interfaces) {
        if (i.endpoint) {
            i.endpoint->Disconnect();
        }
    }
    return true;
}

bool SimHidBackend::IsPlugged(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const Device* d = FindLocked(name);
    return d != nullptr && d->plugged;
}

std::vector<std::string> SimHidBackend::DeviceNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& d : devices_) {
        names.push_back(d->spec.name);
    }
    return names;
}

bool SimHidBackend::SendInputReport(const std::string& name, uint8_t interfaceNumber,
                                    std::span<const uint8_t> report) {
    std::lock_guard lock(mutex_);
    Device* d = FindLocked(name);
    if (d == nullptr || !d->plugged) {
        return false;
    }
    for (Interface& i : d->interfaces) {
        // The first interface with this number and a live endpoint gets the report. If none is
        // open, the send fails.
        if (i.spec.number == interfaceNumber && i.endpoint) {
            return i.endpoint->SendInputReport(report);
        }
    }
    return false;
}

// Builds a path of the form sim#vid_VVVV&pid_PPPP&mi_01&col03#mouse.1#0 for collection index 2 of
// interface 1. The col part, with the collection number counted from 1 in hex, appears only when
// the interface has more than one collection.
std::string SimHidBackend::MakePath(const Device& d, const Interface& i, std::size_t collection) {
    char ids[64];
    int n = std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x&mi_%02x", d.spec.vendorId,
                          d.spec.productId, i.spec.number);
    if (i.descriptor.collections.size() > 1) {
        std::snprintf(ids + n, sizeof ids - static_cast<std::size_t>(n), "&col%02zx",
                      collection + 1);
    }
    return "sim#" + std::string(ids) + "#" + d.spec.name + "." + std::to_string(i.spec.number) +
           "#" + std::to_string(d.instance);
}

void SimHidBackend::SetSharedStateDir(std::string dir) {
    std::lock_guard lock(mutex_);
    sharedStateDir_ = std::move(dir);
}

// A node part containing '/' is refused, so the lock file stays directly in the shared state
// directory. With no directory set there is no lock file.
std::optional<platform::DeviceLockFile> SimHidBackend::LockFileOf(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const std::string node = platform::PathNodePart(path);
    if (sharedStateDir_.empty() || node.empty() || node.find('/') != std::string::npos) {
        return std::nullopt;
    }
    return platform::DeviceLockFile{sharedStateDir_ + "/" + node + ".lock", true};
}

// Always succeeds. Unplugged devices contribute no paths.
bool SimHidBackend::Enumerate(std::vector<std::string>& paths) {
    paths.clear();
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_) {
        if (!d->plugged) {
            continue;
        }
        for (const Interface& i : d->interfaces) {
            for (std::size_t c = 0; c < i.descriptor.collections.size(); ++c) {
                paths.push_back(MakePath(*d, i, c));
            }
        }
    }
    return true;
}

HidOpenResult SimHidBackend::Open(const std::string& path, HidAccess access) {
    HidOpenResult result;
    // Declared before the lock, so a replaced endpoint's thread is joined after mutex_ is
    // released.
    std::vector<std::unique_ptr<Endpoint>> retired;  // destroyed after the lock
    std::lock_guard lock(mutex_);
    // Find the device interface and collection whose path this is.
    for (auto& d : devices_) {
        if (!d->plugged) {
            continue;
        }
        for (Interface& i : d->interfaces) {
            for (std::size_t c = 0; c < i.descriptor.collections.size(); ++c) {
                if (MakePath(*d, i, c) != path) {
                    continue;
                }
                platform::HidIdentity identity{d->spec.vendorId, d->spec.productId, d->spec.version,
                                               i.descriptor.collections[c]};
                // Identity-only access answers from the spec and descriptor without making a
                // channel or an endpoint.
                if (access == HidAccess::None) {
                    result.handle = platform::MakeIdentityHandle(std::move(identity));
                    return result;
                }
                // The key leaves out the collection, so all collection paths of one interface
                // instance are acquired under one key. The instance number makes a replugged
                // device a new key.
                const std::string key = d->spec.name + "." + std::to_string(i.spec.number) + "#" +
                                        std::to_string(d->instance);
                auto open = [&](HidOpenResult& failure) -> std::shared_ptr<platform::HidNode> {
                    int fds[2];
                    // SEQPACKET keeps report boundaries, and both ends are non-blocking and close
                    // on exec.
                    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0,
                                     fds) != 0) {
                        failure.error = HidOpenError::Failed;
                        failure.message = "cannot create the simulated device's channel";
                        return nullptr;
                    }
                    UniqueFd host(fds[0]);
                    UniqueFd device(fds[1]);
                    // An earlier endpoint of this interface is moved to retired instead of being
                    // destroyed while the lock is held.
                    if (i.endpoint) {
                        retired.push_back(std::move(i.endpoint));
                    }
                    i.endpoint = std::make_unique<Endpoint>(std::move(device), i.spec.firmware);
                    return std::make_shared<platform::HidNode>(std::move(host), i.descriptor,
                                                               d->spec.vendorId, d->spec.productId,
                                                               d->spec.version);
                };
                // When node is null, result carries whatever error Acquire or the open lambda set.
                std::shared_ptr<platform::HidNode> node = registry_.Acquire(key, open, result);
                if (node) {
                    // The handle selects collection c of the node with the requested access.
                    result.handle = platform::HidNode::MakeHandle(node, c, access);
                }
                return result;
            }
        }
    }
    // Also reached for a path of an unplugged device or of an earlier instance.
    result.error = HidOpenError::NotFound;
    result.message = "device is not present: " + path;
    return result;
}

}  // namespace vextar::sim
