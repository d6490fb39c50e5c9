#pragma once
// What the app chooses for a game before its engine exists: the local store, the player's
// settings (and where they are saved) and the hosted services. A run installs it into its
// engine, where the game finds each piece per engine.
#include <memory>
#include <optional>
#include <string>

#include "engine/store/key_value_store.h"
#include "game/flow/game_settings.h"
#include "platform/clock.h"
#include "platform/hosted_services.h"

namespace kelp {

class Engine;

struct GameEnvironment {
    std::string storeFile;                 // the SQLite store to open; empty: a store in memory
    std::unique_ptr<KeyValueStore> store;  // an open store, taken instead of storeFile
    GameSettings settings;
    std::string settingsPath;     // empty: the settings are not saved
    HostedServices services;      // empty slots: the embedded implementations
    std::string adScriptFile;     // scripted ad outcomes (--ads); empty: none
    bool interactiveAds = false;  // a player closes the ads (a window); else they run their length
    /// Headless runs and replays: the account and player services answer at the next frame
    /// every time (their requests run in the asking call), so two runs report the same.
    bool sameEveryRun = false;
    std::optional<LocalDateTime> clockStart;  // --clock: local time from here, a frame a frame
    std::string serverUrl;  // the kelp-server the services talk to; empty: in process

    /// Opens storeFile unless a store is open already; false with `error` when it cannot.
    bool OpenStore(std::string& error);
    /// Fills the account, record and Google sign-in slots left empty: kelp-server at `server`
    /// (the settings' server when empty) over HTTP, else the service core in this process on
    /// `dataDir`.
    void ChooseAccountServices(const std::string& dataDir, const std::string& server);
    /// Moves the store, settings and services into `engine` (the assists take effect).
    void InstallInto(Engine& engine);
};

}  // namespace kelp
