#include "platform/attributes.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/path.h"

namespace platform {

bool makeReadWrite(const char* path) {
    if (!path || !*path) {
        setLastError(runtimeErrorFromErrno(ENOENT), ENOENT);
        return false;
    }
    std::string host = hostPath(path);
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || chmod(host.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0) {
        setLastError(runtimeErrorFromErrno(errno), errno);
        return false;
    }
    return true;
}

}  // namespace platform
