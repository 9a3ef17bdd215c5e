// One libFuzzer target: TW_FUZZ_TARGET names the entry function (see FuzzEntries.h).
//
// Run from a build folder configured with TW_BUILD_FUZZERS=ON, for example:
//   nice -n 19 ./bin/zip_fuzzer -dict=../fuzz/zip.dict -max_len=65536 corpus/ starts/zip/
// Starting inputs: ./bin/make_fuzz_inputs starts/ writes a folder of small inputs per target.

#include "fuzz/FuzzEntries.h"

#include <QGuiApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    // Documents need fonts, and fonts an application; the passwords file is found beside
    // the program. The application lives as long as the process: the fuzzer ends by exit().
    static int argc = 1;
    static char* args[] = {(*argv)[0], nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QGuiApplication(argc, args);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzEntries::Entry entry = FuzzEntries::EntryFor(QStringLiteral(TW_FUZZ_TARGET));
    if (!entry) std::abort();
    entry(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
