// libFuzzer target for the decoder of a record item's kept values: any bytes as the stored
// text (see server_input_checks.h). The server tests call CheckHistoryText over a table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/server_input_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string broken =
        kelp::server::CheckHistoryText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!broken.empty()) {
        std::fprintf(stderr, "record_history_fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
