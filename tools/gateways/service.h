// The fake SMS gateway service: one loopback HTTP server that plays the services of the
// three gateways (requests under "/ldwg/", "/ld/" and "/winsms/"), keeping accounts,
// passwords, balances and sent messages and answering with each gateway's reply codes.
// A switch makes it answer every request with a given reply, hang, or send garbage.
// Texts are GBK.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gateways {

enum class Gateway { ldwg, ld, winsms };

struct Account {
    std::string name;
    std::string password;
    double balance = 0;    // messages (ldwg, ld) or money in yuan (winsms)
    bool disabled = false; // ldwg, ld: "2|"; winsms: "-12"
};

struct SentMessage {
    Gateway gateway;
    std::string account;
    std::string numbers;   // as the request carried them
    std::string content;
    std::string sendTime;  // ldwg only
    std::string extra1, extra2; // winsms only
};

struct LoggedRequest {
    std::string path;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string reply;     // what was answered (empty while hanging)
};

class Service {
public:
    // The rules the normal answers follow.
    static constexpr std::size_t maxContentChars = 70;
    static constexpr std::size_t maxNumbersSdk = 30000;   // ldwg, ld: "8|" above
    static constexpr std::size_t maxNumbersWinsms = 100;  // winsms: "-10" above
    static constexpr double winsmsPrice = 0.1;            // yuan per number
    static const std::string& forbiddenWord();            // "违禁"
    static const std::string& garbage();                  // the body of sendGarbage()

    Service();
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Listens on 127.0.0.1 at port (0: a free port) and returns the port, or -1.
    int start(int port = 0);
    void stop();
    int port() const;
    std::string address() const; // "127.0.0.1:port"

    void addAccount(Gateway g, Account a); // replaces one of the same name
    std::optional<Account> account(Gateway g, const std::string& name) const;
    std::vector<SentMessage> sent() const;
    std::vector<LoggedRequest> requests() const;
    void clearLog();

    // The switch: normal answers; every request answered with reply; every request held
    // without an answer (until answerNormally or stop); every request answered garbage().
    void answerNormally();
    void answerWith(std::string reply);
    void hang();
    void sendGarbage();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace gateways
