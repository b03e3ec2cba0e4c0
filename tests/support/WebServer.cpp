#include "tests/support/WebServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

namespace {

const char kLighttpd[] = "/usr/sbin/lighttpd";

int freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<struct sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<struct sockaddr*>(&a), &len) != 0) {
        close(s);
        return 0;
    }
    int port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool accepts(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(s, reinterpret_cast<struct sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool haveLighttpd() { return access(kLighttpd, X_OK) == 0; }

std::string HttpResponse::header(const std::string& name) const {
    std::istringstream in(headers);
    std::string line;
    std::string want = lower(name) + ":";
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lower(line.substr(0, want.size())) == want) {
            std::string v = line.substr(want.size());
            while (!v.empty() && v[0] == ' ') v.erase(0, 1);
            return v;
        }
    }
    return "";
}

WebServer::WebServer(const std::string& program, const std::string& helpDir) {
    if (!haveLighttpd()) return;
    mkdir(root_.file("www").c_str(), 0777);
    // The CGI directory is the help directory itself, and the program sits
    // in it under the name the system's URLs use.
    symlink(helpDir.c_str(), root_.file("www/cgi-bin").c_str());
    std::string link = helpDir + "/kohwebx.exe";
    unlink(link.c_str());
    symlink(program.c_str(), link.c_str());
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = freePort();
        std::ofstream conf(root_.file("lighttpd.conf"));
        conf << "server.document-root = \"" << root_.file("www") << "\"\n"
             << "server.bind = \"127.0.0.1\"\n"
             << "server.port = " << port_ << "\n"
             << "server.modules = (\"mod_cgi\")\n"
             << "server.errorlog = \"" << root_.file("error.log") << "\"\n"
             << "server.pid-file = \"" << root_.file("lighttpd.pid") << "\"\n"
             << "cgi.assign = (\".exe\" => \"\")\n";
        conf.close();
        pid_t pid = fork();
        if (pid == 0) {
            execl(kLighttpd, kLighttpd, "-D", "-f", root_.file("lighttpd.conf").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            if (accepts(port_)) {
                pid_ = pid;
                break;
            }
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) break;  // lost the port: try another
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (pid_ < 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
}

WebServer::~WebServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

std::string WebServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

HttpResponse WebServer::get(const std::string& path) const {
    HttpResponse response;
    RunResult r = runProgram("/usr/bin/curl", {"-sS", "-i", "--path-as-is", "--max-time", "30", url(path)});
    if (r.status != 0) return response;
    size_t end = r.out.find("\r\n\r\n");
    if (end == std::string::npos) return response;
    response.headers = r.out.substr(0, end + 2);
    response.body = r.out.substr(end + 4);
    size_t sp = response.headers.find(' ');
    if (sp != std::string::npos) response.status = std::atoi(response.headers.c_str() + sp + 1);
    return response;
}

std::string WebServer::errorLog() const { return root_.read("error.log"); }

}  // namespace testsupport
