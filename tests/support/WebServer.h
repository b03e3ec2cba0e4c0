// A real web server for end-to-end tests on a free loopback port, running
// kohwebx as a CGI program at the path the system's URLs use,
// "/cgi-bin/kohwebx.exe/...", with the help directory as its current
// directory (it holds "kohelp.cfg", "kohwebx.cat" and the help data):
// lighttpd with mod_cgi, or nginx passing requests over FastCGI to
// fcgiwrap, as production sites serve CGI programs. Each server runs in the
// foreground from its own configuration, with its pid file, error log and
// temporary directories in a directory of its own.
#ifndef KOH_TESTS_SUPPORT_WEBSERVER_H
#define KOH_TESTS_SUPPORT_WEBSERVER_H

#include <string>

#include "tests/support/RunProgram.h"

namespace testsupport {

struct HttpResponse {
    int status = 0;                                     // HTTP status code, 0 when the request failed
    std::string headers;                                // the raw header block, lines ending in CR LF
    std::string body;                                   // the raw body bytes
    std::string header(const std::string& name) const;  // value of a header (case-insensitive), "" when absent
};

class WebServer {
public:
    enum Kind { kLighttpd, kNginx };
    // program: the CGI program to run; helpDir: its current directory.
    WebServer(const std::string& program, const std::string& helpDir, Kind kind = kLighttpd);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // GET through curl, the path sent as it is (no ".." folding by curl).
    HttpResponse get(const std::string& path) const;
    std::string errorLog() const;

private:
    void startLighttpd();
    void startNginx(const std::string& helpDir);

    TempDir root_;
    int pid_ = -1;
    int helperPid_ = -1;  // fcgiwrap behind nginx
    int port_ = 0;
};

// Whether lighttpd, or nginx and fcgiwrap, are installed (tests skip the
// web-server cases otherwise).
bool haveLighttpd();
bool haveNginx();

}  // namespace testsupport

#endif
