// The import wizard of the real plug-in, loaded by the host stand-in from the host
// folder (as the host runs it) and driven by a script.
#pragma once

#include "hostfixture.h"

#include <filesystem>
#include <string>

// Puts the host program into its folder.
inline void installHost(const HostFixture& h) {
    std::filesystem::copy_file(buildPath("tools/host/host"), h.file("host"),
                               std::filesystem::copy_options::overwrite_existing);
}

// Calls intovani(folder, "Ardessa", "seller") with the script; the host's output.
inline RunResult runWizard(const HostFixture& h, const std::string& script) {
    return runCommand("cd / && " + h.file("host").string() + " call " +
                          buildPath("src/plugins/orderimport/libtovani.so") + " intovani '" + h.dir().string() +
                          "/' Ardessa seller --script -",
                      script);
}
