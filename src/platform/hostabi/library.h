// A shared library loaded by its file name, and its exports found by name: how the host
// stand-in calls a plug-in, and how automation objects and gateway libraries are reached.
// The loading itself differs by system (library_posix.cpp).
#pragma once

#include <string>

namespace hostabi {

class Library {
public:
    Library() = default;
    // Loads path (a bare file name is searched for as the system does); loaded() tells
    // whether it worked and error() why not.
    explicit Library(const std::string& path);
    // Unloads the library unless keep() was called.
    ~Library();
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

    // The export of that name, or null when the library has none (error() says so).
    void* symbol(const std::string& name);
    template <typename F>
    F function(const std::string& name) {
        return reinterpret_cast<F>(symbol(name));
    }

    // The library stays loaded until the process ends, whatever becomes of this object.
    void keep() { keep_ = true; }
    // Unloads it now (every export found before is invalid then).
    void unload();

private:
    std::string path_;
    std::string error_;
    void* handle_ = nullptr;
    bool keep_ = false;
};

// The file of the loaded library (or program) that holds address, as an absolute path;
// empty when none does. A library finds its own file this way.
std::string libraryFileOf(const void* address);

} // namespace hostabi
