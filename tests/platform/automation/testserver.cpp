// A serving library for the automation tests: one class with a method of each form.
#include "platform/automation/server.h"

#include <stdexcept>

namespace {
using automation::Method;
using automation::Pass;

const std::vector<automation::ServedClass>& served() {
    static const std::vector<automation::ServedClass> classes{
        {"suite.testobject", "{6B1F3C52-8A0E-4D2B-9C71-2E5F0A9D3B10}", [] {
             return std::vector<Method>{
                 {"Echo", {Pass::value}, [](std::vector<automation::Arg>& a) { return a[0].text; }},
                 // Hands back the old by-reference text and puts the second one in its place.
                 {"Swap", {Pass::ref, Pass::value},
                  [](std::vector<automation::Arg>& a) {
                      std::string old = a[0].text;
                      a[0].text = a[1].text;
                      return old;
                  }},
                 {"Fail", {}, [](std::vector<automation::Arg>&) -> std::string { throw std::runtime_error("boom"); }},
             };
         }},
    };
    return classes;
}
} // namespace

AUTOMATION_SERVER(served)
