#pragma once

#include "catalogue.h"
#include "faults.h"

#include <atomic>
#include <memory>
#include <string>

namespace httplib {
class Server;
struct Request;
} // namespace httplib

// What the platform serves besides its API: the HLS lessons (only to requests that carry
// the platform's Referer, as the real video host does), the PDF files and pictures under
// the web origin, the badge icons, and the bandwidth probe's 5 MB test file, which can be
// sent at a fixed rate so that a measurement can be checked against a known speed. The HLS
// playlists and segments have a rate of their own, so that a player's choice of variant can
// be tried against a known bandwidth.
class Media {
public:
    static constexpr std::size_t kSpeedTestSize = 5 * 1024 * 1024;

    struct Limits {
        long speedTest = 0; // bytes per second for the 5 MB file; 0: unpaced
        long hls = 0; // bytes per second for each HLS answer; 0: unpaced
        // How many paced HLS answers may run at once: each holds a worker thread for its
        // whole length, and the API must keep threads of its own.
        int pacedStreams = 16;
    };

    // directory: as scripts/prepare-media.sh fills it (hls/, pdf/, images/, 5MB.bin);
    // referer: the web origin that stream requests must name.
    Media(std::string directory, std::string referer, const Catalogue &catalogue, Limits limits);

    // wrap: applied to every handler (the fault switches).
    void registerRoutes(httplib::Server &server, const HandlerWrap &wrap);

    void setSpeedLimit(long bytesPerSecond) { m_speedLimit = bytesPerSecond; }
    long speedLimit() const { return m_speedLimit; }
    // Applies to the HLS answers that start afterwards.
    void setHlsSpeedLimit(long bytesPerSecond) { m_hlsSpeedLimit = bytesPerSecond; }
    long hlsSpeedLimit() const { return m_hlsSpeedLimit; }
    // The paced HLS answers running now.
    int pacedStreams() const { return m_pacedStreams; }
    // One line on what was found, for the start-up message.
    std::string describe() const;

private:
    bool hasPlatformReferer(const httplib::Request &request) const;
    void serveStream(const httplib::Request &request, httplib::Response &response, const std::string &lesson,
                     const std::string &variant, const std::string &file);

    std::string m_directory;
    std::string m_referer;
    const Catalogue &m_catalogue;
    std::atomic<long> m_speedLimit;
    std::atomic<long> m_hlsSpeedLimit;
    const int m_pacedStreamsMax;
    std::atomic<int> m_pacedStreams{0};
    std::shared_ptr<const std::string> m_speedTest;
    bool m_speedTestFromFile = false;
};
