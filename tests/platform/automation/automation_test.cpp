/*
 * Takes the test library through its whole life: registering it, finding it by program id,
 * creating an object, calling its methods and unregistering it. Registration goes through the
 * settings registry, which create reads again for each object, so a test must register the library
 * before it creates one. Failures are compared by status, because registerLibrary returns its
 * status while create and call throw it.
 */
#include "drivec.h"

#include "platform/automation/client.h"
#include "platform/settings/paths.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"
#include "platform/win/launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace {

const std::string progId = "suite.testobject";
const std::string clsid = "{6B1F3C52-8A0E-4D2B-9C71-2E5F0A9D3B10}";

class Automation : public ::testing::Test {
protected:
    // Runs after the test body has ended, when its local objects are already destroyed and no
    // longer hold the library.
    void TearDown() override { automation::freeUnusedLibraries(); }

    // Turns a thrown automation error into a value that can be compared; ok means that nothing was
    // thrown. Other exception types pass through and fail the test.
    static automation::Status statusOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const automation::Error& e) {
            return e.status();
        }
        return automation::Status::ok;
    }

    // Must stay ahead of dir, which is initialised from it: members are built in the order of
    // their declaration.
    DriveC env;
    std::filesystem::path dir = env.root();
    std::string server = paths::fromNative(TEST_SERVER);
};

TEST_F(Automation, RegistrationRoundTrip) {
    EXPECT_EQ(automation::classIdOf(progId), "");
    ASSERT_EQ(automation::registerLibrary(server), automation::Status::ok);
    EXPECT_EQ(automation::classIdOf(progId), clsid);
    EXPECT_EQ(paths::toNative(automation::serverPathOf(clsid)), std::filesystem::canonical(TEST_SERVER));
    settings::Registry reg(settings::Registry::Root::LocalMachine);
    ASSERT_TRUE(reg.openKey(automation::keys::classKey(clsid), false));
    EXPECT_EQ(reg.readString("ThreadingModel"), "Apartment");
    EXPECT_EQ(reg.readString("ProgID"), progId);

    ASSERT_EQ(automation::unregisterLibrary(server), automation::Status::ok);
    EXPECT_EQ(automation::classIdOf(progId), "");
    EXPECT_EQ(automation::serverPathOf(clsid), "");
    EXPECT_EQ(statusOf([&] { automation::Object::create(progId); }), automation::Status::invalidProgId);

    EXPECT_EQ(automation::registerLibrary((dir / "none.so").string()), automation::Status::libraryNotFound);
}

TEST_F(Automation, CreateCallRelease) {
    ASSERT_EQ(automation::registerLibrary(server), automation::Status::ok);
    auto obj = automation::Object::create(progId);
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj.call("Echo", {automation::byVal("短信内容"_gbk)}), "短信内容"_gbk);
    EXPECT_EQ(obj.call("echo", {automation::byVal("")}), ""); // names are case-insensitive

    // The arguments need a named vector because Swap writes the second text back into the first,
    // and the test reads it there after the call.
    std::vector<automation::Arg> args{automation::byRef("旧"_gbk), automation::byVal("新"_gbk)};
    EXPECT_EQ(obj.call("Swap", args), "旧"_gbk);
    EXPECT_EQ(args[0].text, "新"_gbk);

    obj.release();
    EXPECT_FALSE(obj);
    // A second object of the same class, created anew from the registry.
    auto again = automation::Object::create(progId);
    EXPECT_EQ(again.call("Echo", {automation::byVal("x")}), "x");
}

TEST_F(Automation, ErrorsTellTheirKind) {
    using automation::Status;
    EXPECT_EQ(statusOf([] { automation::Object::create("no.such"); }), Status::invalidProgId);
    EXPECT_EQ(statusOf([] { automation::Object::create(""); }), Status::invalidProgId);

    {
        // One registry object serves three keys, so each value must be written right after its own
        // key is opened. The first program id names a class that has no key, the second a class
        // whose library file does not exist, so the lookup stops at two different stages.
        settings::Registry reg(settings::Registry::Root::LocalMachine);
        ASSERT_TRUE(reg.openKey(automation::keys::progIdKey("half.registered"), true));
        reg.writeString("CLSID", "{00000000-0000-0000-0000-000000000001}");
        ASSERT_TRUE(reg.openKey(automation::keys::progIdKey("gone.library"), true));
        reg.writeString("CLSID", "{00000000-0000-0000-0000-000000000002}");
        ASSERT_TRUE(reg.openKey(automation::keys::classKey("{00000000-0000-0000-0000-000000000002}"), true));
        reg.writeString("InprocServer32", paths::fromNative(dir / "deleted.so"));
    }
    EXPECT_EQ(statusOf([] { automation::Object::create("half.registered"); }), Status::classNotRegistered);
    EXPECT_EQ(statusOf([] { automation::Object::create("gone.library"); }), Status::libraryNotFound);

    ASSERT_EQ(automation::registerLibrary(server), Status::ok);
    auto obj = automation::Object::create(progId);
    EXPECT_EQ(statusOf([&] { obj.call("NoSuchMethod", {}); }), Status::unknownName);
    // Echo takes exactly one argument by value, so passing it by reference and passing nothing
    // fail in different ways.
    EXPECT_EQ(statusOf([&] { obj.call("Echo", {automation::byRef("x")}); }), Status::typeMismatch);
    EXPECT_EQ(statusOf([&] { obj.call("Echo", {}); }), Status::badParamCount);
    // Written out instead of using statusOf because the text matters too: the server's
    // runtime_error "boom" must arrive with its message intact.
    try {
        obj.call("Fail", {});
        ADD_FAILURE() << "no error";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.status(), Status::exception);
        EXPECT_STREQ(e.what(), "boom");
    }
    // The object still answers after a failed call.
    EXPECT_EQ(obj.call("Echo", {automation::byVal("y")}), "y");

    // Apartment threading: another thread is refused.
    Status other = Status::ok;
    // The error is caught inside the thread, since an exception leaving a thread function ends the
    // program. Joining first makes the result ready to read.
    std::thread([&] { other = statusOf([&] { obj.call("Echo", {automation::byVal("z")}); }); }).join();
    EXPECT_EQ(other, Status::wrongThread);
}

TEST_F(Automation, Regsvr32RegistersTheNamedLibrary) {
    EXPECT_TRUE(win::launch("regsvr32", {"/s", server}));
    EXPECT_EQ(automation::classIdOf(progId), clsid);
    EXPECT_TRUE(win::launch("regsvr32", {"/u", "/s", "\"" + server + "\""}));
    EXPECT_EQ(automation::classIdOf(progId), "");

    // Recorded starts still register; a path that is no file does nothing.
    win::recordLaunches(true);
    win::clearRecordedLaunches();
    EXPECT_TRUE(win::launch("regsvr32", {"/s", server}));
    EXPECT_TRUE(win::launch("regsvr32", {"/s", "C:\\WINDOWS\\system32\\Macromed\\Flash\\Flash9e.ocx"}));
    win::recordLaunches(false);
    // Both starts count, including the one whose file does not exist, and the list can still be
    // read after recording is switched off.
    EXPECT_EQ(win::recordedLaunches().size(), 2u);
    win::clearRecordedLaunches();
    EXPECT_EQ(automation::classIdOf(progId), clsid);
    EXPECT_FALSE(std::filesystem::exists(env.drive() / "windows" / "system32"));
}

} // namespace
