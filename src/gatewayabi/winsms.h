// The exports of gateway three's client library, looked up by name: every argument a
// zero-terminated GBK text (an empty text, never null), the result a zero-terminated
// text that the library owns until its next call, to be copied at once.
#pragma once

#if defined(__i386__)
#define WINSMS_CALL __attribute__((stdcall))
#else
#define WINSMS_CALL
#endif

namespace sms::winsms {

inline constexpr const char* remoneyExport = "Remoney";
inline constexpr const char* sendsmsExport = "Sendsms";
inline constexpr const char* editpwdExport = "Editpwd";

extern "C" {
// Remoney(account, password): the balance.
using RemoneyFn = WINSMS_CALL const char* (*)(const char*, const char*);
// Sendsms(account, password, numbers, content, extra1, extra2).
using SendsmsFn = WINSMS_CALL const char* (*)(const char*, const char*, const char*, const char*, const char*,
                                              const char*);
// Editpwd(account, oldPassword, newPassword).
using EditpwdFn = WINSMS_CALL const char* (*)(const char*, const char*, const char*);
}

} // namespace sms::winsms
