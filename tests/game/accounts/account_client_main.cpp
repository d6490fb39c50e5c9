// A game process that does one account errand against a kelp-server and says how it went:
// the account object of the game with its forms, its record saves and loads, run headless.
//   account_client --server URL --email E --password P [--register NAME] [--coins N]
// Registers (when asked), signs in (the record replaces the local progress), sets the coins
// and saves (when asked), and prints {"coins": ..., "warning": ..., "worldUnlocked1": ...}.
#include <iostream>
#include <string>

#include "platform/backend/http_backend.h"
#include "tests/game/accounts/account_fixture.h"

int main(int argc, char** argv) {
    using namespace kelp;
    std::string server, email, password, name, coins;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--server")
            server = v;
        else if (a == "--email")
            email = v;
        else if (a == "--password")
            password = v;
        else if (a == "--register")
            name = v;
        else if (a == "--coins")
            coins = v;
    }
    log::SetConsole(false);
    RegisterGameTypes();
    BackendServices made = MakeBackendServices(std::make_shared<HttpBackend>(server));
    Engine engine(KELP_CONTENT_DIR);
    engine.time().frameLength = 0.02f;
    Services(engine).accounts = made.accounts;
    Services(engine).record = made.record;
    kelp::testing::AccountObjects a = kelp::testing::MakeAccountObject(engine);
    auto runUntil = [&](auto done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            engine.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    if (!runUntil([&] { return a.auth->auth != nullptr; })) return 2;
    if (!name.empty()) {
        a.regEmail->text = email;
        a.regPassword->text = password;
        a.regVerify->text = password;
        a.regName->text = name;
        a.warningRegister->text = "(pending)";
        a.auth->RegisterButton();
        if (!runUntil(
                [&] { return a.warningRegister->text != "(pending)" && a.auth->RecordIdle(); }))
            return 3;
        if (!a.warningRegister->text.empty()) {
            std::cout << nlohmann::json{{"warning", a.warningRegister->text}}.dump() << "\n";
            return 1;
        }
    }
    a.email->text = email;
    a.password->text = password;
    a.warningLogin->text = "(pending)";
    a.auth->LoginButton();
    if (!runUntil([&] {
            return a.warningLogin->text != "(pending)" && a.confirmLogin->text.empty() &&
                   a.auth->RecordIdle();
        }))
        return 4;
    if (!coins.empty()) {
        LocalStore(engine).SetInt(GlobalValue::Coins, std::stoi(coins));
        LocalStore(engine).SetInt(GlobalValue::Key(GlobalValue::WorldUnlocked, 1), 2);
        a.auth->SaveDataButton();
        if (!runUntil([&] { return a.auth->RecordIdle(); })) return 5;
    }
    KeyValueStore& s = LocalStore(engine);
    std::cout << nlohmann::json{{"coins", s.GetInt(GlobalValue::Coins, -1)},
                                {"worldUnlocked1",
                                 s.GetInt(GlobalValue::Key(GlobalValue::WorldUnlocked, 1), -1)},
                                {"warning", a.warningLogin->text},
                                {"pending", RecordSaveQueue::Pending(s).has_value()}}
                     .dump()
              << "\n";
    return 0;
}
