#pragma once
// The game's shared save client (a CloudSaveClient, made when first asked for) and three
// example routines that nothing in the game starts: they show the save layer's calls. One per
// engine, so two games in one process keep apart.
#include <memory>
#include <string>

#include "engine/core/routine.h"
#include "game/accounts/save_client.h"

namespace kelp {

class Engine;

class SaveService {
  public:
    struct ExampleObject {
        std::string Some;
        int Stuff = 0;
        bool operator==(const ExampleObject&) const = default;
    };

    explicit SaveService(Engine& engine);
    static SaveService& Of(Engine& engine);

    std::shared_ptr<ISaveClient> Client;

    /// Saves the integer 100 under "KELPBucks".
    static Routine TestSaveData(Engine& engine);
    /// Loads "KELPBucks" as text (the value is not used).
    static Routine TestLoadData(Engine& engine);
    /// Saves, loads and deletes a few values in turn, then deletes every key.
    static Routine SimpleExample(Engine& engine);
};

void to_json(nlohmann::json& j, const SaveService::ExampleObject& o);
void from_json(const nlohmann::json& j, SaveService::ExampleObject& o);

}  // namespace kelp
