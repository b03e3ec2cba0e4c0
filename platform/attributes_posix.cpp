#include "platform/attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/path.h"

namespace platform {

namespace {

constexpr char kSecurityPrefix[] = "security.";  // labels the system sets

// Failures of a write that did not happen; any other error of a call on one
// attribute means that the attribute cannot be kept there.
bool writeFailed(int error) { return error == ENOSPC || error == EDQUOT || error == EIO; }

Outcome fail(int error) { return Outcome(SystemError::fromErrno(error)); }

// Reads what a call of the l*xattr kind gives into bytes, asking its size
// first and again when it grew meanwhile. The error number, 0 on success.
template <class Call>
int readSized(std::vector<char>& bytes, Call call) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t size = call(nullptr, 0);
        if (size < 0) return errno;
        bytes.resize(static_cast<size_t>(size));
        if (size == 0) return 0;
        ssize_t got = call(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<size_t>(got));
            return 0;
        }
        if (errno != ERANGE) return errno;
    }
    return ERANGE;
}

// The names of path's extended attributes; none where the file system has
// none. The error number, 0 on success.
int attributeNames(const std::string& path, std::vector<std::string>& names) {
    std::vector<char> list;
    int error = readSized(list, [&](char* buf, size_t size) { return llistxattr(path.c_str(), buf, size); });
    if (error == ENOTSUP) return 0;
    for (auto at = list.begin(); at != list.end();) {  // names, each ended by a NUL
        auto end = std::find(at, list.end(), '\0');
        if (end != at) names.emplace_back(at, end);
        at = end == list.end() ? end : end + 1;
    }
    return error;
}

}  // namespace

Outcome copyExtendedAttributes(const char* from, const char* to) {
    if (!from || !*from || !to || !*to) return fail(ENOENT);
    std::string source = hostPath(from), target = hostPath(to);
    std::vector<std::string> kept, present;
    if (int error = attributeNames(source, kept)) return fail(error);
    if (int error = attributeNames(target, present)) return fail(error);
    for (const std::string& name : present) {
        if (name.compare(0, sizeof kSecurityPrefix - 1, kSecurityPrefix) == 0 ||
            std::find(kept.begin(), kept.end(), name) != kept.end())
            continue;
        if (lremovexattr(target.c_str(), name.c_str()) != 0 && writeFailed(errno)) return fail(errno);
    }
    std::vector<char> value;
    for (const std::string& name : kept) {
        int error = readSized(
            value, [&](char* buf, size_t size) { return lgetxattr(source.c_str(), name.c_str(), buf, size); });
        if (error == 0 && lsetxattr(target.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) error = errno;
        if (error && writeFailed(error)) return fail(error);
    }
    return Outcome();
}

Outcome makeReadWrite(const char* path) {
    if (!path || !*path) return fail(ENOENT);
    std::string host = hostPath(path);
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || chmod(host.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0)
        return fail(errno);
    return Outcome();
}

}  // namespace platform
