#pragma once

// A small test runner for the Windows reader's tests, which run under Wine: each test is a
// function registered by TW_TEST; CHECK records a failure and goes on. The run ends with
// the line "N passed, N failed".

#include <functional>
#include <sstream>
#include <string>

namespace twtest {

void Register(const char* name, std::function<void()> test);
void Fail(const char* file, int line, const std::string& what);

struct TRegistration
{
    TRegistration(const char* name, std::function<void()> test) { Register(name, std::move(test)); }
};

} // namespace twtest

#define TW_TEST(name)                                                                                        \
    static void name();                                                                                      \
    static const twtest::TRegistration name##Registration(#name, name);                                      \
    static void name()

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) twtest::Fail(__FILE__, __LINE__, #condition);                                      \
    } while (false)

// Compares two values that can be written to a stream (wide strings are shown as UTF-8).
#define CHECK_EQ(actual, expected)                                                                           \
    do {                                                                                                     \
        const auto& a_ = (actual);                                                                           \
        const auto& e_ = (expected);                                                                         \
        if (!(a_ == e_)) {                                                                                   \
            std::ostringstream s_;                                                                           \
            s_ << #actual << " == " << #expected << "\n      got:      " << twtest::Show(a_)                 \
               << "\n      expected: " << twtest::Show(e_);                                                  \
            twtest::Fail(__FILE__, __LINE__, s_.str());                                                      \
        }                                                                                                    \
    } while (false)

namespace twtest {
std::string Show(const std::wstring& text);
std::string Show(const std::string& text);
template <typename T> std::string Show(const T& value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}
} // namespace twtest
