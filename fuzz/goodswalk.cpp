// The goods walk's readers: any bytes as a goods-on-sale list page, read goods by goods
// from each 'name="selectedIds"' as the walk reads it, and as an edit page's head for
// the article number; the first line as a goods id and a title.
#include "goodswalk.h"

#include "input.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view page = fuzzinput::bytes(data, size);
    std::string_view rest = page;
    std::string_view first = fuzzinput::takeLine(rest);

    if (auto id = dovkast::normaliseGoodsId(first)) {
        // Digits only, without leading zeros.
        if (id->empty() || id->find_first_not_of("0123456789") != std::string::npos) __builtin_trap();
        if (id->size() > 1 && (*id)[0] == '0') __builtin_trap();
    }
    (void)dovkast::cleanGoodsTitle(first);
    long long total = 0;
    std::memcpy(&total, data, std::min(size, sizeof total));
    if (total > 0 && dovkast::goodsPageCount(total) < 1) __builtin_trap();

    constexpr std::string_view marker = "name=\"selectedIds\"";
    for (std::size_t at = page.find(marker); at != std::string_view::npos; at = page.find(marker, at + marker.size())) {
        dovkast::GoodsValues v = dovkast::readGoods(page.substr(at));
        (void)dovkast::normaliseGoodsId(v.id);
        (void)dovkast::cleanGoodsTitle(v.title);
    }
    (void)dovkast::readGoods(page);
    (void)dovkast::articleNumber(page, false);
    (void)dovkast::articleNumber(page, true);
    return 0;
}
