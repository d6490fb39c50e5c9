// The game's executable. Until the window exists it runs scenes headless and prints a report.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/headless_runner.h"
#include "engine/core/log.h"
#include "engine/store/sqlite_store.h"

namespace {

constexpr const char* kUsage =
    "usage: kelp-game [--content DIR] [--headless] [--scene NAME] [--frames N] [--seed S]\n"
    "                 [--input REPLAY] [--data-dir DIR] [--report FILE]\n";

std::string DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/kelp";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/kelp";
    return ".kelp-data";
}

int Fail(const std::string& message) {
    std::cerr << "kelp-game: " << message << "\n";
    return 1;
}

bool ParseNumber(const std::string& s, long long& out) {
    try {
        std::size_t used = 0;
        out = std::stoll(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    kelp::HeadlessOptions opt;
    std::string dataDir, reportFile;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (a == "--headless") {
            headless = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--content" && value(v)) {
            opt.contentDir = v;
        } else if (a == "--scene" && value(v)) {
            opt.scene = v;
        } else if (a == "--frames" && value(v)) {
            if (!ParseNumber(v, n) || n < 0) return Fail("--frames needs a whole number >= 0");
            opt.frames = static_cast<long>(n);
        } else if (a == "--seed" && value(v)) {
            if (!ParseNumber(v, n) || n < 0) return Fail("--seed needs a whole number >= 0");
            opt.seed = static_cast<uint64_t>(n);
        } else if (a == "--input" && value(v)) {
            opt.inputFile = v;
        } else if (a == "--data-dir" && value(v)) {
            dataDir = v;
        } else if (a == "--report" && value(v)) {
            reportFile = v;
        } else {
            std::cerr << kUsage;
            return Fail("unknown or incomplete option " + a);
        }
    }
    if (opt.contentDir.empty()) opt.contentDir = "content";
    if (dataDir.empty()) dataDir = DefaultDataDir();
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) return Fail("cannot create the data directory " + dataDir + ": " + ec.message());

    kelp::log::Configure({true, dataDir + "/kelp.log"});
    auto opened = kelp::OpenSqliteStore(dataDir + "/store.sqlite");
    if (!opened.store) return Fail("cannot open the local store: " + opened.error);
    kelp::SetLocalStore(std::move(opened.store));

    if (!headless) {
        // No window yet: play the flow fixture headless, as a demonstration of a level.
        kelp::log::Info("No window in this build; running the flow fixture headless");
        if (opt.scene.empty() && opt.inputFile.empty()) opt.scene = "flow-fixture";
        if (opt.frames < 0 && opt.inputFile.empty()) opt.frames = 7500;
    }
    kelp::HeadlessResult r = kelp::RunHeadless(opt);
    if (!r.ok) return Fail(r.error);
    std::string text = r.report.dump(2);
    if (!reportFile.empty()) {
        std::ofstream out(reportFile);
        if (!(out << text << "\n")) return Fail("cannot write the report " + reportFile);
    } else {
        std::cout << text << "\n";
    }
    kelp::LocalStore().Flush();
    return 0;
}
