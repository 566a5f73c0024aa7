#include "platform/hostabi/hostabi.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(HostText, TheHostsFormIsCopied) {
    hostabi::HostString folder("C:\\host\\"), empty("");
    EXPECT_EQ(hostabi::hostText(folder.get()), "C:\\host\\");
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(hostabi::hostText(nullptr), "");
    // A stated length is trusted only up to the terminating NUL, and the other way round.
    char raw[16] = {};
    std::int32_t len = 10;
    std::memcpy(raw, &len, 4);
    std::memcpy(raw + 4, "abc", 4);
    EXPECT_EQ(hostabi::hostText(raw + 4), "abc");
    len = 2;
    std::memcpy(raw, &len, 4);
    EXPECT_EQ(hostabi::hostText(raw + 4), "ab");
}
