// A car as the game gets it from generated content: the content generator's car builder writes it as the
// template "car" (with the meshes and materials) into a fresh folder, and a game world loads that folder's
// build list. Tests make copies of the car where they need them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "content/generator/content.h"
#include "platform/math/quat.h"
#include "platform/scene/scene_io.h"
#include "tests/support/game_world.h"
#include "tests/support/temp_dir.h"
#include "vehicles/sc_vehicle.h"

namespace city::test {

class CarFixture {
  public:
    explicit CarFixture(const citygen::CarForm& form = {}) {
        {
            citygen::Content c(dir_.path());
            citygen::makeMeshesAndMaterials(c);
            c.addTemplate("car", citygen::buildCar(c, form));
            c.writeBuildList();
            if (c.failed()) error_ = c.error();
        }
        if (error_.empty())
            if (auto err = g.scenes->loadBuildList(dir_.file("buildlist.json"))) error_ = *err;
        if (error_.empty()) car_ = g.scenes->assets().get<pf::Template>("car");
        if (error_.empty() && !car_) error_ = "the build list has no template 'car'";
    }

    // Empty when the car was written and loaded.
    const std::string& error() const { return error_; }

    // A copy of the car at a world position and yaw (degrees); null (and a test failure) when it fails.
    sc_vehicle* make(pf::Vec3 position = {}, float yaw = 0) {
        if (!car_) {
            ADD_FAILURE() << "no car: " << error_;
            return nullptr;
        }
        pf::InstantiateArgs args;
        args.position = position;
        args.rotation = pf::Quat::euler({0, yaw, 0});
        pf::Object* o = pf::instantiate(g.world, *car_, args);
        sc_vehicle* v = o ? o->getComponent<sc_vehicle>() : nullptr;
        if (!v) ADD_FAILURE() << "the car did not instantiate with its sc_vehicle";
        return v;
    }

    GameWorld g;

  private:
    pf::test::TempDir dir_{"citygame_car"};
    std::string error_;
    std::shared_ptr<pf::Template> car_;
};

}  // namespace city::test
