/*
 * Reads the shop's link and product list from a parsed settings object and writes them back. Read
 * fills a copy of the current values and assigns it to *this only after both sections have passed,
 * so a failed read changes nothing but the error text. ReadProduct checks one list entry by
 * itself, and Read compares ids across entries.
 */
#include "game/flow/shop_settings.h"

#include <limits>

#include "platform/url_opener.h"

namespace kelp {

using json = nlohmann::json;

namespace {

// Refuses empty text, spaces and ASCII control characters; bytes from 0x80 up pass, so UTF-8
// letters are accepted. Without the cast those bytes would be negative where char is signed, and
// would be refused.
bool IsWord(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

bool ReadProduct(const json& p, std::size_t index, ProductSetting& out, std::string& error) {
    const std::string where = "settings: purchases.products[" + std::to_string(index) + "]";
    if (!p.is_object()) {
        error = where + " must be an object with id, kelpBucks and storeIds";
        return false;
    }
    // An unknown field is an error, so a misspelt "storeIds" is reported instead of being silently
    // ignored.
    for (auto& [key, v] : p.items()) {
        if (key != "id" && key != "kelpBucks" && key != "storeIds") {
            error = where + ": unknown field \"" + key + "\" (id, kelpBucks, storeIds)";
            return false;
        }
    }
    // The contains test has to come first: operator[] on a const json object is undefined for a
    // missing key.
    if (!p.contains("id") || !p["id"].is_string() || !IsWord(p["id"].get<std::string>())) {
        error = where + ".id must be a text without spaces";
        return false;
    }
    out.id = p["id"].get<std::string>();
    // A product that grants nothing, or takes away, is no product.
    const json& amount = p.contains("kelpBucks") ? p["kelpBucks"] : json();
    // A missing field arrives here as null and fails the integer test before get could throw on
    // it. The range is compared in 64 bits, so 2147483648 is refused instead of wrapping to a
    // negative grant in the cast below.
    if (!amount.is_number_integer() || amount.get<int64_t>() < 1 ||
        amount.get<int64_t>() > std::numeric_limits<int32_t>::max()) {
        error = where + ".kelpBucks must be a whole number from 1 to 2147483647";
        return false;
    }
    out.kelpBucks = static_cast<int32_t>(amount.get<int64_t>());
    out.storeIds.clear();
    if (p.contains("storeIds")) {
        if (!p["storeIds"].is_object()) {
            error = where + ".storeIds must map store names to product ids";
            return false;
        }
        for (auto& [store, id] : p["storeIds"].items()) {
            if (!id.is_string() || !IsWord(id.get<std::string>())) {
                error = where + ".storeIds." + store + " must be a text without spaces";
                return false;
            }
            out.storeIds[store] = id.get<std::string>();
        }
    }
    return true;
}

}  // namespace

bool ShopSettings::Read(const json& settings, std::string& error) {
    ShopSettings read = *this;
    if (settings.contains("links")) {
        const json& links = settings["links"];
        if (!links.is_object()) {
            error = "settings: links must be an object";
            return false;
        }
        if (links.contains("marketplace")) {
            const json& m = links["marketplace"];
            std::string why = m.is_string() ? CheckWebAddress(m.get<std::string>())
                                            : std::string("it is not a text");
            if (!why.empty()) {
                error =
                    "settings: links.marketplace must be an http or https address (" + why + ")";
                return false;
            }
            read.marketplaceLink = m.get<std::string>();
        }
    }
    if (settings.contains("purchases")) {
        const json& purchases = settings["purchases"];
        if (!purchases.is_object()) {
            error = "settings: purchases must be an object";
            return false;
        }
        if (purchases.contains("products")) {
            const json& list = purchases["products"];
            if (!list.is_array()) {
                error = "settings: purchases.products must be a list of products";
                return false;
            }
            std::vector<ProductSetting> products(list.size());
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (!ReadProduct(list[i], i, products[i], error)) return false;
                // Product returns the first match, so a second entry with the same id could never
                // be found.
                for (std::size_t k = 0; k < i; ++k) {
                    if (products[k].id == products[i].id) {
                        error = "settings: purchases.products: \"" + products[i].id +
                                "\" is listed twice";
                        return false;
                    }
                }
            }
            // An empty list is accepted too and replaces the default products with none.
            read.products = std::move(products);
        }
    }
    *this = std::move(read);
    return true;
}

// Each section is assigned whole, replacing what the object held under that key. A section equal
// to the defaults is not touched.
void ShopSettings::Write(json& settings) const {
    const ShopSettings defaults;
    if (marketplaceLink != defaults.marketplaceLink)
        settings["links"] = {{"marketplace", marketplaceLink}};
    if (products != defaults.products) {
        json list = json::array();
        for (const ProductSetting& p : products)
            list.push_back({{"id", p.id}, {"kelpBucks", p.kelpBucks}, {"storeIds", p.storeIds}});
        settings["purchases"] = {{"products", list}};
    }
}

// The pointer leads into products, so it is good only until that list changes, for instance
// through a successful Read.
const ProductSetting* ShopSettings::Product(const std::string& id) const {
    for (const ProductSetting& p : products)
        if (p.id == id) return &p;
    return nullptr;
}

}  // namespace kelp
