/*
 * Reads the car controller's fields by name through reflection, so this code needs no include of
 * the controller's type. readField yields JSON, and the typed readers turn a missing field or the
 * wrong kind of value into 0 or null.
 */
#include "vehicles/car_controller_link.h"

#include "platform/runtime/codec.h"

namespace city {

pf::Component* findCarController(const pf::Object& vehicle) {
    return vehicle.getComponent(kCarControllerType);
}

namespace {

pf::Json readField(const pf::Component& controller, std::string_view field) {
    const pf::FieldInfo* f = controller.type().field(field);
    if (!f || !f->write) return nullptr;
    pf::WriteCtx ctx;
    ctx.allowHandles = true;
    return f->write(&controller, ctx);
}

}  // namespace

float controllerFloat(const pf::Component& controller, std::string_view field) {
    const pf::Json j = readField(controller, field);
    return j.is_number() ? j.get<float>() : 0.f;
}

pf::Object* controllerObject(const pf::Component& controller, std::string_view field) {
    const pf::Json j = readField(controller, field);
    if (!j.is_object() || !j.contains("$handle")) return nullptr;
    const pf::Json& h = j["$handle"];
    // Checked in full first, so that the conversions below only ever meet two unsigned numbers.
    if (!h.is_array() || h.size() != 2 || !h[0].is_number_unsigned() || !h[1].is_number_unsigned())
        return nullptr;
    return pf::resolveObject({h[0].get<uint32_t>(), h[1].get<uint32_t>()});
}

}  // namespace city
