// Checked access to scene arrays and lists (templates, clips, slots, seats): a missing entry is logged
// once per place and reads as none, so short scene data never indexes out of range.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/log.h"

namespace city {

inline void reportMissingEntry(long long index, size_t size, const char* what) {
    pf::logOnce(pf::LogLevel::Warning, std::string("missing:") + what + ":" + std::to_string(index),
                std::string("No entry ") + std::to_string(index) + " in " + what + " (" +
                    std::to_string(size) + " entries)");
}

template <class T>
T* at(std::vector<T>& v, long long index, const char* what) {
    if (index >= 0 && static_cast<size_t>(index) < v.size()) return &v[static_cast<size_t>(index)];
    reportMissingEntry(index, v.size(), what);
    return nullptr;
}

template <class T>
const T* at(const std::vector<T>& v, long long index, const char* what) {
    return at(const_cast<std::vector<T>&>(v), index, what);
}

// A list of flags hands out no element pointers: a missing entry reads as false.
inline bool flagAt(const std::vector<bool>& v, long long index, const char* what) {
    if (index >= 0 && static_cast<size_t>(index) < v.size()) return v[static_cast<size_t>(index)];
    reportMissingEntry(index, v.size(), what);
    return false;
}

}  // namespace city
