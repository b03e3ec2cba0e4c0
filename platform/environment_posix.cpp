/*
 * Wraps getenv, setenv and unsetenv so that a null name gives null or false and a null value is
 * stored as empty.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace platform {

const char* getEnvironment(const char* name) { return name ? std::getenv(name) : nullptr; }

bool setEnvironment(const char* name, const char* value) {
    return (name != nullptr) && (*name != 0) && setenv(name, value ? value : "", 1) == 0;
}

bool unsetEnvironment(const char* name) { return (name != nullptr) && (*name != 0) && unsetenv(name) == 0; }

}  // namespace platform
