/*
 * Slot bookkeeping behind the handles: a slot comes from the free list or is appended, can be
 * invalidated so that it resolves to null while staying reserved, and is released for reuse. A
 * handle matches its slot only while their generations agree.
 */
#include "platform/runtime/ref.h"

#include "platform/runtime/object.h"

namespace pf {

RawHandle HandleTable::allocate(HandleKind kind, void* target) {
    auto& s = slots_;
    uint32_t index;
    if (!freeList_.empty()) {
        index = freeList_.back();
        freeList_.pop_back();
    } else {
        s.emplace_back();
        index = static_cast<uint32_t>(s.size() - 1);
    }
    Slot& slot = s[index];
    slot.target = target;
    slot.kind = kind;
    slot.live = true;
    // The index is stored plus one because 0 means null: slot 0 first gives {1, 1}, and after one
    // release its reuse gives {1, 2}.
    return {index + 1, slot.generation};
}

void HandleTable::invalidate(RawHandle h) {
    if (h.index == 0 || h.index > slots_.size()) return;
    Slot& slot = slots_[h.index - 1];
    if (slot.generation != h.generation || !slot.live) return;
    slot.live = false;
}

void HandleTable::release(RawHandle h) {
    if (h.index == 0 || h.index > slots_.size()) return;
    Slot& slot = slots_[h.index - 1];
    // Liveness is not tested, so an invalidated slot can still be released. A repeated release
    // fails here, which keeps the slot from entering the free list twice.
    if (slot.generation != h.generation) return;
    slot.live = false;
    slot.target = nullptr;
    slot.kind = HandleKind::Free;
    ++slot.generation;  // every old handle now reads null, also after reuse
    freeList_.push_back(h.index - 1);
}

size_t HandleTable::liveCount() {
    size_t n = 0;
    for (auto& s : slots_) n += s.live ? 1 : 0;
    return n;
}

RawHandle handleOf(const Object* o) {
    return o ? o->handle() : RawHandle{};
}
RawHandle handleOf(const Component* c) {
    return c ? c->handle() : RawHandle{};
}
RawHandle handleOf(const Transform* t) {
    return t ? t->object().handle() : RawHandle{};
}
Transform* transformOfObject(Object* o) {
    return o ? &o->transform() : nullptr;
}

void throwNullRef(const char* typeName) {
    throw NullRefError(std::string("null reference: ") + typeName);
}

}  // namespace pf
