/*
 * Answers a class key query on POSIX systems from one of two sources, a test file or the desktop's
 * MIME settings. The requested path is first brought to one spelling, lower case with backslashes,
 * and both sources compare against that. Nothing is cached: each query reads the environment and
 * the files again. In the desktop source a query for ".html" yields a desktop id, and that id is
 * the first part of the key that yields the open command.
 */
#include "platform/registry.h"

#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/ascii.h"

namespace platform {
namespace registry {
namespace {

// The array size counts the closing null, hence the "sizeof - 1" wherever a tag is measured: 7
// characters for this one.
constexpr char kExpandTag[] = "expand:";
constexpr char kDwordTag[] = "dword:";

std::string lower(std::string s) { return asciiLowerCopy(std::move(s)); }

std::string stripCR(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The key must arrive in lower case with backslashes. Headers in the file are lowered but their
// slashes are not turned, so they need backslashes to match.
bool fromTestFile(const char* file, const std::string& key, std::vector<Value>& values) {
    std::ifstream in(file);
    std::string line;
    bool inKey = false, found = false;
    while (std::getline(in, line)) {
        // Done before the blank line test, so that an empty line ending in CR LF is still skipped.
        line = stripCR(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t end = line.rfind(']');
            inKey = end != std::string::npos && lower(line.substr(1, end - 1)) == key;
            // Kept apart from inKey so that a key without values still counts as existing; a key
            // listed twice gathers the values of both places.
            found = found || inKey;
            continue;
        }
        if (!inKey) continue;
        // The first "=" divides, so the data may hold more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        Value v;
        v.name = line.substr(0, eq);
        if (v.name == "@") v.name.clear();
        v.data = line.substr(eq + 1);
        if (v.data.compare(0, sizeof kExpandTag - 1, kExpandTag) == 0) {
            v.type = kExpandString;
            v.data.erase(0, sizeof kExpandTag - 1);
        } else if (v.data.compare(0, sizeof kDwordTag - 1, kDwordTag) == 0) {
            v.type = kDword;
            v.data.erase(0, sizeof kDwordTag - 1);
        }
        values.push_back(v);
    }
    return found;
}

std::vector<std::string> splitList(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string part;
    while (std::getline(ss, part, sep))
        if (!part.empty()) out.push_back(part);
    return out;
}

std::string env(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset.
    return v && *v ? std::string(v) : fallback;
}

std::string home() { return env("HOME", ""); }

std::vector<std::string> dataDirs() {
    // The user's directory comes first, so its files win over the system's in every search.
    std::vector<std::string> dirs{env("XDG_DATA_HOME", home() + "/.local/share")};
    for (const std::string& d : splitList(env("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':')) dirs.push_back(d);
    return dirs;
}

bool isFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The value of key in [section] of a desktop-entry style file.
std::string entryValue(const std::string& file, const std::string& section, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = stripCR(line);
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[" + section + "]";
            continue;
        }
        // Including the "=" keeps "Exec" from matching a longer name such as "ExecOther=". The
        // first match wins, and a file that can't be opened gives "".
        if (inSection && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return std::string();
}

std::string desktopFile(const std::string& id) {
    for (const std::string& d : dataDirs()) {
        std::string path = d + "/applications/" + id;
        if (isFile(path)) return path;
    }
    return std::string();
}

// The desktop id of the default text/html handler, "" when none.
std::string defaultHtmlHandler() {
    std::vector<std::string> lists{env("XDG_CONFIG_HOME", home() + "/.config") + "/mimeapps.list"};
    for (const std::string& d : splitList(env("XDG_CONFIG_DIRS", "/etc/xdg"), ':'))
        lists.push_back(d + "/mimeapps.list");
    for (const std::string& d : dataDirs()) lists.push_back(d + "/applications/mimeapps.list");
    for (const std::string& d : dataDirs()) lists.push_back(d + "/applications/defaults.list");
    // List order is precedence. An id without an installed desktop file is passed over for the
    // next one, so a returned id had a file when checked.
    for (const std::string& list : lists) {
        std::string ids = entryValue(list, "Default Applications", "text/html");
        for (const std::string& id : splitList(ids, ';'))
            if (!desktopFile(id).empty()) return id;
    }
    return std::string();
}

// An Exec line with its field codes turned into the "%1" of an open command.
std::string openCommand(const std::string& exec) {
    std::string out;
    bool urlPlaced = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 == exec.size()) {
            out += exec[i];
            continue;
        }
        // The code letter is consumed here, so "view %u %i" becomes "view %1 ", the blank before
        // the dropped code remaining. A second file or URL code is dropped too.
        char code = exec[++i];
        if (code == '%') {
            out += '%';
        } else if ((code == 'u' || code == 'U' || code == 'f' || code == 'F') && !urlPlaced) {
            out += "%1";
            urlPlaced = true;
        }
    }
    return out;
}

bool fromDesktop(const std::string& key, std::vector<Value>& values) {
    std::string id = defaultHtmlHandler();
    if (id.empty()) return false;
    if (key == ".htm" || key == ".html") {
        values.push_back(Value{"", kString, id});
        return true;
    }
    // The key is already lowered, so the id must be as well; the file lookup below keeps the id's
    // own case, since file names may depend on it.
    if (key == lower(id) + "\\shell\\open\\command") {
        std::string exec = entryValue(desktopFile(id), "Desktop Entry", "Exec");
        if (exec.empty()) return false;
        values.push_back(Value{"", kString, openCommand(exec)});
        return true;
    }
    return false;
}

}  // namespace

bool openClassesKey(const char* path, std::vector<Value>& values) {
    // Cleared first, so a false result leaves no values of an earlier query behind.
    values.clear();
    if (!path) return false;
    std::string key = lower(path);
    for (char& c : key)
        if (c == '/') c = '\\';
    const char* file = std::getenv("KOH_REGISTRY_FILE");
    if (file && *file) return fromTestFile(file, key, values);
    return fromDesktop(key, values);
}

}  // namespace registry
}  // namespace platform
