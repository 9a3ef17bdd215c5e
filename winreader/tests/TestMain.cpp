/*
 * Keeps a list of named test functions that are registered before wmain runs, then runs them in
 * order. A test counts as failed when the shared failure count rises while it runs, or when it
 * throws. Each failure prints its file, line and text, and the exit code is 1 if any test failed.
 */
#include "tests/TestMain.h"

#include "win/Text.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace twtest {

namespace {

struct TTest
{
    const char* Name;
    std::function<void()> Run;
};

std::vector<TTest>& tests()
{
    // A function-local static, so registrations made by static objects in other files find the
    // list already built, whatever order those files start in.
    static std::vector<TTest> all;
    return all;
}

int g_failures = 0;

} // namespace

void Register(const char* name, std::function<void()> test)
{
    tests().push_back({name, std::move(test)});
}

void Fail(const char* file, int line, const std::string& what)
{
    ++g_failures;
    std::printf("    %s:%d: %s\n", file, line, what.c_str());
}

std::string Show(const std::wstring& text)
{
    return "\"" + winreader::Utf8(text) + "\"";
}

std::string Show(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace twtest

int wmain()
{
    int passed = 0, failed = 0;
    for (const twtest::TTest& test : twtest::tests()) {
        const int before = twtest::g_failures;
        try {
            test.Run();
        } catch (const std::exception& error) {
            twtest::Fail(test.Name, 0, std::string("exception: ") + error.what());
        }
        // A test is judged by comparing the failure count before and after it, so one test can
        // record several failures.
        const bool ok = twtest::g_failures == before;
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", test.Name);
        (ok ? passed : failed) += 1;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
