/*
 * Creates a child object at the owner's position and rotation, gives it a configured audio source,
 * then starts the clip and schedules the object's removal if asked.
 */
#include "carcontroller/KelvoCreateAudioSource.h"

#include "platform/audio/audio_source.h"
#include "platform/runtime/world.h"

namespace city {

pf::AudioSource* KelvoCreateAudioSource::NewAudioSource(pf::Object& owner, const std::string& name,
                                                        float minDistance, float volume,
                                                        const pf::AudioClipRef& clip, bool loop, bool playNow,
                                                        bool removeAfterFinishing) {
    pf::World& w = owner.world();
    pf::Object* o = w.createObject(name);
    o->transform().setPosition(owner.transform().position());
    o->transform().setRotation(owner.transform().rotation());
    // The pose is set in world space first, and the true flag keeps it while the object is
    // attached.
    o->transform().setParent(&owner.transform(), true);
    auto* source = o->addComponent<pf::AudioSource>();
    source->minDistance = minDistance;
    source->setVolume(volume);
    source->clip = clip;
    source->loop = loop;
    source->spatialBlend = 1;
    if (playNow && clip) source->play();
    // A caller that asks for removal must not rely on the returned source beyond the clip's
    // length.
    if (removeAfterFinishing) w.destroy(o, clip ? clip->length() : 0.0);
    return source;
}

}  // namespace city
