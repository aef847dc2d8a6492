// connection.h: the byte streams the server reads requests from and writes
// answers to, and the rules that bound them. A client controls how fast and
// how much it sends, so every read counts against a budget for the request
// and a deadline for the whole request, not only for one recv().
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace studio {

// How far one connection may go.
struct ConnectionLimits {
    // The bytes one request may take, request line, headers and body
    // together; reading more fails and ends the connection.
    std::size_t requestBytes = 128 * 1024;
    // The wait for the first byte of a request, on a new connection or
    // between the requests of a kept-alive one.
    std::chrono::milliseconds idleWait{2000};
    // From its first byte, the time the whole request may take to arrive.
    std::chrono::milliseconds requestTime{10000};
    // The time one answer may take to be written.
    std::chrono::milliseconds writeTime{10000};
    // The requests one connection may carry.
    int requestsPerConnection = 100;
};

// A stream the server answers requests on, one request at a time.
class Connection : public httplib::Stream {
public:
    // Waits for the first byte of the next request; false when none comes
    // (the client closed, or waited too long).
    virtual bool waitForRequest() = 0;
    // Starts the budget and the deadline of a new request.
    virtual void beginRequest() = 0;
};

// A connected socket. It does not own the descriptor.
class SocketConnection : public Connection {
public:
    SocketConnection(int fd, ConnectionLimits limits);

    bool waitForRequest() override;
    void beginRequest() override;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, std::size_t size) override;
    ssize_t write(const char *ptr, std::size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return fd_; }

private:
    int fd_;
    ConnectionLimits limits_;
    std::size_t budget_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

// Requests held in memory, answers gathered in memory: the same handling
// without a socket, for the fuzz target and tests.
class MemoryConnection : public Connection {
public:
    MemoryConnection(std::string input, ConnectionLimits limits);

    bool waitForRequest() override;
    void beginRequest() override;

    bool is_readable() const override;
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, std::size_t size) override;
    ssize_t write(const char *ptr, std::size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return INVALID_SOCKET; }

    const std::string &output() const { return output_; }

private:
    std::string input_;
    std::size_t at_ = 0;
    ConnectionLimits limits_;
    std::size_t budget_ = 0;
    std::string output_;
};

// Ends a connection so that an answer already written reaches the client:
// no more writing, then whatever the client still sends is read and dropped
// for a short while (closing with unread bytes would reset the connection
// and could lose the answer), then the descriptor is closed.
void closeGently(int fd);

} // namespace studio
