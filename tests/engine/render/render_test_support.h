#pragma once
// Shared by the render tests: a small palette and atlas, and a log capture that counts errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/sprite_atlas.h"

namespace kelp::render_test {

inline const char* kPalette =
    "# test palette\n"
    "r #ff0000 red\n"
    "g #00ff00 green\n"
    "b #0000ff blue\n"
    "w #ffffff white\n"
    "h #ff000080 half red\n";

inline Palette TestPalette() {
    Palette p;
    std::vector<std::string> errors;
    p.Parse(kPalette, "test-palette", errors);
    EXPECT_TRUE(errors.empty());
    return p;
}

/// An atlas built from sprite text with the test palette; errors go to `errors`.
inline std::shared_ptr<Atlas> AtlasOf(const std::string& text,
                                      std::vector<std::string>* errors = nullptr) {
    auto a = std::make_shared<Atlas>();
    std::vector<std::string> e;
    a->AddSpriteText(text, "test.sprite", TestPalette(), e);
    a->Pack();
    if (errors) *errors = e;
    return a;
}

/// Counts error lines written while it lives.
class ErrorCount {
  public:
    ErrorCount() {
        log::SetConsole(false);
        log::ClearCaptured();
    }
    ~ErrorCount() { log::SetConsole(true); }
    std::size_t errors() const { return log::CapturedCounts()[2]; }
};

}  // namespace kelp::render_test
