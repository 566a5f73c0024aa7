// The SMS client's lists, packet intake, length rules and the send loop's tick against a
// scripted gateway.
#include "apps/sms/queue/listsfile.h"
#include "apps/sms/queue/message.h"
#include "apps/sms/queue/sendloop.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>

using namespace sms;

namespace {

// The default character takes two bytes in GBK, so chars(70) is 140 bytes long but 70 characters,
// while chars(140, "x") has the same byte length and twice the characters. The length cases rely
// on that difference.
std::string chars(int n, const std::string& ch = "短"_gbk) {
    std::string s;
    for (int i = 0; i < n; ++i) s += ch;
    return s;
}

} // namespace

// Fields are taken by position: numbers, subject, content. A field the packet doesn't reach comes
// back empty, and anything after the third is dropped, so five fields 1 to 5 give 1, 2 and 3. A
// comma is no separator here, so a list of numbers stays one field. The literals are split after
// \x1e because a digit following it directly would be read as part of the hex escape.
TEST(SmsIntake, PacketsSplitAtTheRecordSeparator) {
    struct Case {
        std::string packet, numbers, subject, content;
    } cases[] = {
        {"13800138000\x1e" + "发货"_gbk + "\x1e" + "您的包裹已发出"_gbk, "13800138000", "发货"_gbk, "您的包裹已发出"_gbk},
        {"13800138000,13900139000", "13800138000,13900139000", "", ""},
        {"", "", "", ""},
        {"1\x1e" "2", "1", "2", ""},
        {"1\x1e" "2\x1e" "3\x1e" "4\x1e" "5", "1", "2", "3"},
        {"\x1e\x1e", "", "", ""},
    };
    for (const Case& c : cases) {
        const PacketParts p = splitPacket(c.packet);
        EXPECT_EQ(p.numbers, c.numbers) << text::toUtf8(c.packet);
        EXPECT_EQ(p.subject, c.subject) << text::toUtf8(c.packet);
        EXPECT_EQ(p.content, c.content) << text::toUtf8(c.packet);
    }
    // The balloon text breaks its line with a bare \r, and the comparison fixes that along with
    // the plain quotes around the number.
    EXPECT_EQ(text::toUtf8(intakeBalloonText("138")), "发送至\"138\"的短信\r已加入发送队列");
}

// A part holds 70 characters and a started part counts in full: 70 gives 1, 71 gives 2, 141 gives
// 3, and no text gives 0. CR and LF are left out wherever they stand, so 35 + CRLF + 35 is still
// 70 and one part, and a text of nothing but breaks counts as empty.
TEST(SmsLength, LinesAreCountedWithoutTheirBreaks) {
    struct Case {
        std::string text;
        int total, parts;
        bool over;
    } cases[] = {
        {"", 0, 0, false},
        {"a", 1, 1, false},
        {chars(70), 70, 1, false},
        {chars(71), 71, 2, true},
        {chars(35) + "\r\n" + chars(35), 70, 1, false},
        {chars(35) + "\n" + chars(35) + "\r\n", 70, 1, false},
        {chars(35) + "\r" + chars(36), 71, 2, true},
        {chars(140, "x"), 140, 2, true},
        {chars(141, "x"), 141, 3, true},
        {"\r\n\r\n", 0, 0, false},
    };
    for (const Case& c : cases) {
        const ComposeCounters n = composeCounters(c.text);
        EXPECT_EQ(n.total, c.total) << text::toUtf8(c.text);
        EXPECT_EQ(n.parts, c.parts) << text::toUtf8(c.text);
        // The limit is inclusive: strsize turns true at 71 characters, not at 70. It has to agree
        // with composeCounters on what counts as a character, or the dialog would show 70 for a
        // text that the send loop refuses.
        EXPECT_EQ(strsize(c.text), c.over) << text::toUtf8(c.text);
    }
}

TEST(SmsLists, PageCaptionsCountTheirItems) {
    // An empty list shows its bare name; the number in brackets appears once there is something to
    // count.
    EXPECT_EQ(text::toUtf8(pageCaption(ListKind::Queue, 0)), "短信发送队列");
    EXPECT_EQ(text::toUtf8(pageCaption(ListKind::Failed, 3)), "发送失败的短信(3)");
    EXPECT_EQ(text::toUtf8(pageCaption(ListKind::Sent, 12)), "发送成功的短信(12)");
}

namespace {

// A gateway that answers from scripts and records what it was asked.
class ScriptedGateway : public GatewayPort {
public:
    std::deque<std::string> balances; // the texts of the next balance queries ("12条" when none left)
    std::deque<std::string> sends;    // the results of the next sends ("发送成功!" when none left)
    std::function<void()> duringSend; // runs inside the send call
    std::vector<std::string> sentNumbers;
    int balanceCalls = 0;

    GatewayResult balance(const std::string&, const std::string&, const std::string&) override {
        // Counted before the script can throw, so a query that fails still shows up in
        // balanceCalls.
        ++balanceCalls;
        std::string t = "12条"_gbk;
        if (!balances.empty()) {
            t = balances.front();
            balances.pop_front();
        }
        // The script word "throw" stands for a client that raises an error. Its text is GBK
        // because the loop files it as the failure reason of the message.
        if (t == "throw") throw std::runtime_error("网关客户端不能创建"_gbk);
        // Both flags are true whatever the text, so these tests steer the loop through the text
        // alone.
        return {t, true, true};
    }
    std::string send(const Login&, const std::string& numbers, const std::string&) override {
        // The hook runs before the call is recorded and before the result is chosen, so work done
        // in it falls in the middle of a send, as if the gateway were still busy.
        if (duringSend) duringSend();
        // Recorded ahead of the scripted error, so a send that throws counts as one call.
        sentNumbers.push_back(numbers);
        std::string r = sentText();
        if (!sends.empty()) {
            r = sends.front();
            sends.pop_front();
        }
        if (r == "throw") throw std::runtime_error("连接网关超时"_gbk);
        return r;
    }
    std::string changePassword(const Login&, const std::string&, const std::string&) override { return sentText(); }
};

class MemoryLog : public SentLog {
public:
    std::vector<std::pair<std::string, std::string>> rows; // numbers, account
    bool fail = false;
    void logSent(const SmsItem& m, const std::string& account) override {
        // Throws before the row is added, so rows stays without the message, as with a history
        // that could not be written.
        if (fail) throw std::runtime_error("disk full");
        rows.emplace_back(m.numbers, account);
    }
};

// The lists, gateway and log are declared ahead of the loop because it is built from them; members
// are initialised in this order and destroyed in reverse.
struct Loop {
    SmsLists lists;
    ScriptedGateway gateway;
    MemoryLog log;
    SendLoop loop{lists, gateway, log};
    bool autosize = true;
    Loop() {
        // The setting is asked for through the captured this, so a case may change autosize after
        // construction. The same capture means a Loop must stay where it was built: a copy's loop
        // would read the flag of the original.
        loop.autosize = [this] { return autosize; };
        loop.login = [] { return Login{"服务器三"_gbk, "acc", "pw"}; };
    }
    // Gives one column of a list in list order, converted to UTF-8 so that expected values can be
    // plain literals: the numbers by default, the states when state is true.
    std::vector<std::string> column(ListKind k, bool state = false) const {
        std::vector<std::string> out;
        for (const SmsItem& i : lists.items(k)) out.push_back(text::toUtf8(state ? i.state : i.numbers));
        return out;
    }
};

using V = std::vector<std::string>;

} // namespace

TEST(SmsLists, SavedTextsComeBackAsTheyWereAndADamagedCopyChangesNothing) {
    SmsLists l;
    // The content carries a blank, a line break, a NUL and a byte of 0xff. The explicit length of
    // 2 keeps the NUL, which would otherwise end the string. The saved form must bring all of them
    // back.
    l.enqueue("1,2", "", "a b\r\nc" + std::string("\x00\xff", 2));
    l.setState(ListKind::Queue, l.items(ListKind::Queue)[0].id, stateNoCredit());
    // A number of one blank and a subject of "-" are awkward on purpose: the rows below separate
    // fields with blanks and use a bare "-" as a field, so real texts of that look must not be
    // confused with either.
    l.append(ListKind::Failed, " ", "-", "", "发送号码错误!"_gbk);
    l.append(ListKind::Sent, "4", "s", "x", sentText());
    SmsLists back;
    ASSERT_TRUE(loadLists(back, saveLists(l)));
    ASSERT_EQ(back.size(ListKind::Queue), 1u);
    EXPECT_EQ(back.items(ListKind::Queue)[0].content, l.items(ListKind::Queue)[0].content);
    EXPECT_EQ(back.items(ListKind::Queue)[0].state, stateWaiting()); // sent from the start again
    EXPECT_EQ(back.items(ListKind::Failed)[0].state, "发送号码错误!"_gbk);
    EXPECT_EQ(back.items(ListKind::Failed)[0].numbers, " ");
    EXPECT_EQ(back.items(ListKind::Failed)[0].subject, "-");
    EXPECT_TRUE(back.empty(ListKind::Sent)); // the history keeps those
    // The bad copies are an empty file, a header with another number, a list kind of 3, a row one
    // field short and a text with a non-hex digit. The second has a good row before the damaged
    // one, so loading must check everything before it changes the lists.
    for (const char* bad : {"", "parlen-lists 9\n", "parlen-lists 1\n0 31 - - -\n3 31 - - -\n",
                            "parlen-lists 1\n0 31 - -\n", "parlen-lists 1\n0 3G - - -\n"}) {
        SmsLists none;
        EXPECT_FALSE(loadLists(none, bad)) << bad;
        EXPECT_TRUE(none.empty(ListKind::Queue));
    }
}

// Each case queues two messages and ticks once. A refusal moves the head to the failed list with
// its reason and sending goes on; lack of credit keeps the head in the queue, marks it and
// switches sending off. The length check comes before any gateway call, hence 0 balance calls for
// 71 characters. A send is preceded by two balance queries: 0元 followed by 5条 still sends, 3元
// followed by 0元 stops.
TEST(SmsSendLoop, EachTickHandlesTheHeadOnly) {
    struct Case {
        const char* name;
        std::string content;
        bool autosize;
        std::vector<std::string> balances, sends;
        SendLoop::Outcome outcome;
        V queueStates, failedReasons, sentStates;
        std::size_t logged;
        bool stillSending;
        int balanceCalls;
        std::size_t sendCalls;
    } cases[] = {
        {"sent", "hi", true, {}, {}, SendLoop::Outcome::Sent, {"等待发送"}, {}, {"发送成功!"}, 1, true, 2, 1},
        {"70 characters pass", chars(70), true, {}, {}, SendLoop::Outcome::Sent, {"等待发送"}, {}, {"发送成功!"}, 1,
         true, 2, 1},
        {"71 refused", chars(71), true, {}, {}, SendLoop::Outcome::Failed, {"等待发送"}, {"内容大于70个字"}, {}, 0,
         true, 0, 0},
        {"71 sent when autosize is off", chars(71), false, {}, {}, SendLoop::Outcome::Sent, {"等待发送"}, {},
         {"发送成功!"}, 1, true, 2, 1},
        {"empty content goes to the gateway", "", true, {}, {"短信内容编码不对!"_gbk}, SendLoop::Outcome::Failed,
         {"等待发送"}, {"短信内容编码不对!"}, {}, 0, true, 2, 1},
        {"no messages left", "hi", true, {"0条"_gbk, "0条"_gbk}, {}, SendLoop::Outcome::Stopped,
         {"余额不足,已停止发送!", "等待发送"}, {}, {}, 0, false, 2, 0},
        {"no money left", "hi", true, {"3元"_gbk, "0元"_gbk}, {}, SendLoop::Outcome::Stopped,
         {"余额不足,已停止发送!", "等待发送"}, {}, {}, 0, false, 2, 0},
        {"0元 first, then a balance", "hi", true, {"0元"_gbk, "5条"_gbk}, {}, SendLoop::Outcome::Sent, {"等待发送"},
         {}, {"发送成功!"}, 1, true, 2, 1},
        {"no credit on send", "hi", true, {}, {"当前账号余额不足!"_gbk}, SendLoop::Outcome::Stopped,
         {"余额不足,已停止发送!", "等待发送"}, {}, {}, 0, false, 2, 1},
        {"gateway reason", "hi", true, {}, {"手机号码格式不对!"_gbk}, SendLoop::Outcome::Failed, {"等待发送"},
         {"手机号码格式不对!"}, {}, 0, true, 2, 1},
        {"an error in the balance query keeps the message", "hi", true, {"throw"}, {}, SendLoop::Outcome::Failed,
         {"等待发送"}, {"网关客户端不能创建"}, {}, 0, true, 1, 0},
        {"an error in the send keeps the message", "hi", true, {}, {"throw"}, SendLoop::Outcome::Failed, {"等待发送"},
         {"连接网关超时"}, {}, 0, true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new set for each case, so no list, script or counter carries over. Sending is on from
        // construction; nothing here switches it on.
        Loop t;
        t.autosize = c.autosize;
        t.gateway.balances.assign(c.balances.begin(), c.balances.end());
        t.gateway.sends.assign(c.sends.begin(), c.sends.end());
        t.lists.enqueue("111", "s", c.content);
        // The second message is there to show that one tick leaves it alone: it has to be found
        // waiting in each outcome.
        t.lists.enqueue("222", "s", "next");
        EXPECT_EQ(t.loop.tick(), c.outcome);
        EXPECT_EQ(t.column(ListKind::Queue, true), c.queueStates);
        EXPECT_EQ(t.column(ListKind::Failed, true), c.failedReasons);
        EXPECT_EQ(t.column(ListKind::Sent, true), c.sentStates);
        EXPECT_EQ(t.log.rows.size(), c.logged);
        EXPECT_EQ(t.loop.sending(), c.stillSending);
        EXPECT_EQ(t.gateway.balanceCalls, c.balanceCalls);
        EXPECT_EQ(t.gateway.sentNumbers.size(), c.sendCalls);
        // Whatever left the queue is the head, with its texts.
        for (ListKind k : {ListKind::Failed, ListKind::Sent})
            for (const SmsItem& i : t.lists.items(k)) {
                EXPECT_EQ(i.numbers, "111");
                EXPECT_EQ(i.content, c.content);
            }
    }
}

TEST(SmsSendLoop, AStopHoldsTheHeadUntilSendingIsSwitchedOnAgain) {
    Loop t;
    std::vector<bool> switches;
    t.loop.onSwitch = [&](bool on) { switches.push_back(on); };
    // Two answers, since one tick asks twice. They are used up by the first tick, so the later one
    // gets the default 12条 and can send.
    t.gateway.balances = {"0条"_gbk, "0条"_gbk};
    t.lists.enqueue("111", "", "a");
    EXPECT_EQ(t.loop.tick(), SendLoop::Outcome::Stopped);
    EXPECT_EQ(t.loop.tick(), SendLoop::Outcome::Idle); // off: nothing happens
    EXPECT_EQ(t.gateway.balanceCalls, 2);
    t.loop.setSending(true);
    // The head marked as out of credit is still a candidate: its state doesn't keep it from being
    // sent once the switch is on.
    EXPECT_EQ(t.loop.tick(), SendLoop::Outcome::Sent);
    EXPECT_EQ(t.column(ListKind::Sent), V{"111"});
    // The callback hears of both changes, the one the tick makes itself when credit runs out and
    // the one made through setSending.
    EXPECT_EQ(switches, (std::vector<bool>{false, true}));
    EXPECT_EQ(t.log.rows, (std::vector<std::pair<std::string, std::string>>{{"111", "acc"}}));
}

// The gateway has taken the message by the time its row is written. Treating the log's error as a
// failed send would invite a second sending of the same text.
TEST(SmsSendLoop, AHistoryRowThatCannotBeWrittenLeavesTheMessageSent) {
    Loop t;
    t.log.fail = true;
    t.lists.enqueue("111", "", "a");
    EXPECT_EQ(t.loop.tick(), SendLoop::Outcome::Sent);
    EXPECT_EQ(t.column(ListKind::Sent), V{"111"});
    EXPECT_TRUE(t.lists.empty(ListKind::Queue));
}

TEST(SmsSendLoop, TheTickKeepsToItsMessageWhileOtherWorkRuns) {
    // A delete of the head during the pump: nothing is sent, the next one waits.
    {
        Loop t;
        t.lists.enqueue("111", "", "a");
        t.lists.enqueue("222", "", "b");
        // Deletes whatever is first at the moment it runs. The tick runs the pump before it sends,
        // so it has to look its message up again afterwards.
        t.loop.pump = [&] { t.lists.remove(ListKind::Queue, t.lists.items(ListKind::Queue)[0].id); };
        EXPECT_EQ(t.loop.tick(), SendLoop::Outcome::Vanished);
        EXPECT_TRUE(t.gateway.sentNumbers.empty());
        EXPECT_EQ(t.column(ListKind::Queue), V{"222"});
        EXPECT_EQ(t.column(ListKind::Queue, true), V{"等待发送"});
    }
    // A clear and a new arrival during the pump: the newcomer is neither sent nor dropped.
    {
        Loop t;
        t.lists.enqueue("111", "", "a");
        t.loop.pump = [&] {
            // After this the queue again has one item, in the place the old head had. Comparing
            // sizes or positions would take 333 for 111; the id tells them apart.
            t.lists.clear(ListKind::Queue);
            t.lists.enqueue("333", "", "c");
        };
        EXPECT_EQ(t.loop.tick(), SendLoop::Outcome::Vanished);
        EXPECT_TRUE(t.gateway.sentNumbers.empty());
        EXPECT_EQ(t.column(ListKind::Queue), V{"333"});
    }
    // A message edited during the pump is sent as edited.
    {
        Loop t;
        const auto id = t.lists.enqueue("111", "", "a");
        // The edit keeps the id, so the message still counts as the same one. The tick must read
        // the texts after the pump, or it would send the old number 111.
        t.loop.pump = [&] { t.lists.edit(ListKind::Queue, id, "999", "", "b"); };
        EXPECT_EQ(t.loop.tick(), SendLoop::Outcome::Sent);
        EXPECT_EQ(t.gateway.sentNumbers, V{"999"});
    }
    // A tick started from the work a tick lets run does nothing: the head goes out once.
    {
        Loop t;
        t.lists.enqueue("111", "", "a");
        t.lists.enqueue("222", "", "b");
        SendLoop::Outcome nested{};
        t.gateway.duringSend = [&] {
            // Switching off and on inside the send would undo a guard that was tied to the sending
            // switch. The inner tick must be held back by a mark of its own, or 111 would go out
            // twice.
            t.loop.setSending(false);
            t.loop.setSending(true);
            nested = t.loop.tick();
        };
        EXPECT_EQ(t.loop.tick(), SendLoop::Outcome::Sent);
        EXPECT_EQ(nested, SendLoop::Outcome::Idle);
        EXPECT_EQ(t.gateway.sentNumbers, V{"111"});
        EXPECT_EQ(t.column(ListKind::Queue), V{"222"});
    }
    // The head deleted while the gateway call blocked: the other messages stay queued.
    {
        Loop t;
        t.lists.enqueue("111", "", "a");
        t.lists.enqueue("222", "", "b");
        // Unlike a delete during the pump, this one comes too late: the gateway accepts the
        // message, so it must still be filed as sent, from texts the tick kept for itself.
        // Removing the first item after the call would lose 222.
        t.gateway.duringSend = [&] { t.lists.remove(ListKind::Queue, t.lists.items(ListKind::Queue)[0].id); };
        EXPECT_EQ(t.loop.tick(), SendLoop::Outcome::Sent);
        EXPECT_EQ(t.column(ListKind::Sent), V{"111"});
        EXPECT_EQ(t.column(ListKind::Queue), V{"222"});
    }
}
