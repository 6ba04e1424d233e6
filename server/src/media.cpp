#include "media.h"

#include <httplib.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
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

// A body's clock at a fixed rate: each piece leaves when the rate allows its last byte,
// counted from the first piece (after the head), so that a body takes its size / rate
// whichever range of the file was asked for. Pieces are about a twentieth of a second
// long, so a worker never sleeps long between two looks at its connection.
class Pacer {
public:
    explicit Pacer(long bytesPerSecond)
        : m_rate(double(bytesPerSecond)),
          m_piece(std::clamp<std::size_t>(std::size_t(bytesPerSecond / 20), 1, 64 * 1024))
    {}

    // Waits for the next piece's time; returns its size, `length` at most.
    std::size_t next(std::size_t length)
    {
        using Clock = std::chrono::steady_clock;
        const std::size_t size = std::min(length, m_piece);
        if (!m_start)
            m_start = Clock::now();
        m_sent += size;
        std::this_thread::sleep_until(
            *m_start
            + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(m_sent) / m_rate)));
        return size;
    }

private:
    double m_rate;
    std::size_t m_piece;
    std::optional<std::chrono::steady_clock::time_point> m_start;
    std::size_t m_sent = 0;
};

// Held by a paced answer for as long as it lasts (its content provider keeps it).
class PacedSlot {
public:
    explicit PacedSlot(std::atomic<int> &running) : m_running(running) {}
    ~PacedSlot() { --m_running; }
    PacedSlot(const PacedSlot &) = delete;
    PacedSlot &operator=(const PacedSlot &) = delete;

private:
    std::atomic<int> &m_running;
};

// Sends `length` bytes of the file from `first` as the answer's body, read as they go out, in
// pieces, as a file server sends them: the head leaves at once, and a large file is never
// held in memory whole. With a pacer, the pieces are paced; httplib asks for the next piece
// only while the server runs, so a paced answer ends soon after the server stops.
void provideFile(std::shared_ptr<std::ifstream> file, std::uintmax_t first, std::uintmax_t length,
                 const std::string &contentType, httplib::Response &response, std::shared_ptr<Pacer> pacer,
                 std::shared_ptr<PacedSlot> slot)
{
    if (length == 0)
        return response.set_content("", contentType);
    response.set_content_provider(std::size_t(length), contentType,
                                  [file, first, pacer, slot, piece = std::make_shared<std::string>()](
                                      std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                      std::size_t want = std::min<std::size_t>(length, 256 * 1024);
                                      if (pacer)
                                          want = pacer->next(want);
                                      piece->resize(want);
                                      file->seekg(std::streamoff(first + offset));
                                      file->read(piece->data(), std::streamsize(piece->size()));
                                      const auto read = std::size_t(file->gcount());
                                      // A file that shrank meanwhile ends the answer short: the connection closes.
                                      if (read == 0 || !sink.write(piece->data(), read))
                                          return false;
                                      t_bodyBytesSent += read;
                                      return true;
                                  });
}

std::shared_ptr<std::ifstream> openFile(const fs::path &path, const std::string &name, std::uintmax_t &size)
{
    auto file = isPlainName(name) ? std::make_shared<std::ifstream>(path, std::ios::binary) : nullptr;
    std::error_code error;
    size = file && *file && fs::is_regular_file(path, error) ? fs::file_size(path, error) : 0;
    if (!file || !*file || error)
        return nullptr;
    return file;
}

void serveFile(const fs::path &path, const std::string &name, httplib::Response &response, long rate = 0,
               std::shared_ptr<PacedSlot> slot = nullptr)
{
    std::uintmax_t size = 0;
    auto file = openFile(path, name, size);
    if (!file)
        return notFound(response, name);
    provideFile(std::move(file), 0, size, contentTypeOf(name), response,
                rate > 0 ? std::make_shared<Pacer>(rate) : nullptr, std::move(slot));
}

// An HTTP date (RFC 9110's preferred form) of a moment.
std::string httpDate(std::time_t moment)
{
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm utc{};
    gmtime_r(&moment, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// One range of "Range: bytes=..." (a single one; a list of several is not served as ranges):
// the first and the last byte, or nothing when the header does not read as one range.
// `unsatisfiable` tells a range that reads well but starts past the end.
std::optional<std::pair<std::uintmax_t, std::uintmax_t>> parseRange(const std::string &header, std::uintmax_t size,
                                                                    bool &unsatisfiable)
{
    unsatisfiable = false;
    const std::string unit = "bytes=";
    if (header.compare(0, unit.size(), unit) != 0 || header.find(',') != std::string::npos)
        return std::nullopt;
    const std::string spec = header.substr(unit.size());
    const auto dash = spec.find('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const auto number = [](const std::string &text, std::uintmax_t &value) {
        if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::stoull(text);
        return true;
    };
    const std::string from = spec.substr(0, dash);
    const std::string to = spec.substr(dash + 1);
    std::uintmax_t first = 0;
    std::uintmax_t last = 0;
    if (from.empty()) {
        // The last `to` bytes.
        std::uintmax_t suffix = 0;
        if (!number(to, suffix))
            return std::nullopt;
        if (suffix == 0 || size == 0) {
            unsatisfiable = true;
            return std::nullopt;
        }
        return std::make_pair(size - std::min(size, suffix), size - 1);
    }
    if (!number(from, first) || (!to.empty() && !number(to, last)) || (!to.empty() && last < first))
        return std::nullopt;
    if (first >= size) {
        unsatisfiable = true;
        return std::nullopt;
    }
    return std::make_pair(first, to.empty() ? size - 1 : std::min(last, size - 1));
}

// A PDF file as a file server sends it: with its validators (an ETag made of its size and
// modification time, and its Last-Modified), a range of it when asked (206 with its
// Content-Range; 416 for a range past the end), and the whole file instead when If-Range
// names another version than the one there now.
void serveRangedFile(const httplib::Request &request, const fs::path &path, const std::string &name,
                     httplib::Response &response)
{
    // The server answers ranges itself: httplib would otherwise cut this answer again by
    // the request's Range (it knows neither If-Range nor 416), and the answer would be sent
    // twice cut.
    const_cast<httplib::Request &>(request).ranges.clear();
    std::uintmax_t size = 0;
    auto file = openFile(path, name, size);
    if (!file)
        return notFound(response, name);
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return notFound(response, name);
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"%jx-%llx\"", size,
                  static_cast<unsigned long long>(status.st_mtim.tv_sec) * 1000000000ULL
                      + static_cast<unsigned long long>(status.st_mtim.tv_nsec));
    const std::string etag = tag;
    const std::string lastModified = httpDate(status.st_mtim.tv_sec);
    response.set_header("Accept-Ranges", "bytes");
    response.set_header("ETag", etag);
    response.set_header("Last-Modified", lastModified);

    const std::string type = contentTypeOf(name);
    const std::string range = request.get_header_value("Range");
    if (!range.empty() && request.has_header("If-Range")) {
        // A strong tag must be the same; a date must be the file's own; a weak tag never is.
        const std::string condition = request.get_header_value("If-Range");
        if (condition != etag && condition != lastModified)
            return provideFile(std::move(file), 0, size, type, response, nullptr, nullptr);
    }
    if (range.empty())
        return provideFile(std::move(file), 0, size, type, response, nullptr, nullptr);
    bool unsatisfiable = false;
    const auto bytes = parseRange(range, size, unsatisfiable);
    if (unsatisfiable) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        response.set_content("The range starts past the end of the file\n", "text/plain");
        return;
    }
    if (!bytes)
        return provideFile(std::move(file), 0, size, type, response, nullptr, nullptr);
    response.status = 206;
    response.set_header("Content-Range",
                        "bytes " + std::to_string(bytes->first) + "-" + std::to_string(bytes->second) + "/"
                            + std::to_string(size));
    provideFile(std::move(file), bytes->first, bytes->second - bytes->first + 1, type, response, nullptr, nullptr);
}
} // namespace

Media::Media(std::string directory, std::string referer, const Catalogue &catalogue, Limits limits)
    : m_directory(std::move(directory)), m_referer(std::move(referer)), m_catalogue(catalogue),
      m_speedLimit(limits.speedTest), m_hlsSpeedLimit(limits.hls), m_pacedStreamsMax(std::max(1, limits.pacedStreams))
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
    int withVariants = 0;
    for (const auto &entry : fs::directory_iterator(fs::path(m_directory) / "hls", error)) {
        if (!fs::exists(entry.path() / "index.m3u8"))
            continue;
        ++lessons;
        // A master playlist lists its variants; a media playlist lists segments.
        const auto playlist = readFile(entry.path() / "index.m3u8");
        if (playlist && playlist->find("#EXT-X-STREAM-INF") != std::string::npos)
            ++withVariants;
    }
    std::string text = "media in " + m_directory + ": " + std::to_string(lessons) + " HLS lessons";
    if (withVariants > 0)
        text += " (" + std::to_string(withVariants) + " with variants)";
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

void Media::serveStream(const httplib::Request &request, httplib::Response &response, const std::string &lesson,
                        const std::string &variant, const std::string &file)
{
    if (!hasPlatformReferer(request)) {
        response.status = 403;
        response.set_content("This stream is served to the platform's player only\n", "text/plain");
        return;
    }
    if (!isPlainName(lesson))
        return notFound(response, lesson);
    if (!variant.empty() && !isPlainName(variant))
        return notFound(response, variant);
    fs::path path = fs::path(m_directory) / "hls" / lesson;
    if (!variant.empty())
        path /= variant;
    path /= file;

    const long rate = m_hlsSpeedLimit;
    if (rate <= 0)
        return serveFile(path, file, response);
    // A slot among the paced answers, or a refusal: a paced answer holds its worker for
    // its whole length, and the API keeps the rest of the pool.
    int running = m_pacedStreams.load();
    do {
        if (running >= m_pacedStreamsMax) {
            response.status = 503;
            response.set_header("Retry-After", "1");
            response.set_content("Too many paced streams at once (" + std::to_string(m_pacedStreamsMax)
                                     + "); try again shortly\n",
                                 "text/plain");
            return;
        }
    } while (!m_pacedStreams.compare_exchange_weak(running, running + 1));
    serveFile(path, file, response, rate, std::make_shared<PacedSlot>(m_pacedStreams));
}

void Media::registerRoutes(httplib::Server &server, const HandlerWrap &wrap)
{
    // A lesson's files: its playlist and segments, or, for a lesson with variants, its
    // master playlist and each variant's folder of the same.
    server.Get(R"(/media/hls/([^/]+)/([^/]+))",
               wrap([this](const httplib::Request &request, httplib::Response &response) {
                   serveStream(request, response, request.matches[1], {}, request.matches[2]);
               }));
    server.Get(R"(/media/hls/([^/]+)/([^/]+)/([^/]+))",
               wrap([this](const httplib::Request &request, httplib::Response &response) {
                   serveStream(request, response, request.matches[1], request.matches[2], request.matches[3]);
               }));
    server.Get(R"(/store/files/([^/]+))", wrap([this](const httplib::Request &request, httplib::Response &response) {
                   const std::string name = request.matches[1];
                   serveRangedFile(request, fs::path(m_directory) / "pdf" / name, name, response);
               }));
    server.Get(R"(/store/images/([^/]+))", wrap([this](const httplib::Request &request, httplib::Response &response) {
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
                           if (!sink.write(data->data() + offset, chunk))
                               return false;
                           t_bodyBytesSent += chunk;
                           return true;
                       });
               }));
}
