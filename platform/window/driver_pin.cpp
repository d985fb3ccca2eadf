// Keeps the GL driver loaded until the process ends, in sanitizer builds only. The leak check
// runs after the driver has been unloaded at exit, and then the few allocations the driver
// keeps for its life show up without a library name, so they can be neither told apart from
// ours nor suppressed by name. Pinned, they are named, and tools/lsan.supp names the driver's
// own libraries (never the allocator or SDL), so a leak of ours still fails the run.

#if defined(__SANITIZE_ADDRESS__)
#define KORVANTA_PIN_DRIVER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANTA_PIN_DRIVER 1
#endif
#endif

#ifdef KORVANTA_PIN_DRIVER
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <string_view>
#include <vector>
#endif

namespace engine {

// Called by window.cpp once a context exists, so the driver is loaded.
void pinGlDriver() {
#ifdef KORVANTA_PIN_DRIVER
  // The names are gathered first: opening a library while the loader walks its list would wait
  // on the loader's own lock.
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        for (std::string_view part : {"/dri/", "mesa", "gallium", "glapi", "libLLVM"})
          if (name.find(part) != std::string_view::npos) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(name);
            break;
          }
        return 0;
      },
      &names);
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace engine
