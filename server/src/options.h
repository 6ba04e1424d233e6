#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line of the server.
struct Options {
    std::string host = "127.0.0.1";
    int port = 0; // 0: the system picks a free port, which the server prints
    std::string configPath; // a client configuration: the API key and support contacts come from it
    std::string apiKey; // the x-api-key every API request must carry
    std::string supportPhone = "+962790000000";
    std::string supportEmail = "support@lumeno.example";
    std::string mediaDir; // HLS lessons, PDF files, pictures, the speed-test file
    std::string origin; // the public web origin; default http://<host>:<port>
    std::string writeConfig; // where to write a client configuration once listening
    std::optional<long> tokenTtlSeconds;
    long speedLimit = 0; // bytes per second for the speed-test file; 0: unpaced
    long hlsSpeedLimit = 0; // bytes per second for each HLS playlist or segment; 0: unpaced
    std::vector<std::string> faults; // fault rules (JSON) installed at start
    int threads = 32;
    bool exitWithParent = false;
    bool help = false;
    bool mediaManifest = false; // print what scripts/prepare-media.sh must make, and stop
};

// Reads the arguments and the configuration file they name. Returns an error text, empty
// when everything was understood.
std::string parseOptions(int argc, char **argv, Options &options);
std::string usage();
