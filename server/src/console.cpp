/*
 * Puts the local time of day before each text and writes it as one flushed line to stdout or
 * stderr, with one lock shared by both streams.
 */
#include "console.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {
std::mutex mutex;

std::string timestamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps the part below a second: 1700000000123 ms gives 123.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03lld", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>(millis));
    return text;
}

void write(std::FILE *stream, const std::string &text)
{
    // The line is built before the lock is taken, so threads wait for the writing alone; two close
    // lines may therefore appear with their stamps out of order.
    const std::string stamped = timestamp() + "  " + text + "\n";
    std::lock_guard lock(mutex);
    std::fputs(stamped.c_str(), stream);
    std::fflush(stream);
}
} // namespace

namespace console {
void line(const std::string &text)
{
    write(stdout, text);
}

void error(const std::string &text)
{
    write(stderr, text);
}
} // namespace console
