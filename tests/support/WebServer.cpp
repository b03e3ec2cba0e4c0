/*
 * Runs lighttpd or nginx on the loopback address so that tests can reach a CGI program over HTTP.
 * The constructor links the program into the help directory, writes the server's configuration
 * under root_ and starts the server as a child in its own process group. A start that fails is
 * repeated with a new port, and pid_ is set only after a connection to the port succeeded. get()
 * then fetches a path with curl and splits the reply, and the destructor stops the server and its
 * helper.
 */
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
#include <utility>
#include <vector>

#include "platform/ascii.h"

namespace testsupport {

namespace {

// Full paths, because start() uses execv, which does not search PATH.
const char kLighttpdProgram[] = "/usr/sbin/lighttpd";
const char kNginxProgram[] = "/usr/sbin/nginx";
const char kFcgiwrapProgram[] = "/usr/sbin/fcgiwrap";

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back. The socket
// is closed so that the server can bind the port; another process may take it in between, which is
// why the callers retry. Returns 0 on failure.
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

// A probe only: it connects and closes at once, sending nothing.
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

std::string lower(std::string s) { return platform::asciiLowerCopy(std::move(s)); }

}  // namespace

// Starts argv[0] in the foreground, in a process group of its own (with the
// children it forks); the pid, or -1.
int start(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Ends the child without running the parent's exit handlers or flushing its copied
        // buffers. waitAccepting() sees the early end.
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever runs first and stop() can signal
    // it at once. If the child has already executed the program, this call fails harmlessly.
    if (pid > 0) setpgid(pid, pid);
    return pid;
}

// Stops a server started by start() and what it forked.
void stop(int pid) {
    // Needed for more than tidiness: kill with 0 would signal the test's own process group, and -1
    // negated would address process 1.
    if (pid <= 0) return;
    // A negative pid addresses the whole group, including CGI children; the single process is the
    // fallback.
    if (kill(-pid, SIGTERM) != 0) kill(pid, SIGTERM);
    // Reaps the child. If waitAccepting() has already done so, waitpid fails with ECHILD and the
    // loop ends.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Waits for a server to accept on port; false when it ended first (it lost
// the port) or did not come up in 5 seconds.
bool waitAccepting(int pid, int port) {
    // 200 tries 25 ms apart make the 5 seconds.
    for (int i = 0; i < 200; ++i) {
        if (accepts(port)) return true;
        int status;
        // With WNOHANG, waitpid returns 0 while the server runs and its pid once it has ended,
        // which also reaps it.
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

bool haveLighttpd() { return access(kLighttpdProgram, X_OK) == 0; }
// nginx does not run CGI programs itself, so it is of use here only together with fcgiwrap.
bool haveNginx() { return access(kNginxProgram, X_OK) == 0 && access(kFcgiwrapProgram, X_OK) == 0; }

std::string HttpResponse::header(const std::string& name) const {
    std::istringstream in(headers);
    std::string line;
    // The colon is part of the match, so "Content" does not find "Content-Type". Names compare
    // without regard to case, and the first match wins: "content-type" on "Content-Type:
    // text/html" gives "text/html".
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

WebServer::WebServer(const std::string& program, const std::string& helpDir, Kind kind) {
    // When the programs are not installed, nothing is linked or started.
    if (kind == kLighttpd ? !haveLighttpd() : !haveNginx()) return;
    // The program sits in the help directory under the name the system's
    // URLs use.
    std::string link = helpDir + "/kohwebx.exe";
    // symlink fails on an existing name, so a link left by an earlier server on this directory
    // goes first.
    unlink(link.c_str());
    symlink(program.c_str(), link.c_str());
    if (kind == kLighttpd) {
        // The CGI directory is the help directory itself.
        mkdir(root_.file("www").c_str(), 0777);
        symlink(helpDir.c_str(), root_.file("www/cgi-bin").c_str());
        startLighttpd();
    } else {
        startNginx(helpDir);
    }
}

void WebServer::startLighttpd() {
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = freePort();
        std::ofstream conf(root_.file("lighttpd.conf"));
        // The empty interpreter in cgi.assign makes lighttpd execute the .exe file itself.
        conf << "server.document-root = \"" << root_.file("www") << "\"\n"
             << "server.bind = \"127.0.0.1\"\n"
             << "server.port = " << port_ << "\n"
             << "server.modules = (\"mod_cgi\")\n"
             << "server.errorlog = \"" << root_.file("error.log") << "\"\n"
             << "server.pid-file = \"" << root_.file("lighttpd.pid") << "\"\n"
             << "cgi.assign = (\".exe\" => \"\")\n";
        // Flushes the configuration to disk before the server reads it.
        conf.close();
        // -D keeps lighttpd in the foreground, so the pid from start() remains the server's.
        int pid = start({std::string(kLighttpdProgram), "-D", "-f", root_.file("lighttpd.conf")});
        if (waitAccepting(pid, port_)) pid_ = pid;
        else stop(pid);
    }
}

// nginx in one process (no master, no workers of another user), passing
// /cgi-bin/kohwebx.exe/... to fcgiwrap on a Unix socket; fcgiwrap runs the
// program in the program's directory with the CGI variables nginx sends.
void WebServer::startNginx(const std::string& helpDir) {
    std::string socket = root_.file("fcgiwrap.sock");
    // Started once, outside the retry loop, because it listens on a socket file and not on a port.
    helperPid_ = start({std::string(kFcgiwrapProgram), "-c", "2", "-s", "unix:" + socket});
    // Waits up to 5 seconds for the socket file; nginx could not pass on a request before it
    // exists.
    for (int i = 0; i < 200 && access(socket.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // nginx creates the temporary directories named below, but not the directory above them.
    mkdir(root_.file("tmp").c_str(), 0700);
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = freePort();
        std::ofstream conf(root_.file("nginx.conf"));
        // merge_slashes off keeps doubled slashes in the path. The split pattern divides
        // /cgi-bin/kohwebx.exe/en_us/prod into the script name /cgi-bin/kohwebx.exe and the path
        // info /en_us/prod.
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
             << "pid " << root_.file("nginx.pid") << ";\n"
             << "error_log " << root_.file("error.log") << ";\n"
             << "events { worker_connections 64; }\n"
             << "http {\n  access_log off;\n  merge_slashes off;\n";
        for (const char* t : {"client_body", "fastcgi", "proxy", "uwsgi", "scgi"})
            conf << "  " << t << "_temp_path " << root_.file(std::string("tmp/") + t) << ";\n";
        conf << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    server_name 127.0.0.1;\n"
             << "    location /cgi-bin/kohwebx.exe/ {\n"
             << "      fastcgi_split_path_info ^(/cgi-bin/kohwebx\\.exe)(/.*)$;\n"
             << "      fastcgi_param SCRIPT_FILENAME " << helpDir << "/kohwebx.exe;\n"
             << "      fastcgi_param SCRIPT_NAME $fastcgi_script_name;\n"
             << "      fastcgi_param PATH_INFO $fastcgi_path_info;\n"
             << "      fastcgi_param QUERY_STRING $query_string;\n"
             << "      fastcgi_param REQUEST_METHOD $request_method;\n"
             << "      fastcgi_param REQUEST_URI $request_uri;\n"
             << "      fastcgi_param SERVER_NAME $server_name;\n"
             << "      fastcgi_param SERVER_PORT $server_port;\n"
             << "      fastcgi_param SERVER_PROTOCOL $server_protocol;\n"
             << "      fastcgi_param GATEWAY_INTERFACE CGI/1.1;\n"
             << "      fastcgi_param REMOTE_ADDR $remote_addr;\n"
             << "      fastcgi_pass unix:" << socket << ";\n"
             << "    }\n  }\n}\n";
        conf.close();
        // -e names the error log for messages written before the configuration is read, which
        // would otherwise go to nginx's built-in location.
        int pid = start({std::string(kNginxProgram), "-p", root_.path(), "-c", root_.file("nginx.conf"), "-e",
                         root_.file("error.log")});
        if (waitAccepting(pid, port_)) pid_ = pid;
        else stop(pid);
    }
}

WebServer::~WebServer() {
    // The server stops before the helper it forwards to. stop() ignores a pid that was never set
    // to a real process.
    stop(pid_);
    stop(helperPid_);
}

std::string WebServer::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

HttpResponse WebServer::get(const std::string& path) const {
    HttpResponse response;
    // --path-as-is keeps "/../" as written, and -i puts the headers before the body. Without -f,
    // curl succeeds on an HTTP error too, so a 404 comes back with its status; only a failed
    // transfer leaves the response at its defaults.
    RunResult r = runProgram("/usr/bin/curl", {"-sS", "-i", "--path-as-is", "--max-time", "30", url(path)});
    if (r.status != 0) return response;
    size_t end = r.out.find("\r\n\r\n");
    if (end == std::string::npos) return response;
    // The first blank line separates the parts: end + 2 keeps the line end of the last header, and
    // end + 4 skips the blank line.
    response.headers = r.out.substr(0, end + 2);
    response.body = r.out.substr(end + 4);
    size_t sp = response.headers.find(' ');
    // The number after the first space: "HTTP/1.1 404 Not Found" gives 404.
    if (sp != std::string::npos) response.status = std::atoi(response.headers.c_str() + sp + 1);
    return response;
}

std::string WebServer::errorLog() const { return root_.read("error.log"); }

}  // namespace testsupport
