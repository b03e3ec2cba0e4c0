// The process environment.
#ifndef KOH_PLATFORM_ENVIRONMENT_H
#define KOH_PLATFORM_ENVIRONMENT_H

namespace platform {

// The value of a variable, NULL when it is not set.
const char* getEnvironment(const char* name);
// Sets (replaces) a variable; false when it cannot be set.
bool setEnvironment(const char* name, const char* value);
bool unsetEnvironment(const char* name);

}  // namespace platform

#endif
