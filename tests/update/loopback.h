#pragma once
// A loopback HTTP server for the updater's tests: a path table of answers, each with a status,
// a body, a delay and the length it announces.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qmtest {

// A listening socket on a free loopback port, with the given accept queue.
struct Listener {
    int fd = -1;
    sockaddr_in addr{};
    int port() const { return ntohs(addr.sin_port); }
};

inline Listener listen_on_loopback(int backlog) {
    Listener l;
    l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    l.addr.sin_family = AF_INET;
    l.addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(l.fd, reinterpret_cast<sockaddr*>(&l.addr), sizeof l.addr);
    socklen_t len = sizeof l.addr;
    ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&l.addr), &len);
    ::listen(l.fd, backlog);
    return l;
}

inline std::string loopback_url(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Answers GETs from a path → (status, body) table; one thread, one request per connection.
class LoopbackServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::chrono::milliseconds delay{0};
        std::optional<std::uint64_t> content_length{};  // announced in place of the body's size
    };
    LoopbackServer() {
        const Listener l = listen_on_loopback(16);
        fd_ = l.fd;
        port_ = l.port();
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return loopback_url(port_, path); }
    void set(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(reply);
    }
    // Requests for `path` so far.
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }

private:
    void serve() {
        while (!stop_) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::thread([this, c] { answer(c); }).detach();
        }
    }
    void answer(int c) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        const auto first = request.substr(0, request.find("\r\n"));
        const auto path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
        Reply reply{404, "not found"};
        {
            std::lock_guard lock(mutex_);
            ++hits_[path];
            if (auto it = routes_.find(path); it != routes_.end()) reply = it->second;
        }
        std::this_thread::sleep_for(reply.delay);
        const std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                                 " X\r\nContent-Length: " +
                                 std::to_string(reply.content_length.value_or(reply.body.size())) +
                                 "\r\nConnection: close\r\n\r\n";
        const std::string out = head + reply.body;
        // The client may have given up already: no SIGPIPE for that.
        (void)::send(c, out.data(), out.size(), MSG_NOSIGNAL);
        ::close(c);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Reply> routes_;
    std::map<std::string, int> hits_;
};

}  // namespace qmtest
