// Background fetches of item pictures into the host's picture folder. A picture is
// written to a temporary file beside its target and renamed once it is complete, so a
// file under the target name is always a whole picture. The fetches are the suite's
// page transfers (same headers, bounds and cookie store), run on a few worker threads
// of their own that touch nothing else but their files, and are stopped and joined
// when the process exits or the library is unloaded.
#pragma once

#include <filesystem>
#include <string>

namespace orderdb::pictures {

// Queues a fetch of url (GBK bytes are sent %-escaped) into file and returns at once.
// A file that is already queued or being fetched is not queued again. The folder is
// not created: without it the fetch fails and leaves nothing behind.
void fetchInBackground(std::string url, std::filesystem::path file);

// Waits until no fetch is queued or running (for tests).
void waitUntilIdle();
// Waits at most ms milliseconds for that; true when nothing is queued or running.
bool waitUntilIdle(int ms);

// Whether a fetch of file is queued or running.
bool fetching(const std::filesystem::path& file);
// Whether a fetch of file in this process found the picture longer than a transfer may
// be (http::limits().maxBytes); such a picture is never stored, and not fetched again.
bool tooLarge(const std::filesystem::path& file);

} // namespace orderdb::pictures
