#include "platform/runtime/shared_library.h"

#include <dlfcn.h>

namespace korvane::platform {

SharedLibrary::SharedLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

void* SharedLibrary::find(const char* symbol) {
  // dlsym with a null handle would search the whole program instead.
  void* fn = handle_ ? dlsym(handle_, symbol) : nullptr;
  missing_ = missing_ || !fn;
  return fn;
}

}  // namespace korvane::platform
