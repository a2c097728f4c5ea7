// The animator's pose: clips sampled at the states' normalized times (loops wrap, held ends stay), keys
// blended (spherical for rotations), cross-fades over a transition's duration, layers over each other by
// weight, bones found by name once, the rest pose where no clip moves a bone, and state queries that clips
// leave exactly as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/animation_system.h"
#include "platform/anim/animator.h"
#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

constexpr float kDt = 0.25f;  // exact in binary

std::shared_ptr<AnimatorController> build(const AnimatorControllerDef& d) {
    std::string error;
    auto c = AnimatorController::create(d, error);
    EXPECT_TRUE(c) << error;
    if (c) c->setName("pose");
    return c;
}

// A clip turning `bone` about x through (time, degrees) keys.
AnimClipDef swing(const std::string& name, const std::string& bone,
                  const std::vector<std::pair<float, float>>& keys) {
    AnimBoneCurveDef c{bone, {}, {}};
    for (auto [t, x] : keys) c.rotation.push_back({t, {x, 0, 0}});
    return {name, {c}};
}

// Degrees about x of a rotation that turns about x only, in -180..180.
float pitch(Quat q) {
    float x = q.eulerAngles().x;
    // Read-back x is in [0, 90] or [270, 360); past 90 the y and z angles flip instead.
    if (std::fabs(q.eulerAngles().y - 180) < 1) x = 180 - x;
    return x > 180 ? x - 360 : x;
}

class AnimatorPoseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerAnimation();
        resetLogOnce();
    }
    // A person-like object with "Hips" -> "Leg" and an "Arm" under the hips.
    Animator* spawn(std::shared_ptr<AnimatorController> c) {
        Object* root = w.createObject("man");
        hips = w.createObject("Hips", &root->transform());
        hips->transform().setLocalPosition({0, 1, 0});
        leg = w.createObject("Leg", &hips->transform());
        leg->transform().setLocalPosition({0.1f, 0, 0});
        arm = w.createObject("Arm", &hips->transform());
        arm->transform().setLocalRotation(Quat::euler(0, 0, 10));
        auto* a = root->addComponent<Animator>();
        a->controller.ptr = std::move(c);
        return a;
    }
    void frames(int n, float dt = kDt) {
        for (int k = 0; k < n; ++k) w.frame(dt);
    }
    World w;
    Object *hips = nullptr, *leg = nullptr, *arm = nullptr;
};

TEST_F(AnimatorPoseTest, ClipsAreSampledAtTheStatesNormalizedTime) {
    struct Case {
        bool loop;
        int frames;     // of 0.25 s into a state of 1 s
        float degrees;  // of the leg
    };
    // Keys 0: 0, 0.5: 40, 1: 20 degrees.
    const std::vector<Case> cases = {
        {true, 1, 20},   // halfway to the second key
        {true, 2, 40},   // on it
        {true, 3, 30},   // halfway to the last
        {true, 5, 20},   // the loop wrapped: 1.25 plays as 0.25
        {false, 3, 30},  // the same within the first play
        {false, 6, 20},  // held at its end: 1.5 stays at the last key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.loop) + " " + std::to_string(c.frames));
        AnimatorControllerDef d;
        d.clips = {swing("kick", "Leg", {{0, 0}, {0.5f, 40}, {1, 20}})};
        d.layers.push_back(
            {.name = "Base", .states = {{.name = "kick", .length = 1, .loop = c.loop, .clip = "kick"}}});
        Animator* a = spawn(build(d));
        frames(c.frames);
        EXPECT_FLOAT_EQ(a->currentState().normalizedTime, kDt * static_cast<float>(c.frames));
        EXPECT_NEAR(pitch(leg->transform().localRotation()), c.degrees, 0.01f);
    }
}

TEST_F(AnimatorPoseTest, RotationKeysBlendAlongTheArcAndPositionsAlongTheLine) {
    AnimatorControllerDef d;
    AnimClipDef clip{"lift", {}};
    // 0 to 120 degrees: a straight blend of the quaternions would bunch the middle; the arc keeps the rate.
    clip.bones.push_back({"Leg", {{0, {0, 0, 0}}, {1, {120, 0, 0}}}, {}});
    clip.bones.push_back({"Hips", {}, {{0, {0, 1, 0}}, {1, {0, 0.6f, 0.4f}}}});
    d.clips = {clip};
    d.layers.push_back({.name = "Base", .states = {{.name = "lift", .length = 4, .clip = "lift"}}});
    Animator* a = spawn(build(d));
    frames(1);  // 0.25 s of 4: a sixteenth
    EXPECT_NEAR(pitch(leg->transform().localRotation()), 120.f / 16, 0.01f);
    frames(3);  // a quarter
    EXPECT_NEAR(pitch(leg->transform().localRotation()), 30, 0.01f);
    const Vec3 p = hips->transform().localPosition();
    EXPECT_NEAR(p.y, 0.9f, 1e-5f);
    EXPECT_NEAR(p.z, 0.1f, 1e-5f);
    EXPECT_EQ(a->boundBone(-1), nullptr);
}

TEST_F(AnimatorPoseTest, ATransitionCrossFadesOverItsDuration) {
    AnimatorControllerDef d;
    d.parameters = {{"go", AnimParamType::Bool}};
    d.clips = {swing("forward", "Leg", {{0, -40}}), swing("back", "Leg", {{0, 40}})};
    AnimLayerDef l{.name = "Base"};
    l.states = {{.name = "a", .length = 1, .loop = true, .clip = "forward"},
                {.name = "b", .length = 1, .loop = true, .clip = "back"},
                {.name = "c", .length = 1, .loop = true}};
    l.transitions = {
        {.from = "a", .to = "b", .conditions = {{"go", AnimConditionOp::If}}, .duration = 1},
        {.from = "b", .to = "c", .conditions = {{"go", AnimConditionOp::IfNot}}, .duration = 0.5f}};
    d.layers.push_back(l);
    Animator* a = spawn(build(d));
    frames(1);
    EXPECT_NEAR(pitch(leg->transform().localRotation()), -40, 0.01f);
    a->setBool("go", true);
    frames(1);  // fired this frame, nothing elapsed yet
    EXPECT_TRUE(a->isInTransition());
    EXPECT_NEAR(pitch(leg->transform().localRotation()), -40, 0.01f);
    for (float expected : {-20.f, 0.f, 20.f}) {
        frames(1);
        EXPECT_NEAR(pitch(leg->transform().localRotation()), expected, 0.01f);
    }
    frames(1);
    EXPECT_FALSE(a->isInTransition());
    EXPECT_NEAR(pitch(leg->transform().localRotation()), 40, 0.01f);
    // Toward a state without a clip the bone returns to its rest pose over the duration.
    a->setBool("go", false);
    frames(2);
    EXPECT_NEAR(pitch(leg->transform().localRotation()), 20, 0.01f);
    frames(1);
    EXPECT_NEAR(pitch(leg->transform().localRotation()), 0, 0.01f);
}

TEST_F(AnimatorPoseTest, LayersSetOnlyTheBonesTheirClipsNameByTheirWeight) {
    AnimatorControllerDef d;
    d.parameters = {{"aim", AnimParamType::Bool}};
    AnimClipDef walk{"walk", {}};
    walk.bones.push_back({"Leg", {{0, {30, 0, 0}}}, {}});
    walk.bones.push_back({"Arm", {{0, {20, 0, 0}}}, {}});
    d.clips = {walk, swing("aim", "Arm", {{0, -80}})};
    d.layers.push_back(
        {.name = "Base", .states = {{.name = "walk", .length = 1, .loop = true, .clip = "walk"}}});
    d.layers.push_back(
        {.name = "Arms",
         .weight = 0.5f,
         .states = {{.name = "none", .length = 1, .loop = true},
                    {.name = "aim", .length = 1, .loop = true, .clip = "aim"}},
         .transitions = {{.from = "none", .to = "aim", .conditions = {{"aim", AnimConditionOp::If}}}}});
    Animator* a = spawn(build(d));
    frames(1);
    EXPECT_NEAR(pitch(arm->transform().localRotation()), 20, 0.01f) << "a layer in a state without a clip";
    a->setBool("aim", true);
    frames(1);
    EXPECT_NEAR(pitch(arm->transform().localRotation()), -30, 0.01f) << "half way from 20 to -80";
    EXPECT_NEAR(pitch(leg->transform().localRotation()), 30, 0.01f) << "the layer does not name the leg";
    a->setLayerWeight(1, 1);
    frames(1);
    EXPECT_NEAR(pitch(arm->transform().localRotation()), -80, 0.01f);
    a->setLayerWeight(1, 0);
    frames(1);
    EXPECT_NEAR(pitch(arm->transform().localRotation()), 20, 0.01f);
}

TEST_F(AnimatorPoseTest, BonesAreFoundOnceAndKeepTheirRestPoseWhereNoClipMovesThem) {
    AnimatorControllerDef d;
    d.parameters = {{"i", AnimParamType::Int}};
    d.clips = {swing("swing", "Arm", {{0, 50}}), swing("ghost", "Tail", {{0, 10}})};
    AnimLayerDef l{.name = "Base"};
    l.states = {{.name = "swing", .length = 1, .loop = true, .clip = "swing"},
                {.name = "stand", .length = 1, .loop = true},
                {.name = "ghost", .length = 1, .loop = true, .clip = "ghost"}};
    l.transitions = {{.from = "*", .to = "stand", .conditions = {{"i", AnimConditionOp::Equals, 1}}},
                     {.from = "*", .to = "ghost", .conditions = {{"i", AnimConditionOp::Equals, 2}}}};
    d.layers.push_back(l);
    Animator* a = spawn(build(d));
    const Vec3 legAt = leg->transform().localPosition();
    frames(1);
    EXPECT_NEAR(pitch(arm->transform().localRotation()), 50, 0.01f);
    EXPECT_EQ(a->boundBone(0), &arm->transform());
    EXPECT_EQ(a->boundBone(1), nullptr) << "no bone \"Tail\" under the animator";
    a->setInt("i", 1);
    frames(1);
    EXPECT_NEAR(pitch(arm->transform().localRotation()), 0, 0.01f);
    EXPECT_NEAR(arm->transform().localRotation().eulerAngles().z, 10, 0.01f) << "back to its rest pose";
    EXPECT_EQ(leg->transform().localPosition(), legAt) << "a bone no clip names is never written";

    // A "Tail" added later is not looked for every frame; binding again finds it.
    Object* tail = w.createObject("Tail", &hips->transform());
    a->setInt("i", 2);
    frames(1);
    EXPECT_EQ(pitch(tail->transform().localRotation()), 0);
    a->rebindBones();
    frames(1);
    EXPECT_NEAR(pitch(tail->transform().localRotation()), 10, 0.01f);
    // A destroyed bone is skipped.
    w.destroy(tail);
    frames(2);
    EXPECT_EQ(a->boundBone(1), nullptr);
}

TEST_F(AnimatorPoseTest, ClipsLeaveStatesAndNormalizedTimesAsTheyWere) {
    auto def = [](bool clips) {
        AnimatorControllerDef d;
        d.parameters = {{"speed", AnimParamType::Float}};
        if (clips) d.clips = {swing("walk", "Leg", {{0, 20}, {1, -20}}), swing("stand", "Leg", {{0, 0}})};
        AnimLayerDef l{.name = "Base"};
        l.states = {
            {.name = "stand", .length = 2, .loop = true, .clip = clips ? "stand" : ""},
            {.name = "walk", .length = 0.75f, .loop = true, .speed = 1.5f, .clip = clips ? "walk" : ""}};
        l.transitions = {{.from = "stand",
                          .to = "walk",
                          .conditions = {{"speed", AnimConditionOp::Greater, 0.1}},
                          .duration = 0.5f},
                         {.from = "walk",
                          .to = "stand",
                          .conditions = {{"speed", AnimConditionOp::Less, 0.1}},
                          .duration = 0.25f}};
        d.layers.push_back(l);
        return d;
    };
    Animator* with = spawn(build(def(true)));
    Animator* without = spawn(build(def(false)));
    for (int f = 0; f < 40; ++f) {
        const float speed = (f / 10) % 2 ? 1.f : 0.f;
        with->setFloat("speed", speed);
        without->setFloat("speed", speed);
        frames(1);
        const AnimatorStateInfo a = with->currentState(), b = without->currentState();
        ASSERT_EQ(a.name, b.name) << f;
        ASSERT_EQ(a.normalizedTime, b.normalizedTime) << f;
        ASSERT_EQ(with->isInTransition(), without->isInTransition()) << f;
        ASSERT_EQ(with->nextState().normalizedTime, without->nextState().normalizedTime) << f;
    }
}

}  // namespace
}  // namespace pf
