/*
 * Holds the engine's shared cloud save client and walks it through sample calls. Each routine
 * takes the client from the engine's slot, starts one operation at a time, waits for it and checks
 * it for a failure. The JSON conversions let ExampleObject pass through the typed Save and Load.
 */
#include "game/accounts/save_service.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace kelp {
namespace {

// A failed step ends the example there; what failed goes to the log.
bool Failed(const AsyncOperation& op, const char* step) {
    // The cloud client completes normally when the service fails, so this catches faults such as a
    // text that does not decode, and an example runs on past a service error.
    if (!op.faulted()) return false;
    log::Error("SaveService: {} failed: {}", step, op.error());
    return true;
}

}  // namespace

void to_json(nlohmann::json& j, const SaveService::ExampleObject& o) {
    j = nlohmann::json{{"Some", o.Some}, {"Stuff", o.Stuff}};
}

void from_json(const nlohmann::json& j, SaveService::ExampleObject& o) {
    // A missing field or a wrong type throws here, which Load turns into kSaveNotOfType.
    j.at("Some").get_to(o.Some);
    j.at("Stuff").get_to(o.Stuff);
}

SaveService::SaveService(Engine& engine) : Client(std::make_shared<CloudSaveClient>(engine)) {}

SaveService& SaveService::Of(Engine& engine) {
    return engine.slots().Get<SaveService>();
}

Routine SaveService::TestSaveData(Engine& engine) {
    // The routine's own shared pointer keeps the client alive across the waits.
    auto client = Of(engine).Client;
    auto op = client->Save("KELPBucks", 100);
    co_await WaitFor(op);
    (void)Failed(op, "TestSaveData");
}

Routine SaveService::TestLoadData(Engine& engine) {
    auto client = Of(engine).Client;
    auto op = client->Load<std::string>("KELPBucks");
    co_await WaitFor(op);
    (void)Failed(op, "TestLoadData");
}

Routine SaveService::SimpleExample(Engine& engine) {
    auto client = Of(engine).Client;
    auto s1 = client->Save("one", "just a string");
    co_await WaitFor(s1);
    if (Failed(s1, "save one")) co_return;
    auto l1 = client->Load<std::string>("one");
    co_await WaitFor(l1);
    if (Failed(l1, "load one")) co_return;
    auto s2 = client->Save("one", ExampleObject{"Example", 420});
    co_await WaitFor(s2);
    if (Failed(s2, "save one as an object")) co_return;
    auto l2 = client->Load<ExampleObject>("one");
    co_await WaitFor(l2);
    if (Failed(l2, "load one as an object")) co_return;
    auto d1 = client->Delete("one");
    co_await WaitFor(d1);
    if (Failed(d1, "delete one")) co_return;
    auto s3 = client->Save(SaveValues{{"one", SaveValueOf(ExampleObject{"More", 69})},
                                      {"two", SaveValueOf("string data")},
                                      {"three", SaveValueOf("Another set")}});
    co_await WaitFor(s3);
    if (Failed(s3, "save three")) co_return;
    // The vector is spelled out because bare braces around two literals could also build one
    // std::string from a pair of pointers.
    auto l3 = client->Load<std::string>(std::vector<std::string>{"two", "three"});
    co_await WaitFor(l3);
    if (Failed(l3, "load two and three")) co_return;
    auto all = client->DeleteAll();
    co_await WaitFor(all);
    (void)Failed(all, "delete all");
}

}  // namespace kelp
