/*
 * Plays the server side of DDE conversations: one thread accepts connections and gives each a
 * detached thread, which answers frames from the scripts and records them as events. The test's
 * thread and these threads share the scripts, refusals, events and conversation count, all guarded
 * by lock_. Scripts and refusals should be set before the client connects, since they are looked
 * up as frames arrive. The destructor stops every thread before it closes the descriptors they
 * use.
 */
#include "tests/client/FakeDdeServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/ddeframe.h"

namespace testsupport {

FakeDdeServer::FakeDdeServer(const std::string& service) {
    listenFd_ = platform::dde::listenService(service.c_str());
    if (listenFd_ < 0 || pipe(stopPipe_) != 0) return;
    server_ = std::thread([this] { serve(); });
}

FakeDdeServer::~FakeDdeServer() {
    if (stopPipe_[1] >= 0) {
        // Nobody reads this byte, so the pipe stays readable and wakes the accept loop and all
        // conversations alike.
        ssize_t n = write(stopPipe_[1], "x", 1);
        (void)n;
    }
    // Joining comes first: once the accept loop has ended, the conversation count can only fall,
    // and the wait for zero is final.
    if (server_.joinable()) server_.join();
    {
        std::unique_lock<std::mutex> held(lock_);
        ended_.wait(held, [this] { return conversations_ == 0; });
    }
    if (listenFd_ >= 0) close(listenFd_);
    for (int fd : stopPipe_)
        if (fd >= 0) close(fd);
}

void FakeDdeServer::script(const std::string& topic, std::vector<DdeReply> replies) {
    std::lock_guard<std::mutex> held(lock_);
    // Scripting a topic again adds a second queue, which next() uses once the first is empty.
    scripts_.emplace_back(topic, std::deque<DdeReply>(replies.begin(), replies.end()));
}

void FakeDdeServer::refuseTopic(const std::string& topic) {
    std::lock_guard<std::mutex> held(lock_);
    refused_.push_back(topic);
}

std::vector<std::string> FakeDdeServer::events(size_t atLeast) {
    std::unique_lock<std::mutex> held(lock_);
    // After a timeout the shorter list is returned, so callers must check its size.
    recorded_.wait_for(held, std::chrono::seconds(10), [&] { return events_.size() >= atLeast; });
    return events_;
}

void FakeDdeServer::record(const std::string& line) {
    std::lock_guard<std::mutex> held(lock_);
    events_.push_back(line);
    recorded_.notify_all();
}

DdeReply FakeDdeServer::next(const std::string& topic) {
    std::lock_guard<std::mutex> held(lock_);
    for (auto& s : scripts_) {
        if (s.first == topic && !s.second.empty()) {
            DdeReply r = s.second.front();
            s.second.pop_front();
            return r;
        }
    }
    return DdeReply::data(std::string(1, '\x01'));
}

void FakeDdeServer::serve() {
    for (;;) {
        struct pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents) return;
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> held(lock_);
            // Counted before the thread starts; counting inside it would let the destructor see
            // zero and destroy members the thread is about to use.
            ++conversations_;
        }
        // Detached: a server that lives as long as the process leaves no
        // thread behind unjoined.
        std::thread([this, fd] {
            conversation(fd);
            std::lock_guard<std::mutex> held(lock_);
            --conversations_;
            // Notifying under the lock keeps the destructor in its wait until notify_all has
            // returned, so ended_ still exists here.
            ended_.notify_all();
        }).detach();
    }
}

void FakeDdeServer::conversation(int fd) {
    std::string topic;
    for (;;) {
        struct pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents) break;
        char kind;
        std::string payload;
        if (platform::dde::receiveFrame(fd, kind, payload, 5000, false) != platform::dde::kFrame) break;
        if (kind == 'C') {
            bool refuse;
            {
                // The inner scope releases lock_ before record() takes it again; std::mutex is not
                // recursive and would deadlock.
                std::lock_guard<std::mutex> held(lock_);
                refuse = std::find(refused_.begin(), refused_.end(), payload) != refused_.end();
            }
            // Recorded before the answer goes out, so a client that has its answer finds the event
            // already listed.
            record((refuse ? "refuse " : "connect ") + payload);
            platform::dde::sendFrame(fd, refuse ? 'R' : 'A', "");
            if (refuse) break;
            topic = payload;
        } else if (kind == 'Q') {
            record("request " + topic + " " + payload);
            DdeReply r = next(topic);
            // A silent reply matches none of these branches: nothing is sent, and the loop stays
            // ready for a terminate frame.
            if (r.kind == DdeReply::kClose) break;
            if (r.kind == DdeReply::kRefuse) platform::dde::sendFrame(fd, 'N', "");
            if (r.kind == DdeReply::kData) platform::dde::sendFrame(fd, 'D', r.bytes);
        } else if (kind == 'T') {
            record("terminate " + topic);
            break;
        }
    }
    close(fd);
}

}  // namespace testsupport
