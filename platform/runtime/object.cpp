/*
 * Holds the transform hierarchy, the lookup and messaging of objects, and the component calls that
 * the world carries out. Each change to a transform ends in touch(), which raises the counters
 * others compare and marks cached matrices stale; the matrices are rebuilt only when asked for.
 * Objects that are not committed yet stay out of the world's root list, and adding components to
 * them runs no hooks. Entries pending destruction remain in the child lists, so the public child
 * queries filter them out. Activation, enabling, timers and routines are passed to the world,
 * which keeps that state.
 */
#include "platform/runtime/object.h"

#include <algorithm>

#include "platform/runtime/world.h"

namespace pf {

// ---- Transform ----

void Transform::touch() {
    ++stamp_;
    World& w = *object_->world_;
    ++w.transformVersion_;
    // Lists a transform once per write epoch however often it is written. Only the transform
    // written itself is listed, not the descendants that move with it.
    if (w.trackWrites_ && writeEpoch_ != w.writeEpoch_) {
        writeEpoch_ = w.writeEpoch_;
        w.transformWrites_.push_back(object_->handle());
    }
    markDirty();
}

void Transform::markDirty() {
    // Stopping here relies on a rule: below a stale transform everything is stale already. It
    // holds because rebuilding a matrix rebuilds its ancestors first, and a transform is marked
    // stale before it changes parent. Clearing the flag anywhere else would leave descendants with
    // old matrices.
    if (matrixDirty_) return;
    matrixDirty_ = true;
    for (Transform* c : children_) c->markDirty();
}

const Mat4& Transform::localToWorldMatrix() const {
    if (matrixDirty_) {
        const Mat4 local = Mat4::TRS(localPosition_, localRotation_, localScale_);
        localToWorld_ = parent_ ? parent_->localToWorldMatrix() * local : local;
        matrixDirty_ = false;
    }
    return localToWorld_;
}

// Adds up the stamps from here to the root, so a moved ancestor shows without touching its
// descendants. With an own stamp of 3 and a parent at 5 the result is 8; moving the parent makes
// it 9.
uint64_t Transform::changeStamp() const {
    uint64_t s = stamp_;
    for (const Transform* p = parent_; p; p = p->parent_) s += p->stamp_;
    return s;
}

void Transform::setLocalPosition(Vec3 p) {
    localPosition_ = p;
    touch();
}
void Transform::setLocalRotation(Quat q) {
    // Normalising a unit quaternion again can move its last bits: saved rotations must load back as saved.
    localRotation_ = std::abs(q.sqrLength() - 1.0f) <= 1e-5f ? q : q.normalized();
    touch();
}
void Transform::setLocalScale(Vec3 s) {
    localScale_ = s;
    touch();
}

// Walks up the parents instead of using the cached matrix, so it is right even while the matrix is
// stale and does not rebuild it.
Vec3 Transform::position() const {
    return parent_ ? parent_->transformPoint(localPosition_) : localPosition_;
}

Quat Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::setPosition(Vec3 p) {
    setLocalPosition(parent_ ? parent_->inverseTransformPoint(p) : p);
}

// World rotation is parent * local, so the local one is the parent's inverse applied from the
// left.
void Transform::setRotation(Quat q) {
    setLocalRotation(parent_ ? parent_->rotation().inverse() * q : q);
}

// Multiplies scales per axis up the chain, 2 under 3 giving 6. Rotations between the levels are
// ignored, so it is only approximate when a rotated child sits under an unevenly scaled parent.
Vec3 Transform::lossyScale() const {
    return parent_ ? scale(parent_->lossyScale(), localScale_) : localScale_;
}

Vec3 Transform::eulerAngles() const {
    return rotation().eulerAngles();
}
Vec3 Transform::localEulerAngles() const {
    return localRotation_.eulerAngles();
}
void Transform::setEulerAngles(Vec3 e) {
    setRotation(Quat::euler(e));
}
void Transform::setLocalEulerAngles(Vec3 e) {
    setLocalRotation(Quat::euler(e));
}
void Transform::setForward(Vec3 f) {
    setRotation(Quat::lookRotation(f));
}

// Scales, rotates, then moves, and hands the result to the parent. With no rotation, scale 2 and
// position (1, 0, 0), the point (3, 0, 0) becomes (7, 0, 0).
Vec3 Transform::transformPoint(Vec3 p) const {
    Vec3 local = localPosition_ + localRotation_ * scale(localScale_, p);
    return parent_ ? parent_->transformPoint(local) : local;
}

// Undoes transformPoint in the opposite order, outermost parent first: (7, 0, 0) less the position
// is (6, 0, 0), and divided by scale 2 it is (3, 0, 0) again.
Vec3 Transform::inverseTransformPoint(Vec3 p) const {
    Vec3 q = parent_ ? parent_->inverseTransformPoint(p) : p;
    Vec3 r = localRotation_.inverse() * (q - localPosition_);
    return {r.x / localScale_.x, r.y / localScale_.y, r.z / localScale_.z};
}

// Applies rotation only, so a direction keeps its length whatever the scale; transformVector is
// the one that includes scale.
Vec3 Transform::transformDirection(Vec3 d) const {
    return rotation() * d;
}
Vec3 Transform::inverseTransformDirection(Vec3 d) const {
    return rotation().inverse() * d;
}

Vec3 Transform::transformVector(Vec3 v) const {
    Vec3 local = localRotation_ * scale(localScale_, v);
    return parent_ ? parent_->transformVector(local) : local;
}

Vec3 Transform::inverseTransformVector(Vec3 v) const {
    Vec3 q = parent_ ? parent_->inverseTransformVector(v) : v;
    Vec3 r = localRotation_.inverse() * q;
    return {r.x / localScale_.x, r.y / localScale_.y, r.z / localScale_.z};
}

void Transform::translate(Vec3 d, Space space) {
    // Self moves along the object's own axes but in world units, since transformDirection leaves
    // scale out.
    setPosition(position() + (space == Space::Self ? transformDirection(d) : d));
}

void Transform::rotate(Vec3 e, Space space) {
    Quat q = Quat::euler(e);
    // The order of the product picks the axes: a turn multiplied on the right is about the
    // object's own axes, on the left about the world's.
    if (space == Space::Self)
        setLocalRotation(localRotation_ * q);
    else
        setRotation(q * rotation());
}

void Transform::rotate(Vec3 axis, float degrees, Space space) {
    if (space == Space::Self)
        setLocalRotation(localRotation_ * Quat::angleAxis(degrees, axis));
    else
        setRotation(Quat::angleAxis(degrees, axis) * rotation());
}

void Transform::rotateAround(Vec3 point, Vec3 axis, float degrees) {
    Quat q = Quat::angleAxis(degrees, axis);
    // Turns the offset from the point, then the object itself by the same angle. At (3, 0, 0), 180
    // degrees about y around (1, 0, 0) turns the offset (2, 0, 0) to (-2, 0, 0) and ends at (-1,
    // 0, 0).
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
    setRotation(Quat::lookRotation(target - position(), worldUp));
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

// A transform counts as a child of itself, which is what makes setParent refuse to put an object
// under itself.
bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

namespace {
// Searched from the back: teardown goes in reverse creation order, so the one to drop is nearly always
// the last, and dropping it costs nothing.
template <class T>
void eraseFromBack(std::vector<T*>& list, const T* item) {
    for (size_t i = list.size(); i-- > 0;)
        if (list[i] == item) {
            // Erasing in place rather than swapping with the last entry keeps the order of
            // siblings.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}
}  // namespace

void Transform::detachFromParent() {
    // Must come before the new parent is set, so that descendants are stale too when the chain
    // above them changes.
    markDirty();
    if (parent_) {
        eraseFromBack(parent_->children_, this);
        parent_ = nullptr;
    } else if (object_->committed_) {
        // Only committed objects are in the root list. After this call the object is in no list at
        // all, so the caller has to put it into one or be discarding it.
        eraseFromBack(object_->world_->roots_, object_);
    }
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->isChildOf(*this)) {
        logWarning("setParent: '" + object_->name() + "' cannot become a child of its own descendant");
        return;
    }
    // The world pose has to be read while the old parent is still linked, since all three walk up
    // the chain.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    detachFromParent();
    parent_ = parent;
    if (parent)
        parent->children_.push_back(this);
    else if (object_->committed_)
        object_->world_->roots_.push_back(object_);
    if (worldPositionStays) {
        // Divides the new parent's scale out: a world scale of 6 under a parent of scale 2 becomes
        // a local 3. Without worldPositionStays the local values are kept and the object moves
        // with its new parent.
        Vec3 ps = parent ? parent->lossyScale() : Vec3::one();
        localScale_ = {ws.x / ps.x, ws.y / ps.y, ws.z / ps.z};
        setPosition(wp);
        setRotation(wr);
    }
    // Needed when the local values were kept, as nothing else has then recorded the move.
    touch();
    // The active state below may change with the new parent.
    bool nowActive = object_->activeSelf_ && (!parent || parent->object_->activeInHierarchy_);
    if (nowActive != object_->activeInHierarchy_)
        object_->world_->setActiveImpl(*object_, object_->activeSelf_);
}

int Transform::childCount() const {
    int n = 0;
    for (auto* c : children_)
        if (!c->object_->pendingDestroy_) ++n;
    return n;
}

// Counts only children not pending destruction, in step with childCount(): if the first of two is
// pending, child(0) is the second.
Transform* Transform::child(int index) const {
    if (index < 0) return nullptr;
    for (auto* c : children_)
        if (!c->object_->pendingDestroy_ && index-- == 0) return c;
    return nullptr;
}

std::vector<Transform*> Transform::children() const {
    std::vector<Transform*> out;
    for (auto* c : children_)
        if (!c->object_->pendingDestroy_) out.push_back(c);
    return out;
}

// Matches direct children one path part at a time, and an empty path gives this transform. The
// first child with a matching name is final: for "a/b" with two children named "a", only the first
// is searched for "b".
Transform* Transform::find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (auto* c : cur->children_)
            if (!c->object_->pendingDestroy_ && c->object_->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

// The position in the stored list, where entries pending destruction count too, unlike in child().
int Transform::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : std::vector<Transform*>{};
    if (!parent_) {
        const auto& r = object_->world_->roots_;
        auto it = std::find(r.begin(), r.end(), object_);
        return it == r.end() ? 0 : static_cast<int>(it - r.begin());
    }
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

void Transform::setSiblingIndex(int index) {
    if (parent_) {
        auto& c = parent_->children_;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
        // Clamped after the removal, so the index refers to the list without this entry. Of three
        // siblings two remain, and any index of 2 or more puts it last.
        index = std::clamp(index, 0, static_cast<int>(c.size()));
        c.insert(c.begin() + index, this);
    } else if (object_->committed_) {
        auto& r = object_->world_->roots_;
        r.erase(std::remove(r.begin(), r.end(), object_), r.end());
        index = std::clamp(index, 0, static_cast<int>(r.size()));
        r.insert(r.begin() + index, object_);
    }
}

void Transform::setAsLastSibling() {
    // Any number above the sibling count would do, since setSiblingIndex clamps it.
    setSiblingIndex(1 << 30);
}
void Transform::setAsFirstSibling() {
    setSiblingIndex(0);
}

// ---- Object ----

Object::Object(World& world, std::string name) : world_(&world), name_(std::move(name)), transform_(*this) {}

Object::~Object() = default;

void Object::setLayer(int layer) {
    if (layer < 0 || layer > 31) {
        logWarning("Layer " + std::to_string(layer) + " is out of range 0..31 on '" + name_ + "'");
        return;
    }
    layer_ = layer;
    // A layer change counts as a transform change, so whoever watches the stamps or the write list
    // notices it.
    transform_.touch();
}

// Compares the object's own flag, not whether it is active in the hierarchy: switching on an
// object under an inactive parent still records the wish.
void Object::setActive(bool active) {
    if (activeSelf_ == active) return;
    world_->setActiveImpl(*this, active);
}

// Returns the first match in component order; a component of a derived type matches as well.
Component* Object::getComponent(const TypeInfo& type) const {
    for (auto& c : components_)
        if (!c->pendingDestroy_ && c->type().isA(type)) return c.get();
    return nullptr;
}

Component* Object::getComponent(std::string_view typeName) const {
    const TypeInfo* t = TypeRegistry::instance().find(typeName);
    return t ? getComponent(*t) : nullptr;
}

Component* Object::addComponent(const TypeInfo& type) {
    if (pendingDestroy_) return nullptr;
    Component* c = world_->addStagingComponent(*this, type);
    // On an uncommitted object the component is only attached: it gets no order and no hooks here.
    if (!c || !committed_) return c;
    world_->assignOrder(*c);
    if (activeInHierarchy_) {
        c->awoken_ = true;
        world_->guarded(*c, "awake", [&] { c->awake(); });
        // Tested again because awake() may have disabled or destroyed the component or deactivated
        // its object; onEnable and the queued start must then not follow.
        if (c->enabled_ && !c->isPendingDestroy() && activeInHierarchy_) {
            c->enableHookActive_ = true;
            world_->guarded(*c, "onEnable", [&] { c->onEnable(); });
            world_->queueStart(*c);
        }
    }
    return c;
}

// Both walks keep their own stack: a deep hierarchy must not run out of the thread's.
void Object::collectPreOrder(std::vector<Object*>& out, bool includeInactive) {
    std::vector<Object*> stack{this};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        // Skipping an object skips its whole subtree, since its children are never pushed.
        if (o->pendingDestroy_) continue;
        if (!includeInactive && !o->activeInHierarchy_) continue;
        out.push_back(o);
        const auto& kids = o->transform_.children_;
        // Pushed last to first so the first child is popped first: for children A and B, A and
        // everything below it come before B.
        for (size_t k = kids.size(); k-- > 0;) stack.push_back(kids[k]->object_);
    }
}

// Unlike collectPreOrder this visits inactive and pending objects too. Children are read after `f`
// has run, so those it adds are visited; it must not free objects still waiting on the stack,
// which are held as plain pointers.
void Object::forEachInHierarchy(const std::function<void(Object&)>& f) {
    std::vector<Object*> stack{this};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        f(*o);
        const auto& kids = o->transform_.children_;
        for (size_t k = kids.size(); k-- > 0;) stack.push_back(kids[k]->object_);
    }
}

void Object::logNoReceiver(OpId op) const {
    logError("Message " + opName(op) + " sent to '" + name_ + "' has no receiver");
}

void Object::reportOpError(Component& c, OpId op, const char* what) {
    world_->reportCallbackError(c, opName(op).c_str(), what);
}

void Component::cacheOps() {
    const TypeInfo& t = type();
    // Points into the type's own table, so the pointer holds only as long as that table is not
    // reallocated.
    ops_ = t.ops.data();
    opCount_ = t.ops.size();
}

bool Object::broadcastMessage(Op op, const Value& arg, bool requireReceiver) {
    if (!activeInHierarchy_ || pendingDestroy_) return false;
    std::vector<Object*> objs;
    collectPreOrder(objs, false);
    // Receivers may destroy objects while the message travels, so handles are kept instead of
    // pointers and each is resolved just before its turn; one that no longer resolves is skipped.
    std::vector<RawHandle> handles;
    for (Object* o : objs) handles.push_back(o->handle_);
    bool answered = false;
    for (RawHandle h : handles)
        if (Object* o = resolveObject(h)) answered |= o->sendMessage(op, arg, false);
    if (!answered && requireReceiver)
        logError("Message " + opName(op.id) + " broadcast from '" + name_ + "' has no receiver");
    return answered;
}

bool Object::sendMessageUpwards(Op op, const Value& arg, bool requireReceiver) {
    if (!activeInHierarchy_ || pendingDestroy_) return false;
    std::vector<RawHandle> handles;
    // The chain is fixed before the first send, from this object up to the root, so a receiver
    // that changes parents does not alter who is asked. Each object is asked even after one has
    // answered.
    for (Transform* t = &transform_; t; t = t->parent()) handles.push_back(t->object().handle_);
    bool answered = false;
    for (RawHandle h : handles)
        if (Object* o = resolveObject(h)) answered |= o->sendMessage(op, arg, false);
    if (!answered && requireReceiver)
        logError("Message " + opName(op.id) + " sent upwards from '" + name_ + "' has no receiver");
    return answered;
}

// ---- Component ----

Component::~Component() = default;

void Component::setEnabled(bool e) {
    if (enabled_ == e) return;
    object_->world_->setEnabledImpl(*this, e);
}

// Timers and routines are kept by the world with this component as their owner, which is why the
// cancel and stop calls without a name can end all of them at once.
void Component::invoke(Op op, double delaySeconds) {
    world().invoke(*this, op, delaySeconds);
}
void Component::invokeRepeating(Op op, double delaySeconds, double rateSeconds) {
    world().invoke(*this, op, delaySeconds, rateSeconds);
}
void Component::cancelInvoke() {
    world().cancelInvoke(*this);
}
void Component::cancelInvoke(Op op) {
    world().cancelInvoke(*this, op.id);
}
bool Component::isInvoking(Op op) const {
    return world().isInvoking(*this, op.id);
}
RoutineHandle Component::startRoutine(Routine r, std::string_view name) {
    return world().startRoutine(*this, std::move(r), name);
}
RoutineHandle Component::startRoutine(std::string_view registeredName, const Value& arg) {
    return world().startRoutineByName(*this, registeredName, arg);
}
void Component::stopRoutine(const RoutineHandle& h) {
    world().stopRoutine(h);
}
void Component::stopRoutine(std::string_view name) {
    // Routine names share the interned ids of operations, so the name is turned into an id before
    // the world looks for it.
    world().stopRoutines(*this, internOp(name));
}
void Component::stopAllRoutines() {
    world().stopRoutines(*this);
}

}  // namespace pf
