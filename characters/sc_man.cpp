// Sections: registration; creation, start and destruction; the frame; ground probe and the movement
// step; commands (RotateTo, Run with its steering, Go, Move, MoveFalse, Idle); activities; footsteps;
// health, components and contacts; damage, danger and the seat, jump and parachute commands.
#include "characters/sc_man.h"

#include <algorithm>

#include "characters/sc_RagDoll1.h"
#include "characters/sc_band.h"
#include "characters/sc_bot.h"
#include "characters/sc_cop.h"
#include "core/Functions.h"
#include "core/checked.h"
#include "core/sc_game.h"
#include "platform/audio/audio_system.h"
#include "platform/base/log.h"
#include "platform/math/scalar.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"
#include "player/sc_player.h"
#include "vehicles/sc_vehicle.h"
#include "weapons/sc_weapon.h"

namespace city {

namespace {

// Parameter names written every frame, hashed once.
struct Params {
    pf::AnimParam doing{"doing"}, condition{"condition"}, speed{"speed"}, run{"run"}, grounded{"grounded"},
        direction_x{"direction_x"}, direction_z{"direction_z"}, rotation_y{"rotation_y"};
};
const Params& params() {
    static const Params p;
    return p;
}

}  // namespace

void sc_man::reflect(pf::TypeBuilder<sc_man>& t) {
    t.field("animator", &sc_man::animator)
        .field("game_sc", &sc_man::game_sc)
        .field("player_sc", &sc_man::player_sc)
        .field("vehicle_sc", &sc_man::vehicle_sc)
        .field("script_weapon", &sc_man::script_weapon)
        .field("man", &sc_man::man)
        .field("ws_index", &sc_man::ws_index)
        .field("money", &sc_man::money)
        .field("speed_walk", &sc_man::speed_walk)
        .field("swim_centr", &sc_man::swim_centr)
        .field("armor_ob", &sc_man::armor_ob)
        .field("parachute_ob", &sc_man::parachute_ob)
        .field("kick", &sc_man::kick)
        .field("isKick", &sc_man::isKick)
        .field("isPassenger", &sc_man::isPassenger)
        .field("team", &sc_man::team)
        .field("max_health", &sc_man::max_health)
        .field("health", &sc_man::health)
        .field("health_100", &sc_man::health_100)
        .field("max_armor", &sc_man::max_armor)
        .field("armor", &sc_man::armor)
        .field("image", &sc_man::image)
        .field("doing", &sc_man::doing)
        .field("can_doing", &sc_man::can_doing)
        .field("fire", &sc_man::fire)
        .field("other_doing", &sc_man::other_doing)
        .field("player", &sc_man::player)
        .field("death", &sc_man::death)
        .field("cop", &sc_man::cop)
        .field("dellete", &sc_man::dellete)
        .field("invoke_damage", &sc_man::invoke_damage)
        .field("danger", &sc_man::danger)
        .field("wanted_score", &sc_man::wanted_score)
        .field("speed_max", &sc_man::speed_max)
        .field("danger_timer", &sc_man::danger_timer)
        .field("danger_timer_max", &sc_man::danger_timer_max)
        .field("timer_dangar_access", &sc_man::timer_dangar_access)
        .field("vehicle_place", &sc_man::vehicle_place)
        .field("my_vehicle_place", &sc_man::my_vehicle_place)
        .field("vehicle", &sc_man::vehicle)
        .field("my_vehicle", &sc_man::my_vehicle)
        .field("bip_target", &sc_man::bip_target)
        .field("bip", &sc_man::bip)
        .field("bip_collider", &sc_man::bip_collider)
        .field("killer", &sc_man::killer)
        .field("place_death", &sc_man::place_death)
        .field("hand_r", &sc_man::hand_r)
        .field("enemy", &sc_man::enemy)
        .field("parachute", &sc_man::parachute)
        .field("back_camera_button", &sc_man::back_camera_button)
        .field("back_camera_button2", &sc_man::back_camera_button2)
        .field("speed", &sc_man::speed)
        .field("speed_temp", &sc_man::speed_temp)
        .field("rotation_speed", &sc_man::rotation_speed)
        .field("condition", &sc_man::condition)
        .field("rotation_y", &sc_man::rotation_y)
        .field("rotation", &sc_man::rotation)
        .field("rotation_temp", &sc_man::rotation_temp)
        .field("direction", &sc_man::direction)
        .field("direction_temp", &sc_man::direction_temp)
        .field("jump_timer", &sc_man::jump_timer)
        .field("audio_source", &sc_man::audio_source)
        .field("audio_voice", &sc_man::audio_voice)
        .field("step_timer", &sc_man::step_timer)
        .field("fall_timer", &sc_man::fall_timer)
        .field("angle", &sc_man::angle)
        .field("doing_angle", &sc_man::doing_angle)
        .field("doing_position", &sc_man::doing_position)
        .field("rhand_object", &sc_man::rhand_object)
        .field("kick_hit", &sc_man::kick_hit)
        .field("swim_particle", &sc_man::swim_particle)
        .field("rag_doll", &sc_man::rag_doll)
        .field("engine_start", &sc_man::engine_start)
        .field("open_parachute", &sc_man::open_parachute)
        .field("now_punished", &sc_man::now_punished)
        .field("_HPTimer", &sc_man::_HPTimer)
        .field("grounded", &sc_man::grounded)
        .field("runing", &sc_man::runing)
        .field("collision", &sc_man::collision)
        .field("run", &sc_man::run)
        .field("go_to_car", &sc_man::go_to_car)
        .field("at_the_roof", &sc_man::at_the_roof)
        .field("TimeForHPRecovery", &sc_man::TimeForHPRecovery)
        .field("doing_timer", &sc_man::doing_timer)
        .field("boatExit", &sc_man::boatExit)
        .field("DelayClosingDoorJs", &sc_man::DelayClosingDoorJs)
        .field("_ragDoll", &sc_man::_ragDoll)
        .field("distance_percent", &sc_man::distance_percent)
        .field("MoreGames", &sc_man::MoreGames)
        .field("timeBoatExit", &sc_man::timeBoatExit)
        .op("AddHP", &sc_man::AddHP)
        .op("Idle", &sc_man::Idle)
        .op("Kick", &sc_man::Kick)
        .op("FightFalse", &sc_man::FightFalse)
        .op("Move", &sc_man::Move)
        .op("MoveFalse", &sc_man::MoveFalse)
        .op("DoingFalse", &sc_man::DoingFalse)
        .op("PlaySoundStep", &sc_man::PlaySoundStep)
        .op("ActivateComponents", &sc_man::ActivateComponents)
        .op("Danger", &sc_man::Danger)
        .op("MakePassenger", &sc_man::MakePassenger);
}

void sc_man::awake() {
    _ragDoll = getComponent<sc_RagDoll1>();
    if (!game_sc) game_sc = sc_game::find(world());
}

bool sc_man::inMainMenu() const {
    auto* scenes = pf::SceneManager::of(world());
    return scenes && scenes->activeSceneName() == "MainMenu";
}

void sc_man::start() {
    script_weapon = getComponent<sc_weapon>();
    // The menu's characters are scenery: they neither register nor animate.
    if (inMainMenu()) return;

    sc_game* hub = game_sc.get();
    if (hub) {
        if (!back_camera_button) back_camera_button = hub->BackCameraButton;
        if (!back_camera_button2) back_camera_button2 = hub->BackCameraButton2;
    }
    if (!bip)
        if (pf::Transform* t = transform().find("Root_int")) bip = &t->object();
    if (!bip_collider && bip)
        if (pf::Transform* t = bip->transform().find("Body_int")) bip_collider = &t->object();
    if (!bip_target && bip_collider)
        if (pf::Transform* t = bip_collider->transform().find("Spine_int")) bip_target = &t->object();

    if (auto* a = getComponent<pf::Animator>()) animator = a;
    // The voice source is the one the template carries; footsteps get a source of their own.
    audio_voice = getComponent<pf::AudioSource>();
    pf::AudioSource* steps = object().addComponent<pf::AudioSource>();
    steps->setVolume(0.4f);
    audio_source = steps;

    if (hub)
        hub->man.push_back(gameObject());
    else
        pf::logOnce(pf::LogLevel::Warning, "sc_man:nohub",
                    "sc_man: no hub \"Game\"; the person is not registered");

    body_ = getComponent<pf::Rigidbody>();
    if (pf::Rigidbody* rb = body_.get()) {
        pf::Vec3 c = transform().inverseTransformPoint(rb->worldCenterOfMass());
        rb->setCenterOfMass({c.x, 1.3f, c.z});
    }

    // A scene may seat people in a vehicle: the one in seat 1 rides as a passenger.
    if (pf::Object* v = vehicle.get()) {
        if (auto* vs = v->getComponent<sc_vehicle>()) {
            if (vs->place.size() >= 2) {
                auto* seat = at(vs->place, 1, "vehicle seats");
                if (seat && *seat)
                    if (pf::Object* occupant = (*seat)->man.get())
                        if (auto* m = occupant->getComponent<sc_man>()) m->MakePassenger();
            }
        }
    }
}

void sc_man::onDestroy() {
    sc_game* hub = game_sc.get();
    if (!hub) return;
    pf::Ref<pf::Object> self = gameObject();
    auto& list = hub->man;
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const pf::Ref<pf::Object>& r) { return r.same(self); }),
        list.end());
}

void sc_man::update() {
    const float dt = world().time().deltaTime;
    if (boatExit) {
        timeBoatExit += dt;
        if (timeBoatExit >= 3) {
            boatExit = false;
            timeBoatExit = 0;
        }
    }
    if (auto* s = audio_source.get()) s->setVolume(0.4f * distance_percent);
    if (inMainMenu()) return;

    // The dead regain nothing (their timer still runs).
    _HPTimer += dt;
    if (_HPTimer > TimeForHPRecovery && player && !death) {
        _HPTimer = 0;
        AddHP(2);
    }
    if (player && world().developerMode && world().input().getKeyDown(pf::Key::Q))
        Damage(50, 1, pf::Vec3::zero(), pf::Vec3::zero(), nullptr);

    health_100 = max_health > 0 ? static_cast<int>(static_cast<long long>(health) * 100 / max_health) : 0;
    if (auto* a = animator.get()) anim_state = a->currentState(0);

    escapeTimer();
    groundProbe();
    if (doing != doing_state::kJump)
        if (auto* a = animator.get()) a->setBool(params().grounded, grounded);
    fallDetection();

    // A dead body is the ragdoll's: no state block and no movement may animate it again.
    if (death) return;
    if (doing == doing_state::kStandUp)
        standUpBlock();
    else if (doing == doing_state::kFlyCar)
        flyCarBlock();
    else if (doing == doing_state::kGoToVehicle)
        goToVehicleBlock();
    else if (doing == doing_state::kGoOutVehicle)
        goOutVehicleBlock();
    else if (doing == doing_state::kSitVehicle)
        sitVehicleBlock();
    else if (doing == doing_state::kSwim)
        swimBlock();
    else if (doing == doing_state::kJump)
        jumpBlock();
    else if (doing == doing_state::kFall)
        fallBlock();
    else if (doing == doing_state::kParachute)
        parachuteBlock();
    else if (doing == doing_state::kFight)
        fightBlock();
    else if (doing == doing_state::kActivity)
        doingBlock();

    if (run) movementStep();
}

void sc_man::groundProbe() {
    if (boatExit) {
        grounded = false;
        return;
    }
    auto* physics = pf::PhysicsWorld::of(world());
    if (!physics) {
        hit.reset();
        grounded = false;
        return;
    }
    // Ground counts up to 0.2 m below the feet.
    hit = physics->raycast(transform().position() + pf::Vec3{0, 1, 0}, pf::Vec3::down(), 1.2f);
    if (hit) {
        grounded = true;
        fall_timer = 0;
    } else {
        grounded = false;
    }
}

void sc_man::movementStep() {
    const float dt = world().time().deltaTime;
    kick.clear();
    isKick = false;
    if (!grounded) return;

    step_timer += dt;
    // A step every 0.6 s at speed 1, every 0.3 s at speed 2; none while standing (speed 0 gives infinity).
    if (step_timer > 0.15f / (speed * 0.25f)) {
        step_timer = 0;
        PlaySoundStep();
    }

    if (pf::Rigidbody* rb = body_.get()) {
        pf::Vec3 v = transform().transformDirection(direction) * speed * static_cast<float>(speed_walk);
        rb->setVelocity({v.x, rb->getVelocity().y, v.z});
    }
    RotateTo(rotation_temp + angle);

    direction = pf::lerp(direction, direction_temp, 10 * dt);
    speed = pf::lerp(speed, static_cast<float>(speed_temp), 10 * dt);

    const Params& p = params();
    pf::Animator* a = animator.get();
    if (a) {
        a->setFloat(p.direction_x, RoundToHalf(direction.x));
        a->setFloat(p.direction_z, RoundToHalf(direction.z));
        a->setFloat(p.speed, speed);
        a->setFloat(p.rotation_y, -Functions::AngleSingle180(transform().eulerAngles().y - rotation));
    }
    rotation = pf::slerp(pf::Quat::euler(0, rotation, 0), pf::Quat::euler(0, rotation_temp, 0), 5 * dt)
                   .eulerAngles()
                   .y;

    // The player always moves at the running level.
    const bool fast = runing || player;
    speed_temp = fast ? speed_max + 1 : speed_max;
    if (a) a->setBool(p.run, fast);

    if (direction.length() < 0.1f && doing != doing_state::kGoToVehicle) {
        MoveFalse();
        Idle();
    }
    direction_temp = pf::Vec3::zero();
}

void sc_man::RotateTo(float yaw) {
    pf::Vec3 e = transform().eulerAngles();
    pf::Quat q = pf::slerp(transform().rotation(), pf::Quat::euler(0, yaw, 0),
                           static_cast<float>(rotation_speed) * world().time().deltaTime);
    transform().setEulerAngles({e.x, q.eulerAngles().y, e.z});
}

std::optional<pf::RaycastHit> sc_man::castLocal(pf::Vec3 origin, pf::Vec3 localDirection, float length) {
    auto* physics = pf::PhysicsWorld::of(world());
    if (!physics) return std::nullopt;
    return physics->raycast(origin, transform().transformDirection(localDirection), length);
}

void sc_man::obstacleSteering() {
    const pf::Vec3 origin = transform().position() + pf::Vec3{0, 0.05f, 0};
    if (!castLocal(origin, {1, 0.1f, 1}, 1)) return;
    if (castLocal(origin, pf::Vec3::right(), 0.5f)) angle -= 45;
    if (castLocal(origin, pf::Vec3::left(), 0.5f))
        angle += 45;
    else
        angle = pf::moveTowards(angle, 0, 5);
}

void sc_man::steerCasts() {
    const pf::Vec3 origin = transform().position() + pf::Vec3{0, 1, 0};
    auto blocking = [](const std::optional<pf::RaycastHit>& h) {
        // Doors swing out of the way; steering around them would send people off their path.
        return h && h->transform && !h->transform->object().compareTag("door");
    };
    if (blocking(castLocal(origin, {1, -0.5f, 1}, 0.7f)))
        angle -= 10;
    else if (blocking(castLocal(origin, {-1, -0.5f, 1}, 0.7f)))
        angle += 10;
    else
        angle = pf::moveTowards(angle, 0, 5);
}

void sc_man::Run(pf::Vec3 dir, float yaw, bool steer) {
    isKick = false;
    if (can_doing <= 1) {
        if (doing == doing_state::kFight) FightFalse();
        can_doing = 1;
        if (auto* a = animator.get()) a->setInt(params().doing, 0);
        if (!player) obstacleSteering();
        if (steer)
            steerCasts();
        else
            angle = 0;
        run = true;
    }
    // Kept even when refused: the next movement step takes them up.
    rotation_temp = yaw;
    direction_temp = dir;
}

void sc_man::Go(pf::Vec3, float yaw, float) {
    isKick = false;
    RotateTo(yaw);
}

void sc_man::Move() {
    other_doing = false;
    can_doing = 1;
    if (vehicle_place) vehicle_place->use = false;
    if (auto* a = animator.get()) a->setInt(params().doing, 0);
    doing = doing_state::kMove;
    if (!player && go_to_car) resumeVehicleApproach();
    run = true;
    // Back from limp to animated; never for the dead, whose body stays the ragdoll's.
    if (death) return;
    auto* capsule = getComponent<pf::CapsuleCollider>();
    auto* rb = getComponent<pf::Rigidbody>();
    if ((capsule && !capsule->enabled()) || (rb && rb->isKinematic)) {
        if (auto* r = _ragDoll.get()) r->ActiveRagDoll(false);
        if (capsule) capsule->setEnabled(true);
    }
}

void sc_man::MoveFalse() {
    other_doing = false;
    can_doing = 1;
    if (auto* a = animator.get()) {
        const Params& p = params();
        a->setInt(p.doing, 0);
        a->setFloat(p.speed, 0);
        a->setBool(p.run, false);
        a->setFloat(p.direction_x, 0);
        a->setFloat(p.direction_z, 0);
    }
    run = false;
    speed = 0;
    runing = false;
    doing = doing_state::kIdle;
    Idle();
}

void sc_man::Idle() {
    if (auto* a = animator.get()) {
        a->setInt(params().doing, 0);
        a->setInt(params().condition, 0);
    }
    other_doing = false;
    run = false;
    can_doing = 0;
    doing = doing_state::kIdle;
}

void sc_man::Doing(int index, float seconds, pf::Vec3 angles, pf::Vec3 position) {
    MoveFalse();
    condition = index;
    doing_angle = angles;
    doing_position = position;
    can_doing = 2;
    doing = doing_state::kActivity;
    if (auto* a = animator.get()) {
        a->setInt(params().doing, 7);
        a->setInt(params().condition, index);
    }
    if (index == 5)
        takeProp(3);
    else if (index == 4)
        takeProp(world().random().range(0, 2));
    static const pf::Op kDoingFalse("DoingFalse");
    invoke(kDoingFalse, seconds);
}

void sc_man::takeProp(int entry) {
    sc_game* hub = game_sc.get();
    pf::Object* hand = hand_r.get();
    if (!hub || !hand) {
        pf::logOnce(pf::LogLevel::Warning, "sc_man:prop",
                    "sc_man: no hub or right hand for an activity prop");
        return;
    }
    pf::TemplateRef* t = at(hub->object, entry, "sc_game.object");
    if (!t || !*t) return;
    pf::InstantiateArgs args;
    args.position = hand->transform().position();
    args.rotation = hand->transform().rotation();
    pf::Object* prop = pf::instantiate(world(), *t->get(), args);
    if (!prop) return;
    prop->transform().setParent(&hand->transform(), true);
    rhand_object = prop;
}

void sc_man::doingBlock() {
    isKick = false;
    if (condition != 4) return;
    const float dt = world().time().deltaTime;
    RotateTo(doing_angle.y);
    pf::Vec3 p = transform().position();
    transform().setPosition(pf::lerp(p, pf::Vec3{doing_position.x, p.y, doing_position.z}, 10 * dt));
}

void sc_man::DoingFalse() {
    if (pf::Object* prop = rhand_object.get()) world().destroy(prop);
    rhand_object = nullptr;
    Idle();
}

void sc_man::PlaySoundStep() {
    if (player) return;
    sc_game* hub = game_sc.get();
    pf::AudioSource* source = audio_source.get();
    if (!hub || !source) return;
    std::vector<pf::AudioClipRef>* set = &hub->sound_step_default;
    const char* what = "sc_game.sound_step_default";
    // Terrain keeps the default steps whatever its material.
    pf::Collider* ground = hit ? hit->collider.get() : nullptr;
    if (ground && ground->kind() != pf::ColliderKind::Terrain) {
        const std::string m = ground->materialName();
        if (m == "Metal (Instance)") {
            set = &hub->sound_step_metal;
            what = "sc_game.sound_step_metal";
        } else if (m == "Wood (Instance)") {
            set = &hub->sound_step_wood;
            what = "sc_game.sound_step_wood";
        } else if (m == "Water (Instance)") {
            set = &hub->sound_step_water;
            what = "sc_game.sound_step_water";
        }
    }
    const int n = static_cast<int>(set->size());
    pf::AudioClipRef* clip = at(*set, world().random().range(0, n), what);
    if (!clip || !*clip) return;
    source->clip = *clip;
    source->play();
}

void sc_man::AddHP(int amount) {
    health = std::min(health + amount, max_health);
}

void sc_man::ActivateComponents(bool on) {
    if (auto* c = getComponent<sc_weapon>()) c->setEnabled(on);
    if (auto* c = getComponent<sc_bot>()) c->setEnabled(on);
    if (auto* c = getComponent<sc_cop>()) c->setEnabled(on);
    if (auto* c = getComponent<sc_band>()) c->setEnabled(on);
}

void sc_man::onCollisionStay(const pf::Collision& c) {
    const float feet = transform().position().y + 0.2f;
    for (const pf::ContactPoint& p : c.contacts)
        if (p.point.y < feet) {
            collision = true;
            return;
        }
}

void sc_man::onCollisionExit(const pf::Collision&) {
    collision = false;
}

// Damage takes health and remembers the attacker; it has no armour, death, ragdoll or wanted score.
void sc_man::Damage(int power, float, pf::Vec3, pf::Vec3, pf::Object* attacker) {
    if (death) return;
    if (attacker) killer = attacker;
    health -= power;
}

void sc_man::Danger() {
    danger = true;
}

void sc_man::SitVehicle(pf::Object*, const std::shared_ptr<ClassVehiclePlace>&, bool) {}
void sc_man::MakePassenger() {}

// The character has no seats, jumps or parachute opening: these commands are taken and do nothing.
void sc_man::FindVehicle(bool) {}
void sc_man::Jump() {}
void sc_man::OpenParachute() {}

void sc_man::GiveParachute() {
    pf::log(pf::LogLevel::Debug, "try to give parashute");
    if (parachute) {
        pf::log(pf::LogLevel::Debug, "you already have parashute");
        return;
    }
    if (player) world().prefs().setInt("parachute2", 1);
    if (parachute_ob) {
        parachute_ob->setActive(true);
        parachute = parachute_ob;
    }
}

void sc_man::GiveArmor(int amount) {
    max_armor = 1000;
    armor = amount;
    if (player) world().prefs().setInt("armor2", amount);
    if (armor_ob) armor_ob->setActive(true);
}

}  // namespace city
