// A browser stand-in's DDE side for tests: serves one service's socket with
// scripted answers and records what it was asked.
#ifndef KOH_TESTS_CLIENT_FAKEDDESERVER_H
#define KOH_TESTS_CLIENT_FAKEDDESERVER_H

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct DdeReply {
    enum Kind { kData, kRefuse, kSilent, kClose } kind = kData;
    std::string bytes;
    static DdeReply data(const std::string& b) { return DdeReply{kData, b}; }
    static DdeReply refuse() { return DdeReply{kRefuse, ""}; }
    static DdeReply silent() { return DdeReply{kSilent, ""}; }  // never answers
    static DdeReply close() { return DdeReply{kClose, ""}; }    // closes the conversation
};

class FakeDdeServer {
public:
    // Listens on the service in the runtime directory (KOH_DDE_DIR).
    explicit FakeDdeServer(const std::string& service);
    ~FakeDdeServer();
    FakeDdeServer(const FakeDdeServer&) = delete;
    FakeDdeServer& operator=(const FakeDdeServer&) = delete;

    bool listening() const { return listenFd_ >= 0; }
    // Answers for the requests of a topic, in order; when they run out,
    // the default answer (one byte 0x01).
    void script(const std::string& topic, std::vector<DdeReply> replies);
    void refuseTopic(const std::string& topic);
    // "connect TOPIC", "request TOPIC ITEM", "terminate TOPIC" in order,
    // waiting (at most 10 s) until there are at least atLeast of them.
    std::vector<std::string> events(size_t atLeast = 0);

private:
    void serve();
    void conversation(int fd);
    DdeReply next(const std::string& topic);
    void record(const std::string& line);

    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::mutex lock_;
    std::condition_variable recorded_;
    std::vector<std::pair<std::string, std::deque<DdeReply>>> scripts_;
    std::vector<std::string> refused_;
    std::vector<std::string> events_;
    int conversations_ = 0;  // running, each on a detached thread
    std::condition_variable ended_;
    std::thread server_;
};

}  // namespace testsupport

#endif
