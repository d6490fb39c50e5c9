// libFuzzer target for the server's request readers: any bytes as a request body (see
// server_input_checks.h). The server tests call the same entry over a table of bodies.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/server_input_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string broken =
        kelp::server::CheckRequestBody(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!broken.empty()) {
        std::fprintf(stderr, "request_fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
