/*
 * Takes one loaded library through lookup, call, failed lookup, move and unload, then tries a path
 * that does not exist.
 */
#include "platform/hostabi/hostabi.h"
#include "platform/hostabi/library.h"

#include <gtest/gtest.h>

TEST(Library, ExportsAreFoundByNameAndCalledInTheHostsForm) {
    hostabi::Library lib(SAMPLE_LIBRARY);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    auto f = lib.function<hostabi::TextExport>("sampleLength");
    ASSERT_NE(f, nullptr);
    hostabi::HostString a("abc"), b(""), c("de");
    // The empty HostString passes a null pointer, which the export counts as no text: 3 + 0 + 2.
    EXPECT_EQ(f(a.get(), b.get(), c.get()), 5);

    EXPECT_EQ(lib.symbol("noSuchExport"), nullptr);
    EXPECT_EQ(lib.error(), std::string("no export noSuchExport in ") + SAMPLE_LIBRARY);

    // Moving hands over the loaded library, so the source reports unloaded while lookups work
    // through the new owner.
    hostabi::Library moved = std::move(lib);
    EXPECT_FALSE(lib.loaded());
    EXPECT_NE(moved.symbol("sampleLength"), nullptr);
    moved.unload();
    EXPECT_FALSE(moved.loaded());
    EXPECT_EQ(moved.symbol("sampleLength"), nullptr);
}

TEST(Library, AMissingFileSaysWhy) {
    hostabi::Library lib("/nonexistent/libnothing.so");
    EXPECT_FALSE(lib.loaded());
    EXPECT_NE(lib.error().find("libnothing.so"), std::string::npos) << lib.error();
    EXPECT_EQ(lib.symbol("anything"), nullptr);
}
