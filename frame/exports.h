#pragma once

#include <cstdint>

#include "frame/host/interface_id.h"

// The module's only entry points (C linkage, unmangled); the version script exports nothing else.
// No exception leaves them: the host sees status codes.
#define METRICS_EXPORT extern "C" __attribute__((visibility("default")))

// The object for name, shared by every creation under that name; release it with
// VqDestroyObject. 0x80070278 for an id other than PLUGIN_IID_A, B or C (out not looked at),
// 1627 for a null out or name and when the object cannot be made. Past the id and out tests,
// out is null unless an object comes back.
METRICS_EXPORT std::int32_t VqCreateObject(const char* name, const interface_id* iid,
                                           void** out) noexcept;

// Matches one VqCreateObject; the last one deletes the object without stopping it first.
METRICS_EXPORT void VqDestroyObject(const char* name) noexcept;

// Reads nothing and answers null.
METRICS_EXPORT void* VqGetInterface() noexcept;
