// Loading a serving library and finding its exports by name.
#pragma once

#include <filesystem>
#include <string>

namespace automation::detail {

// A handle, or null with the reason in error.
void* openLibrary(const std::filesystem::path& file, std::string& error);
void* findExport(void* library, const char* name);
void closeLibrary(void* library);
// The file of the loaded library that holds address; empty when none does.
std::filesystem::path libraryOf(const void* address);

} // namespace automation::detail
