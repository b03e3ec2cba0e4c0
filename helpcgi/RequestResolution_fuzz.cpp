// Fuzz target of kohwebx's request parsing, resolution and dispatch: the
// input is PATH_INFO, a line feed, then QUERY_STRING; each run answers it
// in-process (the response is discarded) against a small fixed help
// directory made at start-up: "kohelp.cfg" with product "prod" (component
// main, samples directory), "prod.toc" and a stored "main.zip".
//
// An input that begins with byte 1 is a navigation database instead: byte
// 1 bits 0 to 2 choose a request of the table of contents (kRequests), bit
// 3 takes the rest as the whole "prod.toc" (else the rest are records
// behind a bucket table whose every chain and root is record 1), bytes 2
// and 3 give the record id the request names (little-endian). That
// database is served from a second help directory, like the first, of this
// process alone (removed at exit).
//
// The request reads its CGI variables through the run's lookup, which this
// target points at the current input: the process environment is never
// changed, so the target runs for hours in bounded memory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "helpcgi/CgiRun.h"
#include "helpcgi/FrontEnd.h"
#include "helpcgi/Response.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileStream.h"
#include "platform/ascii.h"
#include "platform/file.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes& b, size_t at, uint32_t v, int width) {
    if (b.size() < at + static_cast<size_t>(width)) b.resize(at + static_cast<size_t>(width), 0);
    for (int i = 0; i < width; ++i) b[at + static_cast<size_t>(i)] = i < 4 ? static_cast<uint8_t>(v >> (8 * i)) : 0;
}

struct Rec {
    uint32_t type, parent, child, prev, next, level, book;
    const char* file;
    const char* title;
    const char* aux;
};

// One record in the navigation (nav) or configuration layout.
void record(Bytes& f, bool nav, const Rec& r) {
    size_t header = nav ? 34 : 32;
    auto len = [](const char* s) { return s ? static_cast<uint32_t>(std::string(s).size() + 1) : 0u; };
    size_t size = header + len(r.file) + len(r.title) + len(r.aux) + (nav ? 0 : 4);
    size = (size + 15) / 16 * 16;
    Bytes b(size, 0);
    b[0] = 0x3D;
    b[1] = 0xC0;
    if (nav) {
        put(b, 2, r.type, 1);
        put(b, 3, r.book, 3);
        put(b, 6, r.parent, 4);
        put(b, 10, r.child, 4);
        put(b, 14, r.prev, 4);
        put(b, 18, r.next, 4);
        put(b, 28, r.level, 1);
        put(b, 29, len(r.file), 2);
        put(b, 31, len(r.title), 2);
        put(b, 33, len(r.aux), 1);
    } else {
        put(b, 2, r.type, 8);
        put(b, 10, r.parent, 2);
        put(b, 12, r.child, 2);
        put(b, 14, r.prev, 2);
        put(b, 16, r.next, 2);
        put(b, 22, r.level, 1);
        put(b, 23, len(r.file), 1);
        put(b, 24, len(r.title), 2);
        put(b, 26, len(r.aux), 2);
    }
    size_t at = header;
    for (const char* s : {r.file, r.title, r.aux}) {
        if (!s) continue;
        std::string t(s);
        std::copy(t.begin(), t.end(), b.begin() + static_cast<long>(at));
        at += t.size() + 1;
    }
    f.insert(f.end(), b.begin(), b.end());
}

// The hash bucket of a name: the sum of its lower-cased bytes before "#".
uint32_t bucket(const char* name) {
    unsigned sum = 0;
    for (const char* p = name; *p && *p != '#'; ++p) sum += static_cast<unsigned char>(platform::asciiLower(*p));
    return sum & 0xFF;
}

void write(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// A stored archive of (name, bytes) members (CRCs are not checked).
Bytes archive(const std::vector<std::pair<std::string, std::string>>& members) {
    Bytes out, central;
    for (const auto& m : members) {
        uint32_t offset = static_cast<uint32_t>(out.size());
        Bytes local(30, 0);
        put(local, 0, 0x04034b50, 4);
        put(local, 18, static_cast<uint32_t>(m.second.size()), 4);
        put(local, 22, static_cast<uint32_t>(m.second.size()), 4);
        put(local, 26, static_cast<uint32_t>(m.first.size()), 2);
        out.insert(out.end(), local.begin(), local.end());
        out.insert(out.end(), m.first.begin(), m.first.end());
        out.insert(out.end(), m.second.begin(), m.second.end());
        Bytes c(46, 0);
        put(c, 0, 0x02014b50, 4);
        put(c, 20, static_cast<uint32_t>(m.second.size()), 4);
        put(c, 24, static_cast<uint32_t>(m.second.size()), 4);
        put(c, 28, static_cast<uint32_t>(m.first.size()), 2);
        put(c, 42, offset, 4);
        central.insert(central.end(), c.begin(), c.end());
        central.insert(central.end(), m.first.begin(), m.first.end());
    }
    uint32_t start = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    Bytes end(22, 0);
    put(end, 0, 0x06054b50, 4);
    put(end, 8, static_cast<uint32_t>(members.size()), 2);
    put(end, 10, static_cast<uint32_t>(members.size()), 2);
    put(end, 12, static_cast<uint32_t>(central.size()), 4);
    put(end, 16, start, 4);
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

void makeHelpDirectory(const std::string& dir) {
    platform::makeDirectory(dir.c_str());
    platform::makeDirectory((dir + "/samples").c_str());
    platform::makeDirectory((dir + "/samples/s").c_str());
    write(dir + "/samples/s/a.c", Bytes{'i', 'n', 't', '\n'});
    // kohelp.cfg: 1 prod [4 main, 7 sampdir] (records of 48 bytes).
    Bytes cfg(516, 0);
    record(cfg, false, {128, 0, 4, 0, 0, 1, 0, "prod", "Product", "."});
    record(cfg, false, {192, 1, 0, 0, 7, 2, 0, "main", "main", "."});
    record(cfg, false, {192, 1, 0, 4, 0, 2, 0, "sampdir", "Samples", "./samples"});
    put(cfg, 512, 1, 4);
    put(cfg, bucket("prod") * 2, 1, 2);
    write(dir + "/kohelp.cfg", cfg);
    // prod.toc: 1 Book [4 page, 7 ~s [10 readme]] (records of 48 bytes).
    Bytes nav(1028, 0);
    record(nav, true, {0, 0, 4, 0, 0, 1, 0, "$frame.htm", "Book", nullptr});
    record(nav, true, {0, 1, 0, 0, 7, 2, 1, "page.htm", "Page", "a"});
    record(nav, true, {0, 1, 10, 4, 0, 2, 1, "~s", "Samples", nullptr});
    record(nav, true, {0, 7, 0, 0, 0, 3, 1, "readme.htm", "Readme", nullptr});
    put(nav, 1024, 1, 4);
    put(nav, bucket("$frame.htm") * 4, 1, 4);
    put(nav, bucket("page.htm") * 4, 4, 4);
    write(dir + "/prod.toc", nav);
    write(dir + "/main.zip",
          archive({{"page.htm",
                    "<html><head></head><body><frame name=\"content\" src=\"x.htm#a\">Expand/root/x\"</body></html>"},
                   {"frame.htm", "<frameset><frame src=\"a\"><frame src=\"b\"><frame src=\"c\"></frameset>"},
                   {"control/prodview.htm", "<html><!--nav-->\n</html>"},
                   {"images/i.gif", std::string("GIF89a\0\0", 8)}}));
}

std::unique_ptr<FileStream> discard;
std::string helpDirectory, databaseDirectory;

// The requests of a navigation database input; %u is the record id.
const char* const kRequests[] = {
    "/en/prod/Expand/%u/0",
    "/en/prod/Expand/%u/0;s",
    "/en/prod/Synch/%u/main/page.htm",
    "/en/prod/Extract/%u/main/page.htm",
    "/en/prod/Extract/0/main/page.htm",
    "/en/prod/ExpComp/%u/0",
    "/en/prod/Check/%u/main/page.htm",
    "/en/prod/Expand/0/%u",
};

// The CGI variables of the current input.
struct Variables {
    std::string pathInfo;
    std::string query;
    bool hasQuery = false;
} current;

const char* lookup(const char* name) {
    std::string n = name;
    if (n == "PATH_INFO") return current.pathInfo.c_str();
    if (n == "QUERY_STRING") return current.hasQuery ? current.query.c_str() : nullptr;
    if (n == "SERVER_NAME") return "localhost";
    if (n == "SERVER_PORT") return "80";
    if (n == "SCRIPT_NAME") return "/cgi-bin/kohwebx.exe";
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string dir = platform::tempDirectory() + "/kohwebx_fuzz_help";
    makeHelpDirectory(dir);
    helpDirectory = dir;
    databaseDirectory = dir + "_database_" + std::to_string(::getpid());
    makeHelpDirectory(databaseDirectory);
    std::atexit([] { std::filesystem::remove_all(databaseDirectory); });
    discard = std::make_unique<FileStream>(diskFiles(), "/dev/null", "wb", -1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string directory = helpDirectory;
    if (size >= 4 && data[0] == 1) {
        // A navigation database and one request of it.
        Bytes nav;
        if (!(data[1] & 8)) {
            nav.assign(1028, 0);
            for (int b = 0; b < 256; ++b) put(nav, static_cast<size_t>(b) * 4, 1, 4);
            put(nav, 1024, 1, 4);
        }
        nav.insert(nav.end(), data + 4, data + size);
        write(databaseDirectory + "/prod.toc", nav);
        char path[64];
        std::snprintf(path, sizeof path, kRequests[data[1] & 7], static_cast<unsigned>(data[2] | data[3] << 8));
        current.pathInfo = path;
        current.hasQuery = false;
        current.query.clear();
        directory = databaseDirectory;
    } else {
        std::string input(reinterpret_cast<const char*>(data), size);
        input = input.substr(0, input.find('\0'));
        size_t line = input.find('\n');
        current.pathInfo = input.substr(0, line);
        current.hasQuery = line != std::string::npos;
        current.query = current.hasQuery ? input.substr(line + 1) : std::string();
    }
    // kohwebx runs in its help directory; the fuzzer's own files are
    // relative to the directory it was started in.
    std::string start = platform::currentDirectory();
    platform::changeDirectory(directory.c_str());
    resetCgiRun();
    setCgiVariableLookup(lookup);
    setResponseStream(discard.get());
    char program[] = "kohwebx";
    char* argv[] = {program, nullptr};
    kohwebxMain(1, argv, nullptr);
    setResponseStream(nullptr);
    setCgiVariableLookup(nullptr);
    platform::changeDirectory(start.c_str());
    return 0;
}
