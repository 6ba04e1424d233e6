// The local platform server of the Lumeno client. See usage() in options.cpp.
#include "console.h"
#include "httpserver.h"
#include "options.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <pthread.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {
// Beside the build's server directory: build/server/lumeno-server finds build/media.
std::string defaultMediaDir()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "media";
    return (executable.parent_path().parent_path() / "media").string();
}
} // namespace

int main(int argc, char **argv)
{
    Options options;
    const std::string error = parseOptions(argc, argv, options);
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "lumeno-server: %s\n(--help lists the options)\n", error.c_str());
        return 2;
    }
    if (options.mediaManifest) {
        std::fputs(Catalogue(0, {}).mediaManifest().c_str(), stdout);
        return 0;
    }
    if (options.mediaDir.empty())
        options.mediaDir = defaultMediaDir();

    const pid_t parent = getppid();
    if (options.exitWithParent) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            return 0;
    }

    // The signals are taken by one thread that stops the server; every other thread,
    // the server's workers included, has them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    PlatformServer server(std::move(options));
    if (const std::string failure = server.start(); !failure.empty()) {
        console::error("lumeno-server: " + failure);
        return 1;
    }
    std::thread watcher([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        console::line(std::string("stopping (") + strsignal(received) + ")");
        server.stop();
    });
    watcher.detach();
    server.run();
    console::line("stopped");
    return 0;
}
