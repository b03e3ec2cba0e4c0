#include "platform/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

// hostPath of a path whose separators and drive are already the host's.
std::string hostFrom(const std::string& p) {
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

std::atomic<unsigned long> nameChangeCount{0};

// Components of a path, "." and empty ones dropped.
std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t i = 0; i < path.size();) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i && path.compare(i, j - i, ".") != 0) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// hostPath made absolute against the current directory.
std::string absoluteHostPath(const std::string& host) {
    if (!host.empty() && host[0] == '/') return host;
    char cwd[PATH_MAX];
    return std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + host;
}

// A walk from the root that resolves one component at a time as realpath
// does (links followed, "." and ".." taken as they come), each looked up in
// the directory before it, so a path costs what its length costs. The walk
// fails, as realpath does, where a name is missing, a link loops (more than
// kMaxLinks on one walk), a name that is not a directory is gone through, or
// a resolved name would reach PATH_MAX.
class Walk {
public:
    Walk() : fd_(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~Walk() {
        if (fd_ >= 0) ::close(fd_);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Takes one component; false when the path up to it cannot be resolved,
    // the spelling then left as it was before it. Nothing is taken after a
    // failure.
    bool take(const std::string& part) {
        if (!failed_ && !step(part)) failed_ = true;
        return !failed_;
    }

    // The resolved spelling; "" for the root.
    std::string& spelling() { return out_; }

private:
    static constexpr int kMaxLinks = 40;  // realpath's limit

    bool step(const std::string& part) {
        if (fd_ < 0 || !directory_) return false;
        if (part == ".") return true;
        if (part == "..") return up();
        if (out_.size() + 1 + part.size() >= PATH_MAX) return false;
        struct stat st;
        if (fstatat(fd_, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISLNK(st.st_mode)) return follow(part, st);
        if (S_ISDIR(st.st_mode)) {
            int next = openat(fd_, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) return false;
            ::close(fd_);
            fd_ = next;
        } else {
            directory_ = false;  // only the end of a path
        }
        out_ += '/';
        out_ += part;
        return true;
    }

    bool up() {
        if (out_.empty()) return true;
        int next = openat(fd_, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) return false;
        ::close(fd_);
        fd_ = next;
        out_.erase(out_.find_last_of('/'));
        return true;
    }

    bool follow(const std::string& part, const struct stat& st) {
        if (++links_ > kMaxLinks) return false;
        std::string before = out_;
        if (!followTo(part, st)) {
            out_ = std::move(before);
            return false;
        }
        return true;
    }

    bool followTo(const std::string& part, const struct stat& st) {
        std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
        ssize_t n;
        while ((n = readlinkat(fd_, part.c_str(), &target[0], target.size())) >= static_cast<ssize_t>(target.size()))
            target.resize(target.size() * 2);
        if (n < 0) return false;
        target.resize(static_cast<size_t>(n));
        if (!target.empty() && target[0] == '/') {
            int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (root < 0) return false;
            ::close(fd_);
            fd_ = root;
            out_.clear();
        }
        std::vector<std::string> parts = componentsOf(target);
        // A target ending in "/" must be a directory.
        if (!target.empty() && target.back() == '/') parts.emplace_back(".");
        for (const std::string& p : parts)
            if (!take(p)) return false;
        return true;
    }

    int fd_;
    bool directory_ = true;
    bool failed_ = false;
    int links_ = 0;
    std::string out_;
};

// The directories parts name, resolved as far as they resolve, the rest
// taken as spelled (".." taking back the one before it); "" for the root.
std::string resolvedDirectories(const std::vector<std::string>& parts) {
    Walk walk;
    size_t resolved = 0;
    while (resolved < parts.size() && walk.take(parts[resolved])) ++resolved;
    std::string out = std::move(walk.spelling());
    for (size_t k = resolved; k < parts.size(); ++k) {
        if (parts[k] == "..") {
            size_t slash = out.find_last_of('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else {
            out += "/" + parts[k];
        }
    }
    return out;
}

}  // namespace

std::string hostPath(const char* path) { return hostFrom(separatorsToHost(path)); }

unsigned long nameChanges() { return nameChangeCount.load(); }

void noteNameChange() { ++nameChangeCount; }

std::string resolvedPath(const char* path) {
    PathResolver resolver;
    return resolver.resolvedPath(path);
}

namespace {

constexpr size_t kMaxKeptDirectories = 1024;  // then they are resolved afresh

// Where the last component of a host path begins and ends: trailing
// separators and "." parts are not components. begin == end when there is
// no name there.
void lastComponent(const std::string& p, size_t& begin, size_t& end) {
    end = p.size();
    while (true) {
        while (end > 0 && p[end - 1] == '/') --end;
        if (end > 0 && p[end - 1] == '.' && (end == 1 || p[end - 2] == '/')) {
            --end;
            continue;
        }
        break;
    }
    size_t slash = end == 0 ? std::string::npos : p.rfind('/', end - 1);
    begin = slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string PathResolver::resolvedPath(const char* path) {
    if (nameChanges() != changes_ || directories_.size() >= kMaxKeptDirectories) {
        directories_.clear();
        changes_ = nameChanges();
    }
    std::string p = separatorsToHost(path);
    size_t begin, end;
    lastComponent(p, begin, end);
    // A last ".." is a directory on the way like the others; without a last
    // name the whole path is one.
    bool named = end > begin && p.compare(begin, end - begin, "..") != 0;
    std::string dirText = named ? p.substr(0, begin) : p;
    if (named)
        while (dirText.size() > 1 && dirText.back() == '/') dirText.pop_back();

    auto at = directories_.find(dirText);
    if (at == directories_.end()) {
        Directory d;
        d.host = hostFrom(dirText);
        d.resolved = resolvedDirectories(componentsOf(absoluteHostPath(d.host)));
        at = directories_.emplace(dirText, std::move(d)).first;
    }
    const Directory& d = at->second;
    if (!named) return d.resolved.empty() ? "/" : d.resolved;

    // The last name as hostPath spells it: as given when it is there, else
    // the existing name that differs only in case.
    std::string last = p.substr(begin, end - begin);
    std::string spelled = d.host.empty() ? last : d.host + (d.host.back() == '/' ? "" : "/") + last;
    if (!exists(spelled)) {
        std::string found = caseMatch(d.host.empty() ? std::string(".") : d.host, last);
        if (!found.empty()) last = found;
    }
    return d.resolved + "/" + last;
}

}  // namespace platform
