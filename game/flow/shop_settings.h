#pragma once
// The settings of the shop's outside ends, kept in settings.json beside the others:
//
//   "links": {"marketplace": "https://..."},
//   "purchases": {"products": [{"id": "100_gold_coins", "kelpBucks": 100,
//                               "storeIds": {"GooglePlay": "100_gold_coins_google", ...}}]}
//
// Both are deployment settings; a file without them gets the defaults below.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kelp {

/// One product the top-up sells: the catalogue id, the KELP Bucks it grants, its id per store.
struct ProductSetting {
    std::string id;
    int32_t kelpBucks = 0;
    std::map<std::string, std::string> storeIds;
    bool operator==(const ProductSetting&) const = default;
};

struct ShopSettings {
    std::string marketplaceLink = "https://kelp-game.example/marketplace";
    std::vector<ProductSetting> products = {
        {"100_gold_coins",
         100,
         {{"GooglePlay", "100_gold_coins_google"}, {"MacAppStore", "100_gold_coins_mac"}}}};

    /// Reads "links" and "purchases" of a settings object; false with `error` naming the
    /// setting when one is not usable (the defaults stay).
    bool Read(const nlohmann::json& settings, std::string& error);
    /// Writes the two sections into `settings`, each only where it differs from the default.
    void Write(nlohmann::json& settings) const;
    /// The product with this catalogue id, or null.
    const ProductSetting* Product(const std::string& id) const;
};

}  // namespace kelp
