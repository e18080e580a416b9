// What a unit's library gives back when a host unloads it.
//
// The unit carries its own hidden copy of libstdc++, whose exception
// support allocates an emergency buffer (about 70 KiB) when the library is
// loaded and keeps it until the process ends. Once dlclose has run, nothing
// can reach that buffer any more, so every load and unload would lose it.
// No call of this library is running while it is unloaded, so its copy's
// buffer can go.
#include <cstddef>  // defines __GLIBCXX__ when the library is libstdc++

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
void __freeres();  // libstdc++: frees the emergency exception buffer
}

namespace {
__attribute__((destructor)) void release_exception_buffer() { __gnu_cxx::__freeres(); }
}  // namespace
#endif
