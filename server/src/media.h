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
// sent at a fixed rate so that a measurement can be checked against a known speed.
class Media {
public:
    static constexpr std::size_t kSpeedTestSize = 5 * 1024 * 1024;

    // directory: as scripts/prepare-media.sh fills it (hls/, pdf/, images/, 5MB.bin);
    // referer: the web origin that stream requests must name.
    Media(std::string directory, std::string referer, const Catalogue &catalogue, long speedLimit);

    // wrap: applied to every handler (the fault switches).
    void registerRoutes(httplib::Server &server, const HandlerWrap &wrap);

    void setSpeedLimit(long bytesPerSecond) { m_speedLimit = bytesPerSecond; }
    long speedLimit() const { return m_speedLimit; }
    // One line on what was found, for the start-up message.
    std::string describe() const;

private:
    bool hasPlatformReferer(const httplib::Request &request) const;

    std::string m_directory;
    std::string m_referer;
    const Catalogue &m_catalogue;
    std::atomic<long> m_speedLimit;
    std::shared_ptr<const std::string> m_speedTest;
    bool m_speedTestFromFile = false;
};
