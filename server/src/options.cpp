/*
 * Turns the command line into an Options record and completes it from an optional JSON
 * configuration. parseOptions walks the arguments once, stores each value and returns at the first
 * bad one with a text that names the problem. The configuration is read only after that walk, so a
 * key given on the command line wins wherever it stands. readConfig and parseOptions both report
 * failure as a text, and an empty text means success.
 */
#include "options.h"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {
// Accepts the text only if from_chars consumes it to the end: "80" gives 80, while "80x", " 80",
// "+80" and an empty text fail. A number too large for long fails too. A minus sign is accepted,
// so callers check the range themselves.
bool toNumber(const std::string &text, long &value)
{
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Fills in what the command line left open. It must run after options.apiKey has received the
// command-line value, because it tests that field for emptiness.
std::string readConfig(const std::string &path, Options &options)
{
    std::ifstream file(path);
    if (!file)
        return "cannot read the configuration " + path;
    std::stringstream text;
    text << file.rdbuf();
    // The false turns off exceptions: broken JSON gives a discarded value, which is no object and
    // so ends in the same error as a list or a number.
    const nlohmann::json config = nlohmann::json::parse(text.str(), nullptr, false);
    if (!config.is_object())
        return "the configuration " + path + " is not a JSON object";
    // A missing key and a value that is not a string both read as empty, so a wrong type in the
    // configuration counts as not set.
    const auto textOf = [&config](const char *key) {
        const auto found = config.find(key);
        return found != config.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    if (options.apiKey.empty())
        options.apiKey = textOf("apiKey");
    // The contacts have defaults in Options, so an empty or missing entry must leave them as they
    // are.
    if (!textOf("supportPhone").empty())
        options.supportPhone = textOf("supportPhone");
    if (!textOf("supportEmail").empty())
        options.supportEmail = textOf("supportEmail");
    return {};
}
} // namespace

std::string usage()
{
    // The defaults named in this text repeat the initial values in Options, such as port 0 and 32
    // threads; change both together.
    return R"(Usage: lumeno-server [options]

The local platform server of the Lumeno client: every endpoint the client calls, with demo
data, media and fault switches.

  --config FILE        a client configuration: the expected API key (apiKey) and the
                       support contacts are read from it
  --api-key KEY        the API key every request must carry in x-api-key (wins over --config)
  --host ADDRESS       the address to listen on (default 127.0.0.1)
  --port N             the port (default 0: a free one, printed at start)
  --media DIR          the prepared media (default: the directory media beside the build's
                       server directory, as scripts/prepare-media.sh writes it)
  --origin URL         the public web origin used in links and expected as Referer
                       (default http://<host>:<port>)
  --write-config FILE  once listening, write a client configuration for this server there
  --token-ttl SECONDS  access tokens expire this long after the login (default: never)
  --speed-limit BPS    send the speed-test file at this many bytes per second (default: unpaced)
  --hls-speed-limit BPS
                       send each HLS playlist and segment at this many bytes per second
                       (default: unpaced)
  --fault JSON         install a fault rule at start (repeatable; see the README)
  --threads N          worker threads (default 32); paced HLS answers take half of them at
                       most, and one more is answered 503, so the API keeps its threads
  --exit-with-parent   stop when the process that started the server ends
  --media-manifest     print the media that scripts/prepare-media.sh makes, and stop
  --help               this text
)";
}

std::string parseOptions(int argc, char **argv, Options &options)
{
    std::string configPath;
    std::string apiKey;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::string value;
        // Both --port=8080 and --port 8080 work. The split is at the first equals sign, so a value
        // may contain more of them, as a URL with a query does.
        const bool hasValue = argument.rfind("--", 0) == 0 && argument.find('=') != std::string::npos;
        if (hasValue) {
            // The value has to be cut out first, since the next line shortens argument and drops
            // it.
            value = argument.substr(argument.find('=') + 1);
            argument = argument.substr(0, argument.find('='));
        }
        // Hands out the value after the equals sign or else the following argument. In the second
        // case it advances i, so that the loop does not read the value as an option.
        const auto next = [&](std::string &out) {
            if (hasValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        const auto number = [&](long &out) {
            std::string text;
            return next(text) && toNumber(text, out);
        };
        long n = 0;
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--media-manifest") {
            options.mediaManifest = true;
        } else if (argument == "--exit-with-parent") {
            options.exitWithParent = true;
        } else if (argument == "--config") {
            if (!next(configPath))
                return "--config needs a file";
        } else if (argument == "--api-key") {
            if (!next(apiKey) || apiKey.empty())
                return "--api-key needs a value";
        } else if (argument == "--host") {
            if (!next(options.host))
                return "--host needs an address";
        } else if (argument == "--port") {
            if (!number(n) || n < 0 || n > 65535)
                return "--port needs a number from 0 to 65535";
            options.port = int(n);
        } else if (argument == "--media") {
            if (!next(options.mediaDir))
                return "--media needs a directory";
        } else if (argument == "--origin") {
            if (!next(options.origin))
                return "--origin needs a URL";
            while (!options.origin.empty() && options.origin.back() == '/')
                options.origin.pop_back();
        } else if (argument == "--write-config") {
            if (!next(options.writeConfig))
                return "--write-config needs a file";
        } else if (argument == "--token-ttl") {
            if (!number(n) || n < 0)
                return "--token-ttl needs a number of seconds";
            options.tokenTtlSeconds = n;
        } else if (argument == "--speed-limit") {
            if (!number(n) || n < 0)
                return "--speed-limit needs a number of bytes per second";
            options.speedLimit = n;
        } else if (argument == "--hls-speed-limit") {
            if (!number(n) || n < 0)
                return "--hls-speed-limit needs a number of bytes per second";
            options.hlsSpeedLimit = n;
        } else if (argument == "--fault") {
            std::string rule;
            if (!next(rule))
                return "--fault needs a rule";
            options.faults.push_back(rule);
        } else if (argument == "--threads") {
            if (!number(n) || n < 1 || n > 512)
                return "--threads needs a number from 1 to 512";
            options.threads = int(n);
        } else {
            return "unknown option " + argument;
        }
    }
    // Set before readConfig runs, which takes the key of the configuration only when this one is
    // empty.
    options.apiKey = apiKey;
    options.configPath = configPath;
    if (!configPath.empty()) {
        if (std::string error = readConfig(configPath, options); !error.empty())
            return error;
    }
    // Help and the media manifest only print something and stop, so they work without a key.
    if (options.apiKey.empty() && !options.help && !options.mediaManifest)
        return "no API key: give --api-key or a --config whose apiKey is set";
    return {};
}
