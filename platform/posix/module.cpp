#include "platform/module.h"

#include <dlfcn.h>

namespace plat {

std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
    // A path without a slash would make the loader search the library path: keep it a file path.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = dlerror();
        return nullptr;
    }
    return std::unique_ptr<Module>(new Module(handle));
}

Module::~Module() { dlclose(handle_); }

void* Module::Symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace plat
