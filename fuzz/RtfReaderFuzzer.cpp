// Feeds arbitrary bytes to the RTF reader, writes what it read and reads that again: nothing
// may crash, hang or run out of memory, and our own output must always read.
//
// Run (from a build folder configured with TW_BUILD_FUZZERS=ON):
//   ./bin/rtf_reader_fuzzer -dict=../fuzz/rtf.dict -max_len=65536 corpus/ ../../shared/fixtures/rtf/

#include "platform/Errors.h"
#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Documents need fonts, and fonts an application. It lives as long as the process: the
    // fuzzer ends by exit().
    static int argc = 1;
    static char name[] = "rtf_reader_fuzzer";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument document;
    try {
        Rtf::read(bytes, document);
    } catch (const TFormatError&) {
        return 0; // not RTF at all
    }
    (void)RichText::toPlainTextBytes(document);
    const QByteArray written = Rtf::write(document);
    QTextDocument again;
    Rtf::read(written, again); // throws, and so fails, if our own output were no RTF
    if (RichText::visibleText(again) != RichText::visibleText(document))
        std::abort(); // what we write must read back as the same text
    return 0;
}
