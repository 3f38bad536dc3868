/*
 * Runs up to kSlotCount named background threads, one per slot, each handed a stop token. Start
 * fills an idle slot and records a future that is set when the body returns; Stop requests a stop,
 * waits up to a bound for that future, then always joins. A slot counts as running until Stop
 * joins it, even after its body has returned.
 */
#include "app/worker_slots.h"

#include <string>

#include "platform/thread_name.h"

#include "platform/log.h"

namespace vextar::app {

bool CWorkerSlots::Start(int slot, std::function<void(std::stop_token)> body) {
    // Out-of-range slots, empty bodies and slots not yet stopped are refused.
    if (slot < 0 || slot >= kSlotCount || !body || Running(slot)) {
        return false;
    }
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    std::promise<void> finished;
    s.done = finished.get_future();
    const std::string name = slot == kDiscoverySlot   ? "discovery"
                             : slot == kLightSyncSlot ? "light sync"
                                                      : "worker " + std::to_string(slot);
    s.thread = std::jthread([work = std::move(body), finished = std::move(finished),
                             name](std::stop_token token) mutable {
        platform::SetCurrentThreadName(name);
        work(token);
        finished.set_value();
    });
    return true;
}

bool CWorkerSlots::Running(int slot) const {
    if (slot < 0 || slot >= kSlotCount) {
        return false;
    }
    return slots_[static_cast<std::size_t>(slot)].thread.joinable();
}

bool CWorkerSlots::Stop(int slot, std::chrono::milliseconds bound) {
    if (!Running(slot)) {
        return true;
    }
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.thread.request_stop();
    // The wait is bounded only for the report; the join below still blocks until the body returns.
    const bool inTime = s.done.wait_for(bound) == std::future_status::ready;
    if (!inTime) {
        VEXTAR_LOG_ERROR("worker %d did not stop within %lld ms; waiting for it", slot,
                         static_cast<long long>(bound.count()));
    }
    s.thread.join();
    s.thread = std::jthread();
    return inTime;
}

void CWorkerSlots::StopAll() {
    // Stops slots from the highest number down, each with Stop's default bound.
    for (int slot = kSlotCount - 1; slot >= 0; --slot) {
        Stop(slot);
    }
}

}  // namespace vextar::app
