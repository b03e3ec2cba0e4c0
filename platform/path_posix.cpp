#include "platform/path.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ascii.h"

namespace platform {

std::string separatorsToHost(const char* path) {
    if (!path) return std::string();
    const char* p = path;
    if (isAsciiLetter(p[0]) && p[1] == ':') p += 2;
    std::string out(p);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The existing name in dir that equals name without ASCII case, or "".
std::string caseMatch(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return std::string();
    std::string best;
    while (struct dirent* e = readdir(d)) {
        if (equalsIgnoringAsciiCase(e->d_name, name.c_str()) &&
            (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0))
            best = e->d_name;
    }
    closedir(d);
    return best;
}

}  // namespace

std::string hostPath(const char* path) {
    std::string p = separatorsToHost(path);
    if (p.empty() || exists(p)) return p;

    std::string out;
    size_t i = 0;
    if (p[0] == '/') {
        out = "/";
        while (i < p.size() && p[i] == '/') ++i;
    }
    bool missing = false;  // once a component is missing, the rest cannot exist
    // out grows in place: the walk is linear in the path's length.
    while (i < p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        if (j > i) {
            size_t base = out.size();
            out.append(p, i, j - i);
            bool dots =
                out.compare(base, std::string::npos, ".") == 0 || out.compare(base, std::string::npos, "..") == 0;
            if (!missing && !dots && !exists(out)) {
                std::string found = caseMatch(base ? out.substr(0, base) : std::string("."), out.substr(base));
                if (!found.empty()) out.replace(base, std::string::npos, found);
                else missing = true;
            }
        }
        if (j < p.size()) {
            out += '/';
            while (j < p.size() && p[j] == '/') ++j;
        }
        i = j;
    }
    return out;
}

std::string resolvedPath(const char* path) {
    std::string host = hostPath(path);
    if (host.empty() || host[0] != '/') {
        char cwd[PATH_MAX];
        host = std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + host;
    }
    std::vector<std::string> parts;
    for (size_t i = 0; i < host.size();) {
        size_t j = host.find('/', i);
        if (j == std::string::npos) j = host.size();
        std::string part = host.substr(i, j - i);
        if (!part.empty() && part != ".") parts.push_back(part);
        i = j + 1;
    }
    // A last ".." is a directory on the way like the others.
    std::string last;
    if (!parts.empty() && parts.back() != "..") {
        last = parts.back();
        parts.pop_back();
    }
    // The longest run of directories from the root that exists, resolved.
    std::string out;
    size_t resolved = 0;
    for (size_t n = parts.size(); n > 0; --n) {
        std::string prefix;
        for (size_t k = 0; k < n; ++k) prefix += "/" + parts[k];
        char buf[PATH_MAX];
        if (realpath(prefix.c_str(), buf)) {
            out = buf;
            resolved = n;
            break;
        }
    }
    if (out == "/") out.clear();
    for (size_t k = resolved; k < parts.size(); ++k) {
        if (parts[k] == "..") {
            size_t slash = out.find_last_of('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else {
            out += "/" + parts[k];
        }
    }
    if (!last.empty()) out += "/" + last;
    return out.empty() ? "/" : out;
}

}  // namespace platform
