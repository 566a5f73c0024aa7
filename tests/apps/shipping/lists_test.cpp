#include "cmain.h"
#include "orderlists.h"

#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using shipping::ListKind;
using shipping::OrderLists;
using shipping::parseShipRequest;

// Character 30 separates phone numbers, subject and text within the SMS part.
const std::string RS = "\x1e";

TEST(Intake, ShipRequestFieldsAndSmsPart) {
    struct Case {
        std::string text;
        std::string order, courier, mail, reserved, phones, subject, sms, packet;
    };
    // With two separators the SMS part is numbers, subject and text; with one it is numbers and
    // text; with none it is text alone. In "1006,EMS" the courier stays empty because no ","
    // follows it.
    const Case cases[] = {
        // Full request with a final ",".
        {"1001,申通快递,ST123456,,13800000000" + RS + "发货通知" + RS + "您的包裹已发出,", "1001", "申通快递", "ST123456", "",
         "13800000000", "发货通知", "您的包裹已发出", "13800000000" + RS + "发货通知" + RS + "您的包裹已发出"},
        // Without the final "," the SMS part is not taken.
        {"1001,申通,ST1,,13800000000" + RS + "s" + RS + "t", "1001", "申通", "ST1", "", "", "", "", ""},
        // Two numbers stay together in phoneNumbers.
        {"1002,EMS,E1,x,13800000000,13900000000" + RS + "s" + RS + "t,", "1002", "EMS", "E1", "x",
         "13800000000,13900000000", "s", "t", "13800000000,13900000000" + RS + "s" + RS + "t"},
        // One character 30: no subject.
        {"1003,EMS,E1,,138" + RS + "text,", "1003", "EMS", "E1", "", "138", "", "text", "138" + RS + "text"},
        // None: the whole part is the text.
        {"1004,EMS,E1,,just text,", "1004", "EMS", "E1", "", "", "", "just text", "just text"},
        // A trailing "," after the fourth field only.
        {"1005,EMS,E1,,", "1005", "EMS", "E1", "", "", "", "", ""},
        // Fewer fields: a field is taken only while a "," follows it.
        {"1006,EMS", "1006", "", "", "", "", "", "", ""},
        {"1007,", "1007", "", "", "", "", "", "", ""},
        {",", "", "", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        std::string t = text::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        auto r = parseShipRequest(t);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->orderNumber, text::fromUtf8(c.order));
        EXPECT_EQ(r->courierText, text::fromUtf8(c.courier));
        EXPECT_EQ(r->trackingNumber, text::fromUtf8(c.mail));
        EXPECT_EQ(r->rec.reservedField, text::fromUtf8(c.reserved));
        EXPECT_EQ(r->rec.phoneNumbers, text::fromUtf8(c.phones));
        EXPECT_EQ(r->rec.smsSubject, text::fromUtf8(c.subject));
        EXPECT_EQ(r->rec.smsText, text::fromUtf8(c.sms));
        EXPECT_EQ(r->rec.SmsPacket, text::fromUtf8(c.packet));
    }
    // No "," at all: an activation.
    EXPECT_FALSE(parseShipRequest("激活"_gbk));
    // An empty text has no "," either, so it gives no entry, unlike "," alone, which gives an
    // entry with empty fields.
    EXPECT_FALSE(parseShipRequest(""));
}

TEST(Intake, BigAndBinaryRequestsAreTakenAsTheyCome) {
    // The final "," only closes the SMS part, so the text taken is exactly the 1,048,576
    // characters put in.
    std::string big = "9,EMS,E1,,138" + RS + "s" + RS + std::string(1 << 20, 'x') + ",";
    auto r = parseShipRequest(big);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rec.smsText.size(), std::size_t(1) << 20);
    // Nine bytes: three of order number, two of courier, one of tracking number and three commas.
    // The order number must come back byte for byte though it is no readable text.
    std::string binary("\x01\xff\x80,\xfe\x7f,\x02,", 9);
    r = parseShipRequest(binary);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->orderNumber, "\x01\xff\x80");
}

TEST(Lists, QueueRequeueCaptionsAndExitQuestion) {
    OrderLists l;
    auto r = *parseShipRequest("1,申通,ST1,,"_gbk);
    l.enqueue(r);
    // The request said "申通"; the queued entry already carries the marketplace's name for it.
    EXPECT_EQ(l.head()->courierName, "申通E物流"_gbk);
    EXPECT_EQ(l.tabCaption(ListKind::queue, true), "发货中的订单(1)"_gbk);
    EXPECT_EQ(l.tabCaption(ListKind::failed, false), "发货失败的订单"_gbk);
    EXPECT_EQ(shipping::exitQuestion(l), "你有发货任务没有完成，确定要退出吗？"_gbk);

    shipping::OrderEntry failed = *l.head();
    // Clears the id copied from the queue head, so the failed entries do not carry the id of an
    // order that is still queued.
    failed.id = 0;
    failed.status = "发货失败"_gbk;
    l.append(ListKind::failed, failed);
    l.append(ListKind::failed, failed);
    // The queue's question comes first, even with failed orders.
    EXPECT_EQ(shipping::exitQuestion(l), "你有发货任务没有完成，确定要退出吗？"_gbk);
    // The question about failed orders shows only once the queue is empty.
    l.clear(ListKind::queue);
    EXPECT_EQ(shipping::exitQuestion(l), "你有发货失败的订单，确定要退出吗？"_gbk);
    EXPECT_EQ(l.requeueFailed({1}), 1);
    EXPECT_EQ(l.queue().size(), 1u);
    // The old "发货失败" is wiped on requeueing, so the order waits like a new one.
    EXPECT_TRUE(l.queue()[0].status.empty());
    // An empty selection takes whatever is left: one of the two failed entries went back above, so
    // the count is 1 again and the failed list ends empty.
    EXPECT_EQ(l.requeueFailed({}), 1);
    EXPECT_TRUE(l.list(ListKind::failed).empty());
    l.clear(ListKind::queue);
    EXPECT_EQ(shipping::exitQuestion(l), "");
}

TEST(Lists, KeptFromRunToRunInAnOwnerOnlyFile) {
    OrderLists l;
    l.enqueue(*parseShipRequest("1,EMS,E1,r,138" + RS + "s" + RS + "t,"));
    l.queue()[0].status = "正在发货..."_gbk;
    l.enqueue(*parseShipRequest(std::string("2,\n \x01,E2,,")));
    shipping::OrderEntry done;
    done.orderNumber = "3";
    done.status = "发货成功"_gbk;
    done.smsPending = true; // shipped, its SMS not handed over yet
    l.append(ListKind::shipped, done);
    done.orderNumber = "4";
    done.smsPending = false;
    l.append(ListKind::shipped, done);

    std::filesystem::path file = std::filesystem::temp_directory_path() / ("lists_" + std::to_string(::getpid()));
    const std::string path = paths::fromNative(file);
    ASSERT_TRUE(shipping::saveListsFile(l, path, true));
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    OrderLists back;
    bool restarting = false;
    ASSERT_TRUE(shipping::readListsFile(back, path, &restarting));
    EXPECT_TRUE(restarting);
    EXPECT_TRUE(std::filesystem::exists(file)); // kept for the next change
    ASSERT_EQ(back.queue().size(), 2u);
    EXPECT_EQ(back.queue()[0].rec.smsText, "t");
    EXPECT_EQ(back.queue()[0].rec.reservedField, "r");
    EXPECT_EQ(back.queue()[0].status, "正在发货..."_gbk); // the engine takes it up (resume)
    EXPECT_EQ(back.queue()[1].courierName, "\n \x01");
    ASSERT_EQ(back.list(ListKind::shipped).size(), 2u);
    EXPECT_EQ(back.list(ListKind::shipped)[0].status, "发货成功"_gbk);
    EXPECT_TRUE(back.list(ListKind::shipped)[0].smsPending);
    EXPECT_FALSE(back.list(ListKind::shipped)[1].smsPending);
    EXPECT_NE(back.queue()[0].id, back.queue()[1].id);

    // Written by a run that goes on: no restart.
    ASSERT_TRUE(shipping::saveListsFile(back, path));
    OrderLists again;
    ASSERT_TRUE(shipping::readListsFile(again, path, &restarting));
    EXPECT_FALSE(restarting);
    EXPECT_EQ(again.save(), back.save());

    // A file of the older kind (written only over a restart) still reads; a damaged file
    // changes nothing.
    { std::ofstream(file) << "pelvaro-lists 1\n0 31 - - - - - - - -\n"; }
    OrderLists old;
    ASSERT_TRUE(shipping::readListsFile(old, path, &restarting));
    EXPECT_TRUE(restarting);
    ASSERT_EQ(old.queue().size(), 1u);
    EXPECT_EQ(old.head()->orderNumber, "1");
    { std::ofstream(file) << "pelvaro-lists 2\n0 ZZ - - - - - - - - -\n"; }
    OrderLists none;
    EXPECT_FALSE(shipping::readListsFile(none, path));
    EXPECT_TRUE(none.queue().empty());
    std::filesystem::remove(file);
}

} // namespace
