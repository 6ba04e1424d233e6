#pragma once

#include "catalogue.h"
#include "faults.h"
#include "media.h"
#include "options.h"
#include "platform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

// The running server: the platform's API, the media, the request log and the fault
// switches with their control endpoint, on one listening socket. Refusing connections
// closes that socket for a while and opens it again on the same port; the platform's
// state outlives that.
class PlatformServer {
public:
    explicit PlatformServer(Options options);
    ~PlatformServer();

    // Binds the socket, makes the platform, prints where it listens and writes the client
    // configuration when asked to. Returns an error text, empty on success.
    std::string start();
    // Serves until stop().
    void run();
    // Any thread (or the signal watcher) may call it; run() returns soon after.
    void stop();

    int port() const { return m_port; }
    const std::string &origin() const { return m_origin; }

private:
    std::unique_ptr<httplib::Server> makeServer();
    void configure(httplib::Server &server);
    void registerControl(httplib::Server &server);
    void refuseFor(std::chrono::milliseconds duration);
    std::string writeClientConfig() const;

    Options m_options;
    int m_port = 0;
    std::string m_origin;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<Platform> m_platform;
    std::unique_ptr<Media> m_media;
    FaultSwitches m_faults;

    std::mutex m_mutex; // guards what follows
    std::condition_variable m_wake;
    std::unique_ptr<httplib::Server> m_server;
    bool m_quit = false;
    std::atomic<bool> m_finished{false};
    std::chrono::steady_clock::time_point m_refuseUntil;
    std::deque<json> m_recent; // the latest requests, for the control endpoint
    long m_requestCount = 0;
    // Requests whose answer is not logged yet. The log is written after the answer goes
    // out, so a client may hold an answer whose request is not listed yet.
    long m_unlogged = 0;
    // Every read toggle of the run, with its raw body, so that tests can check the exact
    // bytes a client sent; and the toggles not logged yet.
    std::vector<json> m_toggles;
    long m_unloggedToggles = 0;
    std::condition_variable m_logged;
};
