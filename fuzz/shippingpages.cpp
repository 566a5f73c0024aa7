// The shipping program's page judging: the first lines as the completed address, the
// order number, the host's courier text and the tracking number; the rest as the page,
// built as the browser builds it, judged as a consignment page and as a result page
// from its body's serialisation (the error paragraph among them), and its form filled
// in each shipping mode.
#include "couriers.h"
#include "pages.h"
#include "platform/web/document.h"

#include "input.h"
#include "quietlog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in = fuzzinput::bytes(data, size);
    const std::string_view url = fuzzinput::takeLine(in);
    const std::string_view order = fuzzinput::takeLine(in);
    const std::string_view courier = fuzzinput::takeLine(in);
    const std::string_view tracking = fuzzinput::takeLine(in);

    (void)shipping::pageKind(url);
    (void)shipping::pacingIntervalMs(order);
    auto doc = web::Document::parse(in, std::string("http://wuliu.test/") + std::string(url.substr(0, 64)), false);
    const std::string body = doc->body() ? doc->body()->innerHTML() : std::string();
    (void)shipping::errorParagraph(body);
    (void)shipping::judgeConsignPage(body, order, size % 2 ? order : tracking);
    (void)shipping::judgeResultPage(body, order, tracking);
    const std::string name = shipping::getkdlx(courier);
    (void)shipping::kdhname(name);
    for (int mode = 0; mode < 3; ++mode) {
        const int code = shipping::fillAndConfirm(*doc, name, tracking, mode, true);
        if (code < 0 || code > 3) __builtin_trap();
    }
    (void)shipping::fillDetails(*doc, name, tracking, size % 2);
    return 0;
}
