// citygen OUTDIR: writes the demo content (build list, scenes, templates, sounds, textures, materials,
// meshes, physic materials, the option sliders' skin and the people's animator controller) into OUTDIR.
// The same program always writes the same bytes. Exit status 0 when everything was written and the game's
// loaders accept it.
#include <cstdio>
#include <string>

#include "content/generator/content.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]).empty()) {
        std::fprintf(stderr, "usage: citygen OUTDIR\n");
        return 2;
    }
    citygen::registerTypes();
    citygen::Content c(argv[1]);
    // Leaves first: each step names only assets and templates made before it.
    citygen::makeMeshesAndMaterials(c);
    citygen::makeSounds(c);
    citygen::makeTextures(c);
    c.addController("man", citygen::peopleController());
    citygen::makeItems(c);
    citygen::makeWeaponsFx(c);
    citygen::makeVehicles(c);
    citygen::makeTrafficCars(c);
    citygen::makePeople(c);
    citygen::makeScenes(c);
    c.writeBuildList();
    c.verify();
    if (c.failed()) {
        std::fprintf(stderr, "citygen: %s\n", c.error().c_str());
        return 1;
    }
    return 0;
}
