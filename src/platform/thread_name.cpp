/*
 * Names the calling thread through pthread_setname_np, first cutting the name to 15 bytes.
 */
#include "platform/thread_name.h"

#include <pthread.h>

#include <string>

namespace vextar::platform {

void SetCurrentThreadName(std::string_view name) {
    std::string cut(name.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), cut.c_str());
}

}  // namespace vextar::platform
