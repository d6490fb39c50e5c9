/*
 * Asks the game's server for the house ads' creatives on a worker thread, then posts the answer to
 * the engine's completion queue, where it is checked and handed to the ads. The worker sits in an
 * engine slot and is reused if it is there already. The jobs hold the queue and the ads only
 * weakly, so an answer that arrives after either has gone is dropped. Each failed check returns
 * before SetCreatives, so the ads keep the set they have.
 */
#include "app/server_creatives.h"

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "platform/ads/ad_creatives.h"
#include "platform/ads/house_ads.h"
#include "platform/backend/http_backend.h"
#include "platform/backend/service_worker.h"

namespace kelp {
namespace {

// The request's thread, joined when the engine goes (a request takes 15 s at most).
struct CreativesFetch {
    std::unique_ptr<ServiceWorker> worker;
};

}  // namespace

void FetchServerCreatives(Engine& engine, std::shared_ptr<HouseAds> ads,
                          const std::string& serverUrl) {
    if (const std::string why = CheckServerUrl(serverUrl); !why.empty()) {
        log::Warn("Ads: the server's creatives are not asked for: {}", why);
        return;
    }
    std::string base = serverUrl;
    // One trailing slash goes, since the path added below begins with its own and the request
    // would otherwise ask for //v1/ads/creatives.
    if (!base.empty() && base.back() == '/') base.pop_back();
    auto& slot = engine.slots().Get<CreativesFetch>();
    if (!slot.worker) slot.worker = std::make_unique<ServiceWorker>();
    std::weak_ptr<CompletionQueue> queue = engine.completions();
    std::weak_ptr<HouseAds> weakAds = ads;
    slot.worker->Post([base, queue, weakAds] {
        HttpAnswer answer = HttpRequest("GET", base + "/v1/ads/creatives", "", "");
        auto q = queue.lock();
        if (!q) return;
        q->Post([answer = std::move(answer), weakAds] {
            auto house = weakAds.lock();
            if (!house) return;
            if (answer.status != 200) {
                // Status 0 stands for a request that got no HTTP status, so the error text is
                // logged in place of a number.
                if (answer.status == 0)
                    log::Warn("Ads: the server's creatives could not be fetched: {}", answer.error);
                else if (answer.status == 404)
                    log::Info("Ads: the server has no creatives; the shipped ones stay");
                else
                    log::Warn("Ads: the server answered {} for its creatives", answer.status);
                return;
            }
            // The size is checked before parsing, so an oversized body costs no parse.
            if (answer.body.size() > kMaxCreativesBytes) {
                log::Error("Ads: the server's creatives are larger than {} bytes",
                           kMaxCreativesBytes);
                return;
            }
            std::vector<AdCreative> creatives;
            std::string error;
            if (!ParseAdCreatives(answer.body, creatives, error)) {
                log::Error("Ads: the server's creatives: {}", error);
                return;
            }
            log::Info("Ads: {} creatives from the server", creatives.size());
            house->SetCreatives(std::move(creatives));
        });
    });
}

}  // namespace kelp
