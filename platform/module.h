// A loaded shared object. Loading the same file twice gives the same handle,
// and each Module keeps one load count of it until it goes.
#pragma once
#include <memory>
#include <string>

namespace plat {

class Module {
public:
    // Null when the file cannot be loaded; `error` then says why.
    static std::unique_ptr<Module> Load(const std::string& path, std::string* error = nullptr);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void* Handle() const { return handle_; }
    // Null when the module has no such exported symbol.
    void* Symbol(const char* name) const;

private:
    explicit Module(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace plat
