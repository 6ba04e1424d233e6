#include "media.h"

#include <httplib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {
std::optional<std::string> readFile(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string contentTypeOf(const std::string &name)
{
    const auto dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (extension == "m3u8")
        return "application/vnd.apple.mpegurl";
    if (extension == "ts")
        return "video/mp2t";
    if (extension == "pdf")
        return "application/pdf";
    if (extension == "jpg" || extension == "jpeg")
        return "image/jpeg";
    if (extension == "png")
        return "image/png";
    if (extension == "svg")
        return "image/svg+xml";
    return "application/octet-stream";
}

// File names come from the address: one path segment, no hidden files, no way upwards.
bool isPlainName(const std::string &name)
{
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos;
}

void notFound(httplib::Response &response, const std::string &what)
{
    response.status = 404;
    response.set_content(what + " not found (have the media been prepared? scripts/prepare-media.sh)\n", "text/plain");
}
} // namespace

Media::Media(std::string directory, std::string referer, const Catalogue &catalogue, long speedLimit)
    : m_directory(std::move(directory)), m_referer(std::move(referer)), m_catalogue(catalogue), m_speedLimit(speedLimit)
{
    auto content = readFile(fs::path(m_directory) / "5MB.bin");
    m_speedTestFromFile = content && content->size() == kSpeedTestSize;
    if (!m_speedTestFromFile) {
        // Not prepared: the same size of incompressible bytes, made here.
        std::string bytes(kSpeedTestSize, '\0');
        std::mt19937_64 generator(5);
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t value = generator();
            std::memcpy(bytes.data() + i, &value, 8);
        }
        content = std::move(bytes);
    }
    m_speedTest = std::make_shared<const std::string>(std::move(*content));
}

std::string Media::describe() const
{
    std::error_code error;
    int lessons = 0;
    for (const auto &entry : fs::directory_iterator(fs::path(m_directory) / "hls", error)) {
        if (fs::exists(entry.path() / "index.m3u8"))
            ++lessons;
    }
    std::string text = "media in " + m_directory + ": " + std::to_string(lessons) + " HLS lessons";
    text += m_speedTestFromFile ? ", the 5 MB test file" : ", the 5 MB test file made in memory";
    if (lessons == 0)
        text += " (run scripts/prepare-media.sh for the lessons, PDF files and pictures)";
    return text;
}

bool Media::hasPlatformReferer(const httplib::Request &request) const
{
    const std::string referer = request.get_header_value("Referer");
    return referer == m_referer || referer.rfind(m_referer + "/", 0) == 0;
}

void Media::registerRoutes(httplib::Server &server, const HandlerWrap &wrap)
{
    // The file goes out as it is read, in pieces, as a file server sends it: the head
    // leaves at once, and a large file is never held in memory whole.
    const auto serveFile = [](const fs::path &path, const std::string &name, httplib::Response &response) {
        auto file = isPlainName(name) ? std::make_shared<std::ifstream>(path, std::ios::binary) : nullptr;
        std::error_code error;
        const auto size = file && *file && fs::is_regular_file(path, error) ? fs::file_size(path, error) : 0;
        if (!file || !*file || error)
            return notFound(response, name);
        if (size == 0)
            return response.set_content("", contentTypeOf(name));
        response.set_content_provider(size, contentTypeOf(name),
                                      [file, piece = std::make_shared<std::string>()](
                                          std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                          piece->resize(std::min<std::size_t>(length, 256 * 1024));
                                          file->seekg(std::streamoff(offset));
                                          file->read(piece->data(), std::streamsize(piece->size()));
                                          const auto read = std::size_t(file->gcount());
                                          // A file that shrank meanwhile ends the answer short: the connection closes.
                                          return read > 0 && sink.write(piece->data(), read);
                                      });
    };

    server.Get(R"(/media/hls/([^/]+)/([^/]+))",
               wrap([this, serveFile](const httplib::Request &request, httplib::Response &response) {
                   if (!hasPlatformReferer(request)) {
                       response.status = 403;
                       response.set_content("This stream is served to the platform's player only\n", "text/plain");
                       return;
                   }
                   const std::string lesson = request.matches[1];
                   const std::string file = request.matches[2];
                   if (!isPlainName(lesson))
                       return notFound(response, lesson);
                   serveFile(fs::path(m_directory) / "hls" / lesson / file, file, response);
               }));
    server.Get(R"(/store/files/([^/]+))",
               wrap([this, serveFile](const httplib::Request &request, httplib::Response &response) {
                   const std::string name = request.matches[1];
                   serveFile(fs::path(m_directory) / "pdf" / name, name, response);
               }));
    server.Get(R"(/store/images/([^/]+))",
               wrap([this, serveFile](const httplib::Request &request, httplib::Response &response) {
                   const std::string name = request.matches[1];
                   serveFile(fs::path(m_directory) / "images" / name, name, response);
               }));
    server.Get(R"(/store/badges/([^/]+))", wrap([this](const httplib::Request &request, httplib::Response &response) {
                   const auto svg = m_catalogue.badgeSvg(request.matches[1]);
                   if (!svg)
                       return notFound(response, request.matches[1]);
                   response.set_content(*svg, "image/svg+xml");
               }));
    server.Get("/5MB.bin", wrap([this](const httplib::Request &, httplib::Response &response) {
                   const auto data = m_speedTest;
                   const long rate = m_speedLimit;
                   // The clock starts when the body starts, as the probe's stopwatch does when the
                   // headers have arrived; every chunk leaves when the rate allows its last byte.
                   auto start = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
                   response.set_content_provider(
                       data->size(), "application/octet-stream",
                       [data, rate, start](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                           if (!*start)
                               *start = std::chrono::steady_clock::now();
                           std::size_t chunk = std::min<std::size_t>(length, 64 * 1024);
                           if (rate > 0) {
                               chunk =
                                   std::min<std::size_t>(chunk, std::max<std::size_t>(1024, std::size_t(rate) / 50));
                               const auto due = **start
                                   + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>(double(offset + chunk) / double(rate)));
                               std::this_thread::sleep_until(due);
                           }
                           return sink.write(data->data() + offset, chunk);
                       });
               }));
}
