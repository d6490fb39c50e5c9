// The shop's settings: the marketplace address and the store's catalogue, their defaults,
// what a file may say and what it may not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "game/flow/game_settings.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;

// Checks the shop's settings at three levels: the built-in defaults, ShopSettings::Read on small
// JSON texts, and a full round through a file with GameSettings::Save and Load. A refused text
// must give a telling error and leave the defaults in place. Values that equal the defaults are
// not written to the file, while changed ones must come back equal.
TEST(ShopSettingsTest, TheDefaultsNameTheMarketplaceAndTheHundredKelpBucksProduct) {
    ShopSettings s;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(s.marketplaceLink.rfind("https://", 0), 0u);
    const ProductSetting* p = s.Product("100_gold_coins");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kelpBucks, 100);
    EXPECT_EQ(p->storeIds.at("GooglePlay"), "100_gold_coins_google");
    EXPECT_EQ(p->storeIds.at("MacAppStore"), "100_gold_coins_mac");
    EXPECT_EQ(s.Product("200_gold_coins"), nullptr);
}

TEST(ShopSettingsTest, WhatASettingsFileMayAndMayNotSay) {
    // The error is a fragment to look for within the message, so the wording around it may change
    // freely.
    struct Case {
        const char* name;
        const char* json;
        const char* error;  // "" when it reads
    };
    // Each text is valid JSON, so a refusal comes from Read and not from the parser. The amounts
    // probe the limits: 2147483648 is one more than a signed 32-bit integer holds, and -5 lies
    // below the minimum of 1.
    const Case cases[] = {
        {"nothing", "{}", ""},
        {"another address", R"({"links": {"marketplace": "http://shop.example/kelp"}})", ""},
        {"a file address", R"({"links": {"marketplace": "file:///etc/passwd"}})",
         "links.marketplace must be an http or https address"},
        {"not a text", R"({"links": {"marketplace": 3}})", "links.marketplace"},
        {"two products",
         R"({"purchases": {"products": [{"id": "a", "kelpBucks": 5}, {"id": "b", "kelpBucks": 9,
            "storeIds": {"GooglePlay": "b_g"}}]}})",
         ""},
        {"a product that takes away",
         R"({"purchases": {"products": [{"id": "a", "kelpBucks": -5}]}})",
         "kelpBucks must be a whole number from 1 to 2147483647"},
        {"a product past 32 bits",
         R"({"purchases": {"products": [{"id": "a", "kelpBucks": 2147483648}]}})",
         "kelpBucks must be a whole number"},
        {"an id with a space", R"({"purchases": {"products": [{"id": "a b", "kelpBucks": 5}]}})",
         ".id must be a text without spaces"},
        {"an id twice",
         R"({"purchases": {"products": [{"id": "a", "kelpBucks": 5}, {"id": "a", "kelpBucks": 6}]}})",
         "\"a\" is listed twice"},
        {"an unknown field",
         R"({"purchases": {"products": [{"id": "a", "kelpBucks": 5, "price": 1}]}})",
         "unknown field \"price\""},
        {"products not a list", R"({"purchases": {"products": {}}})", "must be a list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShopSettings s;
        std::string error;
        const bool ok = s.Read(nlohmann::json::parse(c.json), error);
        // The first character of "" is the terminating 0, so an empty error means that the text
        // must read.
        EXPECT_EQ(ok, *c.error == 0) << error;
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(s.marketplaceLink, ShopSettings().marketplaceLink);  // the defaults stay
            // Holds even where the fault comes late: in "an id twice" the first product is fine,
            // yet it must not stay behind in the list.
            EXPECT_EQ(s.products, ShopSettings().products);
        }
    }
}

TEST(ShopSettingsTest, AChangedCatalogueIsSavedAndReadBackWithTheOtherSettings) {
    log::SetConsole(false);
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string path =
        (fs::temp_directory_path() / ("kelp-shop-settings-" + std::to_string(::getpid()) + ".json"))
            .string();
    GameSettings s;
    std::string error;
    ASSERT_TRUE(s.Save(path, error)) << error;
    {
        // The inner block closes the file before Save writes to the same path again.
        std::ifstream in(path);
        nlohmann::json j = nlohmann::json::parse(in);
        EXPECT_FALSE(j.contains("purchases"));  // defaults are not frozen into the file
        EXPECT_FALSE(j.contains("links"));
    }
    s.shop.marketplaceLink = "https://shop.example/kelp";
    // The braces fill the id, the amount and the store ids, in that order.
    s.shop.products = {{"500_kelp", 500, {{"GooglePlay", "500_kelp_google"}}}};
    ASSERT_TRUE(s.Save(path, error)) << error;
    GameSettings back;
    ASSERT_TRUE(back.Load(path, error)) << error;
    EXPECT_EQ(back.shop.marketplaceLink, "https://shop.example/kelp");
    EXPECT_EQ(back.shop.products, s.shop.products);

    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it.
    std::ofstream(path, std::ios::trunc) << R"({"links": {"marketplace": "ftp://x"}})";
    GameSettings bad;
    EXPECT_FALSE(bad.Load(path, error));
    EXPECT_NE(error.find("using the defaults"), std::string::npos) << error;
    fs::remove(path);
}

}  // namespace
}  // namespace kelp
