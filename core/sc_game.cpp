// Sections: registration; creation and start (first-run keys, options, the player's placement); view
// distance; the police helicopter; crime scenes; witnesses of a death; developer tools; minimap forwarders.
#include "core/sc_game.h"

#include <string>
#include <string_view>

#include "characters/sc_band.h"
#include "characters/sc_bot.h"
#include "characters/sc_man.h"
#include "core/checked.h"
#include "core/sc_info.h"
#include "core/sc_patches.h"
#include "core/sc_place_death.h"
#include "core/sc_spawner.h"
#include "platform/audio/audio_system.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_io.h"
#include "player/sc_minimap.h"
#include "player/sc_player.h"
#include "vehicles/sc_vehicle.h"

namespace city {

namespace {

// The object takes the view-distance option in whole hundreds (299 gives 2).
void scaleViewDistance(const pf::Ref<pf::Object>& fog, pf::Prefs& prefs) {
    if (!fog) {
        pf::logGuardOnce("sc_game: no view-distance object (fog)");
        return;
    }
    // The division is done on integers before the cast, which is what drops the fraction. Stored
    // values from 0 to 99 give scale 0.
    const float v = static_cast<float>(prefs.getInt("camera_distance2") / 100);
    fog->transform().setLocalScale({v, v, v});
}

constexpr float kHelicopterDelay = 30;      // seconds slot 0 stands empty before a new helicopter
constexpr float kPilotHideHeight = -10000;  // metres: out of sight until seated
// The distance is taken to the marker where it stands now, not to the scene's first body. The
// bound is strict: a body at exactly 100 m does not join.
constexpr float kCrimeSceneRadius = 100;    // metres: a body nearer to an open scene reinforces it
constexpr float kBuildPointRadius = 20;     // metres
constexpr float kWitnessRadius = 20;        // metres

}  // namespace

// The list mixes references a scene can fill with run-time state such as hele_timer and the live
// helicopter slots. The PF_OP entries are methods rather than fields.
void sc_game::reflect(pf::TypeBuilder<sc_game>& t) {
    t.PF_FIELD(minimap_sc)
        .PF_FIELD(sound_step_default)
        .PF_FIELD(sound_step_metal)
        .PF_FIELD(sound_step_wood)
        .PF_FIELD(sound_step_water)
        .PF_FIELD(sound_car_crush)
        .PF_FIELD(man_hit_car)
        .PF_FIELD(sound_kick)
        .PF_FIELD(sound_effect)
        .PF_FIELD(sound_skid)
        .PF_FIELD(sound_parachute)
        .PF_FIELD(tex_healthbar1)
        .PF_FIELD(tex_healthbar2)
        .PF_FIELD(sound_death)
        .PF_FIELD(sound_voice)
        .PF_FIELD(grenade)
        .PF_FIELD(decal)
        .PF_FIELD(object)
        .PF_FIELD(helecopter)
        .PF_FIELD(helecopter_ob)
        .PF_FIELD(helecopter_point)
        .PF_FIELD(helecopter_active)
        .PF_FIELD(car_color)
        .PF_FIELD(language)
        .PF_FIELD(car_damage)
        .PF_FIELD(car_colorran)
        .PF_FIELD(fog)
        .PF_FIELD(spawn_player_point)
        .PF_FIELD(place_death_ob)
        .PF_FIELD(health_ob)
        .PF_FIELD(armor_ob)
        .PF_FIELD(money_ob)
        .PF_FIELD(weapon_ob)
        .PF_FIELD(ak47_ob)
        .PF_FIELD(aksu_ob)
        .PF_FIELD(awp_ob)
        .PF_FIELD(deagle_ob)
        .PF_FIELD(flametower_ob)
        .PF_FIELD(fnt_ob)
        .PF_FIELD(lr300_ob)
        .PF_FIELD(m4_ob)
        .PF_FIELD(m16_ob)
        .PF_FIELD(m60_ob)
        .PF_FIELD(minigun_ob)
        .PF_FIELD(p90_ob)
        .PF_FIELD(pm_ob)
        .PF_FIELD(rpg_ob)
        .PF_FIELD(explosion_0)
        .PF_FIELD(_camera)
        .PF_FIELD(spawner)
        .PF_FIELD(death_car_mat)
        .PF_FIELD(script_path)
        .PF_FIELD(man)
        .PF_FIELD(vehicle)
        .PF_FIELD(place_death)
        .PF_FIELD(HomePoint)
        .PF_FIELD(PoliceDedaptmentPoint)
        .PF_FIELD(player)
        .PF_FIELD(player_sc)
        .PF_FIELD(PlayerInput)
        .PF_FIELD(CarInput)
        .PF_FIELD(BoatInput)
        .PF_FIELD(BackCameraButton)
        .PF_FIELD(BackCameraButton2)
        .PF_FIELD(hele_timer)
        .PF_FIELD(lanternsList)
        .PF_OP(ClearPrefs)
        .PF_OP(AddMoney100000)
        .PF_OP(UpdateCameraDistance)
        .PF_OP(CreateCar)
        .PF_OP(CreateHelecopter)
        .PF_OP(DeleteAllMinimapObject);
}

// The hub is found by its object name, so a scene must call it "Game". A missing object and an
// object without this component both give null, which callers have to check.
sc_game* sc_game::find(pf::World& w) {
    pf::Object* o = w.find("Game");
    return o ? o->getComponent<sc_game>() : nullptr;
}

void sc_game::awake() {
    pf::Prefs& prefs = world().prefs();
    // The very first run: the house and garage components read these at their start.
    if (!prefs.hasKey("start_house2")) {
        // start_house2 doubles as the first-run mark: once written, this block is skipped until
        // the preferences are cleared. Its value 0 also makes start choose entry 0 of
        // spawn_player_point.
        prefs.setInt("house_0", 1);
        prefs.setInt("start_house2", 0);
    }
    auto* ps = getComponent<sc_player>();
    if (!ps) {
        pf::logGuardOnce("sc_game: no sc_player on the hub; the player is unknown");
        return;
    }
    // Both references are taken here so that start can place the player. The player object comes
    // from a field of sc_player, so that field must be filled before this runs.
    player_sc = ps;
    player = ps->player;
}

// Caches the hub's partners and options, then places the player. A non-zero SpawnPoint2 selects
// the police point; otherwise start_house2 indexes the house points, with HomePoint as the
// fallback. Missing pieces are logged and the remaining steps still run, so a city without a
// minimap or a start point still gets its spawn distances.
void sc_game::start() {
    spawner = getComponent<sc_spawner>();
    world().time().targetFrameRate = 60;
    pf::Prefs& prefs = world().prefs();
    language = prefs.getInt("language2");
    car_damage = prefs.getInt("car_damage2");
    scaleViewDistance(fog, prefs);
    pf::Object* minimap = world().find("MiniMap");
    minimap_sc = minimap ? minimap->getComponent<sc_minimap>() : nullptr;
    if (!minimap_sc)
        // A city without a minimap is a normal setup, so this is a developer's note rather than a guard.
        pf::logOnce(pf::LogLevel::Debug, "sc_game:no-minimap",
                    "sc_game: no sc_minimap on an object \"MiniMap\"; minimap requests are dropped");
    CreateCar();

    pf::Object* point = nullptr;
    if (prefs.getInt("SpawnPoint2") != 0) {
        point = PoliceDedaptmentPoint.get();
    } else {
        // A stale or hand-edited house number counts as an empty entry; the stored value stays.
        pf::Ref<pf::Object>* entry =
            at(spawn_player_point, prefs.getInt("start_house2"), "spawn_player_point");
        // An index out of range and an entry that holds no object both end at HomePoint. With
        // three entries, a stored house number of 7 makes at() log and return null, and HomePoint
        // is used.
        point = entry && *entry ? entry->get() : HomePoint.get();
    }
    if (!player) {
        pf::logGuardOnce("sc_game: no player to place");
    } else if (!point) {
        pf::logGuardOnce("sc_game: the player's start point is missing; the player stays where he is");
    } else {
        player->transform().setPosition(point->transform().position());
        player->transform().setRotation(point->transform().rotation());
    }
    // The view-distance object was already scaled above and gets the same value again; what this
    // call adds is the spawner's distance reset.
    UpdateCameraDistance();
}

// Reads the option from the preferences on each call, so a caller that changes camera_distance2
// must store it first. A missing view-distance object does not stop the spawner's reset.
void sc_game::UpdateCameraDistance() {
    scaleViewDistance(fog, world().prefs());
    // Covers a call that arrives before start has cached the spawner.
    if (!spawner) spawner = getComponent<sc_spawner>();
    if (!spawner) {
        pf::logGuardOnce("sc_game: no sc_spawner on the hub; spawn distances are not reset");
        return;
    }
    spawner->UpdateSpawnDistance();
}

// Replaces a lost helicopter in slot 0; other slots are not watched. Time adds up only while the
// slot is flagged active and holds nothing, and a list too short to have entry 0 counts as holding
// nothing.
void sc_game::update() {
    if (!flagAt(helecopter_active, 0, "helecopter_active")) return;
    pf::Ref<pf::Object>* live = at(helecopter, 0, "helecopter");
    if (live && *live) return;
    hele_timer += world().time().deltaTime;
    // The wait must exceed 30 seconds. With frames of 0.5 s, the 60th empty frame reaches 30 and
    // still returns; the 61st creates the helicopter.
    if (hele_timer <= kHelicopterDelay) return;
    // Cleared before the attempt, so a creation that fails is tried again after another full delay
    // and not on the next frame.
    hele_timer = 0;
    CreateHelecopter(0);
}

// Creates the helicopter at the slot's start point, records it, then creates and seats a pilot.
// The slot is filled before the pilot steps, so a failure there leaves a helicopter without a
// pilot that still counts as live, and update does not replace it.
void sc_game::CreateHelecopter(int slot) {
    pf::TemplateRef* tpl = at(helecopter_ob, slot, "helecopter_ob");
    pf::Ref<pf::Object>* pointRef = at(helecopter_point, slot, "helecopter_point");
    pf::Object* point = pointRef ? pointRef->get() : nullptr;
    if (!tpl || !*tpl || !point) {
        pf::logGuardOnce("sc_game: helicopter slot without a template or a start point; no helicopter");
        return;
    }
    pf::InstantiateArgs args;
    args.position = point->transform().position();
    args.rotation = point->transform().rotation();
    pf::Object* heli = pf::instantiate(world(), *tpl->get(), args);
    if (!heli) return;
    // The live slots are run-time state: a slot the scene left short is grown to hold its helicopter.
    if (helecopter.size() <= static_cast<size_t>(slot)) helecopter.resize(static_cast<size_t>(slot) + 1);
    if (helecopter_active.size() <= static_cast<size_t>(slot))
        helecopter_active.resize(static_cast<size_t>(slot) + 1, false);
    // A negative slot cannot get here, because at() gave no template for it and the guard
    // returned. Slot 2 on empty lists grows both to three entries, with 0 and 1 empty and
    // inactive.
    helecopter[static_cast<size_t>(slot)] = heli;
    // For slot 0 this flag also switches on the replacement in update, even if the scene had left
    // it off.
    helecopter_active[static_cast<size_t>(slot)] = true;

    auto* info = getComponent<sc_info>();
    pf::TemplateRef* pilotTpl = info ? at(info->man_ob, 0, "sc_info.man_ob") : nullptr;
    if (!pilotTpl || !*pilotTpl) {
        pf::logGuardOnce("sc_game: no pilot template (sc_info.man_ob entry 0); the helicopter flies empty");
        return;
    }
    pf::Object* pilot = pf::instantiate(world(), *pilotTpl->get());
    if (!pilot) return;
    pf::Vec3 p = pilot->transform().position();
    // Only the height changes. The move comes before the seat is looked up, so a pilot for whom no
    // seat is found stays down there.
    pilot->transform().setPosition({p.x, kPilotHideHeight, p.z});
    auto* man = pilot->getComponent<sc_man>();
    if (!man) {
        pf::logGuardOnce("sc_game: the pilot template carries no sc_man");
        return;
    }
    auto* vehicle = heli->getComponent<sc_vehicle>();
    std::shared_ptr<ClassVehiclePlace>* seat = vehicle ? at(vehicle->place, 0, "helicopter seats") : nullptr;
    if (seat && *seat)
        man->SitVehicle(heli, *seat, false);
    else
        pf::logGuardOnce("sc_game: the helicopter has no sc_vehicle seat 0; the pilot is not seated");
    man->dellete = false;
    man->game_sc = this;
    if (auto* bot = pilot->getComponent<sc_bot>()) bot->game_sc = this;
}

// Adds a body to an open crime scene or opens a new one. A scene matches when its marker is near
// enough and its killer is the same; a null killer matches a scene that has none. The first match
// in list order is taken, not the nearest. A body 60 m from this killer's marker raises car_count
// by one, while 60 m from another killer's marker opens a new scene.
void sc_game::CreatePD(pf::Object* body, pf::Object* killer) {
    if (!body) {
        pf::logGuardOnce("sc_game: CreatePD without a body");
        return;
    }
    const pf::Vec3 bodyPos = body->transform().position();
    for (pf::Ref<pf::Object>& ref : place_death) {
        pf::Object* marker = ref.get();
        if (!marker) continue;
        auto* pd = marker->getComponent<sc_place_death>();
        if (!pd) continue;
        if (pf::distance(marker->transform().position(), bodyPos) >= kCrimeSceneRadius) continue;
        if (pd->killer.get() != killer) continue;
        pd->car_count += 1;
        // The marker follows the latest body, so one scene can travel. Where no build point is
        // near, bodies at 0, 80 and 160 m in a row all join it, as each lies 80 m from the
        // marker's last place.
        marker->transform().setPosition(FindBuildPoint(bodyPos, marker));
        return;
    }
    if (!place_death_ob) {
        pf::logGuardOnce("sc_game: no crime-scene template (place_death_ob)");
        return;
    }
    pf::Object* marker = pf::instantiate(world(), *place_death_ob.get());
    if (!marker) return;
    // The marker has to exist before the search, because FindBuildPoint also writes the points it
    // finds into the marker's sc_place_death.
    marker->transform().setPosition(FindBuildPoint(bodyPos, marker));
    if (auto* pd = marker->getComponent<sc_place_death>()) {
        pd->man = body;
        if (killer) {
            pd->killer = killer;
            // This link back is what GetPositionKiller follows. A killer who opens a second scene
            // is linked to the newer one.
            if (auto* km = killer->getComponent<sc_man>()) km->place_death = marker;
        }
    } else {
        pf::logGuardOnce("sc_game: the crime-scene template carries no sc_place_death");
    }
    place_death.push_back(marker);
}

// Finds the nearest build point to the position, then returns the place of a random point from
// that point's controll_point list, not the nearest point itself. The marker's component receives
// the whole list. If point 3 is 5 m away and lists 4 and 7, both go into near_point and the result
// is the position of 4 or 7. With nothing usable the position comes back unchanged.
pf::Vec3 sc_game::FindBuildPoint(pf::Vec3 position, pf::Object* marker) {
    auto* store = getComponent<sc_patches>();
    if (!store) {
        pf::logGuardOnce("sc_game: no sc_patches on the hub; crime scenes keep their position");
        return position;
    }
    std::vector<std::shared_ptr<ClassPointMan>>& build = store->point_man_build;
    ClassPointMan* nearest = nullptr;
    float best = kBuildPointRadius;
    for (auto& point : build) {
        if (!point) continue;
        const float d = pf::distance(point->_position, position);
        // Since best starts at the radius, a point at exactly 20 m is never taken. Of two equally
        // near points the earlier one stays.
        if (d < best) {
            best = d;
            nearest = point.get();
        }
    }
    if (!nearest || nearest->controll_point.empty()) return position;
    if (auto* pd = marker ? marker->getComponent<sc_place_death>() : nullptr) {
        pd->have_point = true;
        for (int index : nearest->controll_point)
            if (auto* p = at(build, index, "point_man_build (controll_point)"); p && *p)
                pd->near_point.push_back(*p);
    }
    // The list is not empty here, and the pick relies on range leaving out its upper bound: three
    // entries give 0, 1 or 2.
    const int pick = world().random().range(0, static_cast<int>(nearest->controll_point.size()));
    auto* chosen =
        at(build, nearest->controll_point[static_cast<size_t>(pick)], "point_man_build (controll_point)");
    // The listed number may itself point outside the build list or at an empty entry, so the
    // chosen point is checked before use.
    return chosen && *chosen ? (*chosen)->_position : position;
}

// Returns nothing despite its name: it moves the killer's linked marker to a build point near
// where the killer is now. A killer without a scene is skipped silently. The next CreatePD
// measures from the new place.
void sc_game::GetPositionKiller(pf::Object* killer) {
    if (!killer) return;
    auto* man = killer->getComponent<sc_man>();
    pf::Object* marker = man ? man->place_death.get() : nullptr;
    if (!marker) return;
    marker->transform().setPosition(FindBuildPoint(killer->transform().position(), marker));
}

// Plays a random cry from the set numbered type at the body, then lets people nearby react. The
// two parts are independent: a missing or empty cry set still leaves the witnesses their voices.
void sc_game::Death(int type, pf::Object* body) {
    if (!body) {
        pf::logGuardOnce("sc_game: Death without a body");
        return;
    }
    const pf::Vec3 bodyPos = body->transform().position();
    ClassSound* cry = at(sound_death, type, "sound_death");
    if (cry && !cry->sound.empty()) {
        const int pick = world().random().range(0, static_cast<int>(cry->sound.size()));
        if (auto* audio = pf::AudioSystem::of(world()))
            audio->playClipAtPoint(cry->sound[static_cast<size_t>(pick)], bodyPos, 1.f);
    } else if (cry) {
        pf::logGuardOnce("sc_game: an empty death-cry set; the death is silent");
    }
    for (pf::Ref<pf::Object>& ref : man) {
        pf::Object* o = ref.get();
        if (!o || o == body || o == player.get()) continue;
        // Besides the body and the player's object, those flagged as player, the dead and anyone
        // sitting in a vehicle stay silent.
        auto* witness = o->getComponent<sc_man>();
        if (!witness || witness->player || witness->death || witness->doing == doing_state::kSitVehicle)
            continue;
        if (pf::distance(o->transform().position(), bodyPos) >= kWitnessRadius) continue;
        // Each witness draws a separate delay of 1 to 5 seconds, so a group does not speak in one
        // frame.
        const float delay = world().random().range(1.f, 5.f);
        // The method is called by its name as text, so renaming either one means changing it here
        // too. Both go to the sc_man component; sc_band only decides which name is used. The
        // conditions above are tested now, not when the delay ends.
        world().invoke(*witness, o->getComponent<sc_band>() ? "VoiceBandDeath" : "VoiceDeath", delay);
    }
}

// Deletes every preference, options and progress alike, so the next awake takes the first-run
// branch again.
void sc_game::ClearPrefs() {
    if (!world().developerMode) {
        pf::logWarning("ClearPrefs is a developer tool (--dev); nothing cleared");
        return;
    }
    world().prefs().deleteAll();
}

void sc_game::AddMoney100000() {
    if (!world().developerMode) {
        pf::logWarning("AddMoney100000 is a developer tool (--dev); nothing stored");
        return;
    }
    pf::logInfo("AddMoney +100000");
    // Overwrites the stored amount: 5000 becomes 100000, not 105000.
    world().prefs().setInt("money2", 100000);
}

// The minimap is looked up once, in start. Without one, callers need no check of their own,
// because the request ends here.
void sc_game::CreateMinimapObject(int icon, pf::Object* obj, pf::Vec3 position) {
    if (!minimap_sc) {
        pf::logOnce(pf::LogLevel::Debug, "sc_game:no-minimap:CreateMinimapObject",
                    "sc_game: no minimap; CreateMinimapObject dropped");
        return;
    }
    minimap_sc->CreateMinimapObject(icon, obj, position);
}

void sc_game::DeleteMinimapObject(pf::Object* obj, pf::Object* icon) {
    if (!minimap_sc) {
        pf::logOnce(pf::LogLevel::Debug, "sc_game:no-minimap:DeleteMinimapObject",
                    "sc_game: no minimap; DeleteMinimapObject dropped");
        return;
    }
    minimap_sc->DeleteMinimapObject(obj, icon);
}

// Each forwarder logs under its own key, so a dropped request of one kind does not hide the note
// about another.
void sc_game::DeleteAllMinimapObject() {
    if (!minimap_sc) {
        pf::logOnce(pf::LogLevel::Debug, "sc_game:no-minimap:DeleteAllMinimapObject",
                    "sc_game: no minimap; DeleteAllMinimapObject dropped");
        return;
    }
    minimap_sc->DeleteAllMinimapObject();
}

// Has no effect; the start step calls it.
void sc_game::CreateCar() {}

}  // namespace city
