// Small scenes for the hub and weapon tests: the object "Game" with the components that live on it, a
// player, templates from inline JSON and clips made of silence.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "characters/sc_man.h"
#include "core/sc_game.h"
#include "core/sc_info.h"
#include "core/sc_patches.h"
#include "core/sc_spawner.h"
#include "core/sc_weapon_info.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/null_audio_backend.h"
#include "platform/base/log.h"
#include "platform/scene/scene_io.h"
#include "player/sc_player.h"
#include "tests/support/game_world.h"

namespace city::test {

struct Hub {
    pf::Object* game = nullptr;
    sc_game* hub = nullptr;
    sc_info* info = nullptr;
    sc_weapon_info* table = nullptr;
    sc_spawner* spawner = nullptr;
    sc_player* controller = nullptr;
    sc_patches* store = nullptr;
    pf::Object* player = nullptr;
    sc_man* playerMan = nullptr;
};

// Stages "Game" and "player", lets `configure` set fields as a scene file would, then commits them, so
// the creation hooks see the configured values. Nothing has started yet when this returns.
inline Hub makeHub(GameWorld& g, const std::function<void(Hub&)>& configure = {}) {
    Hub h;
    h.game = g.world.newStagingObject("Game");
    h.hub = h.game->addComponent<sc_game>();
    h.info = h.game->addComponent<sc_info>();
    h.table = h.game->addComponent<sc_weapon_info>();
    h.spawner = h.game->addComponent<sc_spawner>();
    h.controller = h.game->addComponent<sc_player>();
    h.store = h.game->addComponent<sc_patches>();
    h.player = g.world.newStagingObject("player");
    h.playerMan = h.player->addComponent<sc_man>();
    h.playerMan->player = true;
    h.controller->player = h.player;
    if (configure) configure(h);
    g.world.commit({h.game, h.player});
    return h;
}

// A template named `name` from its "objects" array, added to the scene manager's library (where game code
// looks templates up).
inline pf::TemplateRef makeTemplate(GameWorld& g, const std::string& name, const std::string& objectsJson) {
    pf::Json doc = pf::Json::object();
    doc[name] = pf::Json{{"objects", pf::Json::parse(objectsJson)}};
    auto err = pf::addTemplates(g.world, doc, "test:" + name, g.scenes->assets());
    EXPECT_EQ(err, std::nullopt) << err.value_or("");
    return pf::TemplateRef{g.scenes->assets().get<pf::Template>(name)};
}

inline pf::AudioClipRef makeClip(const std::string& name) {
    return pf::AudioClipRef{pf::AudioClip::create(name, std::vector<float>(441, 0.f), 1, 44100)};
}

inline pf::NullAudioBackend& audioRecords(GameWorld& g) {
    return static_cast<pf::NullAudioBackend&>(pf::AudioSystem::of(g.world)->backend());
}

inline pf::Object* makePoint(GameWorld& g, const std::string& name, pf::Vec3 position, pf::Vec3 euler = {}) {
    pf::Object* o = g.world.createObject(name);
    o->transform().setPosition(position);
    o->transform().setEulerAngles(euler);
    return o;
}

inline void expectNear(pf::Vec3 a, pf::Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace city::test
