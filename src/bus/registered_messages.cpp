/*
 * Gives names process-wide numeric ids from 0xC000 to 0xFFFF and keeps the ids of the
 * application's own named messages. One registry, behind a mutex, maps names to ids and ids back
 * to names; ids are handed out in order, and a name asked for again gets its first id. Messages
 * registers the fixed names on its first call, so their ids depend on what was registered before
 * it.
 */
#include "bus/registered_messages.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vextar {

namespace {

struct Registry {
    std::mutex mutex;
    // std::less<> lets a string_view be looked up without building a std::string.
    std::map<std::string, uint32_t, std::less<>> ids;
    std::map<uint32_t, std::string> names;
    uint32_t next = kFirstRegisteredMessage;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

uint32_t RegisterWindowMessage(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.ids.find(name); it != r.ids.end()) {
        return it->second;
    }
    // After 0xFFFF no new name can be added, but names already registered still get their ids.
    if (r.next > kLastRegisteredMessage) {
        return 0;
    }
    const uint32_t id = r.next++;
    r.ids.emplace(std::string(name), id);
    r.names.emplace(id, std::string(name));
    return id;
}

uint32_t FindRegisteredMessage(std::string_view name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto it = r.ids.find(name);
    return it != r.ids.end() ? it->second : 0;
}

std::optional<std::string> RegisteredMessageName(uint32_t id) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.names.find(id); it != r.names.end()) {
        return it->second;
    }
    return std::nullopt;
}

bool RegisteredMessages::IsHook(uint32_t id) const {
    // Id 0 never matches: it is the value a failed registration leaves in the array.
    return id != 0 && std::find(std::begin(hook), std::end(hook), id) != std::end(hook);
}

bool RegisteredMessages::IsGame(uint32_t id) const {
    return id != 0 && std::find(std::begin(game), std::end(game), id) != std::end(game);
}

const RegisteredMessages& Messages() {
    static const RegisteredMessages messages = [] {
        // Names are registered in this order, the hook names in array order; a name listed twice
        // gets the id of its first registration in both slots.
        RegisteredMessages m{};
        m.activateInstance = RegisterWindowMessage(kActivateInstanceName);
        m.settingsForward = RegisterWindowMessage(kSettingsForwardName);
        m.lightControlBroadcast = RegisterWindowMessage(kLightControlBroadcastName);
        m.lightControlRequest = RegisterWindowMessage(kLightControlRequestName);
        m.toolQuery = RegisterWindowMessage(kToolQueryName);
        for (std::size_t i = 0; i < std::size(kHookMessageNames); ++i) {
            m.hook[i] = RegisterWindowMessage(kHookMessageNames[i]);
        }
        for (std::size_t i = 0; i < std::size(kGameMessageNames); ++i) {
            m.game[i] = RegisterWindowMessage(kGameMessageNames[i]);
        }
        return m;
    }();
    return messages;
}

}  // namespace vextar
