// A world for the vehicle tests: the characters' small city (hub "Game", flat ground, people) with the
// explosion template and burnt paint on the hub, and the generated geared car loaded as the template
// "car2". Cars are copies of it; a form with `geared` false gives the plain car.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/generator/content.h"
#include "platform/math/quat.h"
#include "platform/render/material.h"
#include "platform/scene/scene_io.h"
#include "tests/characters/man_world.h"
#include "tests/support/temp_dir.h"
#include "vehicles/sc_car2.h"
#include "vehicles/sc_vehicle.h"

namespace city::test {

struct VehicleWorld : ManWorld {
    explicit VehicleWorld(const citygen::CarForm& form = gearedForm()) {
        {
            citygen::Content c(dir_.path());
            citygen::makeMeshesAndMaterials(c);
            citygen::makeVehicles(c);
            c.addTemplate("car2", citygen::buildCar(c, form));
            c.writeBuildList();
            if (c.failed()) error = c.error();
        }
        if (error.empty())
            if (auto err = scenes->loadBuildList(dir_.file("buildlist.json"))) error = *err;
        if (error.empty()) car_ = scenes->assets().get<pf::Template>("car2");
        if (error.empty() && !car_) error = "the build list has no template 'car2'";
        hub->explosion_0 = prop("explosion_0");
        auto burnt = std::make_shared<pf::Material>();
        burnt->setName("burnt_car");
        hub->death_car_mat = {pf::AssetRef<pf::Material>{burnt}};
    }

    static citygen::CarForm gearedForm() {
        citygen::CarForm f;
        f.name = "car2";
        f.geared = true;
        return f;
    }

    // A copy of the car, not yet started; `edit` may change it before its first frame.
    sc_vehicle* carUnstarted(pf::Vec3 position = {}, float yaw = 0) {
        if (!car_) {
            ADD_FAILURE() << "no car: " << error;
            return nullptr;
        }
        pf::InstantiateArgs args;
        args.position = position;
        args.rotation = pf::Quat::euler({0, yaw, 0});
        pf::Object* o = pf::instantiate(world, *car_, args);
        sc_vehicle* v = o ? o->getComponent<sc_vehicle>() : nullptr;
        if (!v) ADD_FAILURE() << "the car did not instantiate with its sc_vehicle";
        return v;
    }

    // A started copy, settled on its wheels for a second.
    sc_vehicle* car(pf::Vec3 position = {}, float yaw = 0) {
        sc_vehicle* v = carUnstarted(position, yaw);
        frames(60);
        return v;
    }

    // Objects of the scene with this name (pending ones excluded).
    int countNamed(const std::string& name) {
        int n = 0;
        for (pf::Object* o : world.preOrder(true))
            if (o->name() == name && !o->isPendingDestroy()) ++n;
        return n;
    }

    std::string error;

  private:
    pf::test::TempDir dir_{"citygame_car2"};
    std::shared_ptr<pf::Template> car_;
};

}  // namespace city::test
