// The one registry query of the client library: the values of a key below
// the root of file classes (HKEY_CLASSES_ROOT), as RegOpenKeyEx,
// RegQueryInfoKey, RegEnumValue and RegQueryValueEx give them.
//
// Answered from a test file when the environment variable
// KOH_REGISTRY_FILE names one:
//   [key\path]            a key (compared without case)
//   @=text                its default value, a string
//   name=text             a named string value
//   name=expand:text      an expandable string value
//   name=dword:N          a number value
//   lines beginning with # and blank lines are ignored
// Otherwise from the freedesktop default handler of text/html: the keys
// ".htm" and ".html" have as default value the handler's desktop file id
// (mimeapps.list in the XDG configuration and data directories), and the
// key "ID\shell\open\command" has the Exec line of that desktop file, its
// %u, %U, %f or %F becoming "%1" (further field codes dropped, %% a %).
#ifndef KOH_PLATFORM_REGISTRY_H
#define KOH_PLATFORM_REGISTRY_H

#include <string>
#include <vector>

namespace platform {
namespace registry {

enum ValueType { kString = 1, kExpandString = 2, kBinary = 3, kDword = 4 };

struct Value {
    std::string name;  // "" for the default value
    ValueType type = kString;
    std::string data;
};

// The values of the key in their order; false when the key does not exist.
bool openClassesKey(const char* path, std::vector<Value>& values);

}  // namespace registry
}  // namespace platform

#endif
