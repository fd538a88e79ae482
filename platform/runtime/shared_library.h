// Functions of a shared library loaded at run time, so that a library that is costly to load (or
// initialises itself on load) is loaded when first used rather than at start-up.
#pragma once

namespace korvane::platform {

// Loads the library (its symbols kept local; never unloaded) and binds functions by name. A
// library that cannot be loaded binds nothing, and a missing function is left null: either way
// `complete()` answers false and the caller reports the library as unavailable.
class SharedLibrary {
 public:
  explicit SharedLibrary(const char* soname);

  template <class Fn>
  void bind(Fn*& fn, const char* symbol) {
    fn = reinterpret_cast<Fn*>(find(symbol));
  }
  bool complete() const { return handle_ && !missing_; }

 private:
  void* find(const char* symbol);

  void* handle_;
  bool missing_ = false;
};

}  // namespace korvane::platform
