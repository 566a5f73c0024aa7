/*
 * Implements the serving side behind the four library exports, driven by a table of classes.
 * Registration writes each class to the registry; later a class id is matched against the table to
 * give a factory, which makes objects whose methods are found by name and run by id. Factories and
 * objects delete themselves when their last reference goes. Both are counted in one shared
 * counter, which decides whether the library may be unloaded.
 */
#include "server.h"

#include "platform/hostabi/library.h"
#include "platform/settings/paths.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"

#include <atomic>
#include <exception>
#include <thread>

namespace automation::server {
namespace {

// Objects and factories of this library that are still referenced.
std::atomic<int> liveCount{0};

// Starts with one reference, which belongs to whoever asked for the object, and remembers the
// thread it was built on; lookups and calls from another thread are refused before the methods are
// touched.
class ServedObject final : public Dispatch {
public:
    explicit ServedObject(std::vector<Method> methods)
        : methods_(std::move(methods)), thread_(std::this_thread::get_id()) {
        ++liveCount;
    }
    ~ServedObject() { --liveCount; }

    void addRef() override { ++refs_; }
    void release() override {
        if (--refs_ == 0) delete this;
    }

    Status idOfName(std::string_view name, int& dispId) override {
        if (std::this_thread::get_id() != thread_) return Status::wrongThread;
        std::string wanted = text::lower(name);
        for (std::size_t i = 0; i < methods_.size(); ++i)
            if (text::lower(methods_[i].name) == wanted) {
                // Ids are the position plus one, so the second method gets id 2 and invoke reads
                // methods_[1]. If two names differ only in case, the earlier one is found.
                dispId = int(i) + 1;
                return Status::ok;
            }
        return Status::unknownName;
    }

    Status invoke(int dispId, std::vector<Arg>& args, std::string& result, std::string& error) override {
        if (std::this_thread::get_id() != thread_) return Status::wrongThread;
        if (dispId < 1 || std::size_t(dispId) > methods_.size()) return Status::unknownName;
        const Method& m = methods_[std::size_t(dispId) - 1];
        // The count is compared first because the loop below indexes params by argument position.
        if (args.size() != m.params.size()) return Status::badParamCount;
        for (std::size_t i = 0; i < args.size(); ++i)
            if (args[i].byRef != (m.params[i] == Pass::ref)) return Status::typeMismatch;
        // No exception may leave through the interface into the calling program, so each becomes a
        // status with a text. The method works on the caller's own argument list, so by-reference
        // texts changed before a throw stay changed.
        try {
            result = m.run(args);
        } catch (const std::exception& e) {
            error = e.what();
            return Status::exception;
        } catch (...) {
            error = describe(Status::exception);
            return Status::exception;
        }
        return Status::ok;
    }

private:
    std::vector<Method> methods_;
    std::thread::id thread_;
    std::atomic<int> refs_{1};
};

// Keeps a reference to its table entry, not a copy, so the class table must outlive every factory
// made from it.
class Factory final : public ClassFactory {
public:
    explicit Factory(const ServedClass& c) : class_(c) { ++liveCount; }
    ~Factory() { --liveCount; }

    void addRef() override { ++refs_; }
    void release() override {
        if (--refs_ == 0) delete this;
    }
    // The new object belongs to the thread that calls this. A class without a methods function
    // still yields an object, on which every name is unknown.
    Status createInstance(Dispatch** out) override {
        if (!out) return Status::failed;
        *out = new ServedObject(class_.methods ? class_.methods() : std::vector<Method>{});
        return Status::ok;
    }

private:
    const ServedClass& class_;
    std::atomic<int> refs_{1};
};

std::int32_t code(Status s) { return std::int32_t(s); }

} // namespace

std::int32_t registerServer(const std::vector<ServedClass>& classes, const void* anchor) {
    std::string file = hostabi::libraryFileOf(anchor);
    if (file.empty()) return code(Status::registrationFailed);
    // Stored in the suite's path form; the client converts it back with toNative before loading.
    std::string path = paths::fromNative(file);
    try {
        settings::Registry reg(settings::Registry::Root::LocalMachine);
        for (const auto& c : classes) {
            if (!reg.openKey(keys::progIdKey(c.progId), true)) return code(Status::registrationFailed);
            reg.writeString(keys::clsidValue, c.clsid);
            // Opening the second key redirects the writes that follow, so the ProgID key's value
            // has to be written before this.
            if (!reg.openKey(keys::classKey(c.clsid), true)) return code(Status::registrationFailed);
            reg.writeString(keys::progIdValue, c.progId);
            reg.writeString(keys::serverValue, path);
            reg.writeString(keys::threadingValue, "Apartment");
        }
    } catch (const std::exception&) {
        return code(Status::registrationFailed);
    }
    return code(Status::ok);
}

std::int32_t unregisterServer(const std::vector<ServedClass>& classes, const void*) {
    try {
        settings::Registry reg(settings::Registry::Root::LocalMachine);
        for (const auto& c : classes) {
            // The ProgID goes only while it still names this class.
            if (reg.openKey(keys::progIdKey(c.progId), false) &&
                text::lower(reg.readString(keys::clsidValue)) == text::lower(c.clsid))
                reg.deleteKey(keys::progIdKey(c.progId));
            // Removed whether or not the ProgID still points here, since this key belongs to the
            // class id alone.
            reg.deleteKey(keys::classKey(c.clsid));
        }
    } catch (const std::exception&) {
        return code(Status::registrationFailed);
    }
    return code(Status::ok);
}

// The out pointer is cleared before the class id is looked at, so a caller finds null after a
// failed lookup. Class ids are compared without regard to case.
std::int32_t getClassObject(const std::vector<ServedClass>& classes, const char* clsid, ClassFactory** out) {
    if (!out) return code(Status::failed);
    *out = nullptr;
    if (!clsid) return code(Status::classNotAvailable);
    std::string wanted = text::lower(clsid);
    for (const auto& c : classes)
        if (text::lower(c.clsid) == wanted) {
            *out = new Factory(c);
            return code(Status::ok);
        }
    return code(Status::classNotAvailable);
}

// Creating an object raises the count to 1 for the factory and 2 for the object; releasing the
// factory leaves 1, so the answer stays S_FALSE until the object goes too.
std::int32_t canUnloadNow() { return code(liveCount == 0 ? Status::ok : Status::falseResult); }

} // namespace automation::server
