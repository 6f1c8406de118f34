#pragma once
// The runtime's own classes (filter graph, system clock, filter mapper,
// device enumerator, memory allocator), created by class identifier
// without the registry.

#include "Platform/Com/CreatorFactory.h"

namespace dshow {

using com::CreatorFactory;

// Makes every built-in class creatable through CoCreateInstance; the
// runtime does so when it is loaded.
void RegisterBuiltinClasses();

} // namespace dshow
