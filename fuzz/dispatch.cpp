// The automation call dispatch of a serving library: the first line as the class id a
// caller asks the library for, each further line as one late-bound call on the object
// made: the method's name, then its arguments after each 0x1F ('&' first: by
// reference). The methods echo, change their by-reference text and fail.
#include "platform/automation/server.h"

#include "input.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::vector<automation::ServedClass>& classes() {
    using automation::Pass;
    static const std::vector<automation::ServedClass> table{
        {"fuzz.Echo", "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", [] {
             return std::vector<automation::Method>{
                 {"Echo", {Pass::value}, [](std::vector<automation::Arg>& a) { return a[0].text; }},
                 {"Append", {Pass::value, Pass::ref},
                  [](std::vector<automation::Arg>& a) {
                      a[1].text += a[0].text;
                      return std::to_string(a[1].text.size());
                  }},
                 {"Fail", {}, [](std::vector<automation::Arg>&) -> std::string { throw std::runtime_error("failed"); }},
                 {"Nothing", {}, [](std::vector<automation::Arg>&) { return std::string(); }},
             };
         }},
        {"fuzz.Empty", "{11111111-2222-3333-4444-555555555555}", {}},
    };
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using automation::Status;
    std::string_view in = fuzzinput::bytes(data, size);
    const std::string clsid(fuzzinput::takeLine(in));
    automation::ClassFactory* factory = nullptr;
    const std::int32_t got = automation::server::getClassObject(classes(), clsid.c_str(), &factory);
    if ((got == 0) != (factory != nullptr)) __builtin_trap();
    if (!factory) return 0;
    automation::Dispatch* object = nullptr;
    if (factory->createInstance(&object) != Status::ok || !object) __builtin_trap();
    factory->release();
    while (!in.empty()) {
        std::string_view line = fuzzinput::takeLine(in);
        std::size_t cut = line.find('\x1f');
        const std::string_view name = line.substr(0, cut);
        std::vector<automation::Arg> args;
        while (cut != std::string_view::npos) {
            line = line.substr(cut + 1);
            cut = line.find('\x1f');
            std::string_view a = line.substr(0, cut);
            const bool ref = !a.empty() && a[0] == '&';
            args.push_back({std::string(ref ? a.substr(1) : a), ref});
        }
        int id = -1;
        const Status found = object->idOfName(name, id);
        if (found != Status::ok && found != Status::unknownName) __builtin_trap();
        if (found == Status::unknownName) id = int(name.size()) - 2; // a stale or made-up id
        std::string result, error;
        const Status s = object->invoke(id, args, result, error);
        if (s == Status::exception && error.empty()) __builtin_trap();
    }
    object->release();
    if (automation::server::canUnloadNow() != 0) __builtin_trap();
    return 0;
}
