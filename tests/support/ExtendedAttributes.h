// Extended attributes of files, as an administrator gives them (setfattr,
// setfacl), for the tests of what a rewritten file keeps: a POSIX ACL in
// the bytes of "system.posix_acl_access", a file's attributes read whole.
#ifndef KOH_TESTS_SUPPORT_EXTENDEDATTRIBUTES_H
#define KOH_TESTS_SUPPORT_EXTENDEDATTRIBUTES_H

#include <sys/types.h>
#include <sys/xattr.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The attribute that holds a file's access ACL on Linux.
const char kAclAttribute[] = "system.posix_acl_access";

// An ACL as the kernel stores it: a 32-bit version (2), then per entry a
// 16-bit tag, 16-bit permissions (r 4, w 2, x 1) and a 32-bit id, little
// endian, sorted by tag. This one is setfacl's "u::rw-,u:UID:r--,g::r--,
// m::r--,o::---": the user of id uid may read, whatever the mode says of
// others; it goes with mode 0640.
inline std::string aclReadableBy(uint32_t uid) {
    const uint32_t none = 0xffffffffu;  // the id of the entries that have none
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const Entry entries[] = {{0x01, 6, none}, {0x02, 4, uid}, {0x04, 4, none}, {0x10, 4, none}, {0x20, 0, none}};
    std::string bytes;
    auto put = [&bytes](uint32_t value, int width) {
        for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put(2, 4);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return bytes;
}

// Sets name on the file at path itself (a link is not followed); false when
// the file system or the process does not allow it (errno tells).
inline bool setAttribute(const std::string& path, const std::string& name, const std::string& value) {
    return lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// Every extended attribute of the file at path itself (name -> value) but
// its security labels, which the system gives.
inline std::map<std::string, std::string> attributesOf(const std::string& path) {
    std::map<std::string, std::string> out;
    std::vector<char> names(65536), value(65536);
    ssize_t n = llistxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::string(names.data() + at).size()) + 1) {
        std::string name(names.data() + at);
        if (name.compare(0, 9, "security.") == 0) continue;
        ssize_t size = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        out[name] = size < 0 ? "<unreadable>" : std::string(value.data(), static_cast<size_t>(size));
    }
    return out;
}

}  // namespace testsupport

#endif
