// The entry scene against the stand-in server, entered directly on a fixed day.
#pragma once
#include <string>
#include <vector>

#include "core/SceneObject.h"
#include "online/Orvellum.h"
#include "support/GameFixture.h"
#include "ui/HitTest.h"

namespace qv::test {

// The entry scene against the stand-in server, entered directly (no splash) on a fixed day.
class EntryFixture : public GameFixture {
protected:
    static constexpr const char* kToday = "2024-03-07";
    static constexpr const char* kInstalled = "installed_apps=com.orvellumapp";

    // A fresh data folder with `prefs` applied, then the entry scene; its first frame has not run yet.
    void enter(const std::vector<std::pair<std::string, nlohmann::json>>& stored = {},
               std::vector<std::string> set = {}) {
        data = std::make_unique<TempDir>();
        set.push_back(std::string("today=") + kToday);
        makeEngine(set);
        server->setToday(kToday);
        server->clearRecords();
        server->clearFailures();
        store(stored);
        engine().startRun("Entry");
    }
    // The same data folder, a later run of the game entering again.
    void reenter(std::vector<std::string> set = {}) {
        game.reset();
        set.push_back(std::string("today=") + kToday);
        makeEngine(set);
        engine().startRun("Entry");
    }
    void store(const std::vector<std::pair<std::string, nlohmann::json>>& stored) {
        for (auto& [key, value] : stored) {
            if (value.is_string()) prefs().setString(key, value.get<std::string>());
            else prefs().setInt(key, value.get<int>());
        }
    }

    Orvellum& orvellum() { return *engine().find("Orvellum")->get<Orvellum>(); }
    bool shown(const std::string& path) { return engine().find(path) != nullptr; }
    std::string text(const std::string& path) {
        SceneObject* o = engine().find(path);
        if (!o) return "(hidden)";
        if (auto* t = o->get<Text>()) return t->text;
        if (auto* in = o->get<InputField>()) return in->text;
        return "(no text)";
    }
    void click(const std::string& path) {
        SceneObject* o = engine().find(path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_EQ(pressButton(*o->get<Button>()), PressResult::pressed) << path;
    }
    // Types a refer id, presses submit and lets the answer arrive.
    void submit(const std::string& referId) {
        engine().find("Canvas/OrvellumPnl/ReferID")->get<InputField>()->text = referId;
        click("Canvas/OrvellumPnl/Submit");
        engine().frame();
    }
    std::vector<reward::ReceivedRequest> requestsTo(const std::string& path) {
        std::vector<reward::ReceivedRequest> out;
        for (auto& r : server->requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
};

}  // namespace qv::test
