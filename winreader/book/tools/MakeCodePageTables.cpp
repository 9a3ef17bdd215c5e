// Writes CodePageTables.cpp: every single-byte code page that rich-text chapters may name,
// byte by byte, as the Linux reader's converters (platform/CodePages) decode it, so that the
// Windows reader reads \'hh bytes alike without a converter of its own.
//
//   make_winbook_code_pages > winreader/book/CodePageTables.cpp
#include "platform/CodePages.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cstdio>
#include <vector>

int main()
{
    std::vector<int> codePages = {437,  708,  737,  775,   850,   852,   855,   857,   860,   861,  862,
                                  863,  864,  865,  866,   869,   874,   1250,  1251,  1253,  1254, 1255,
                                  1256, 1257, 1258, 10000, 10006, 10007, 10029, 10081, 20866, 21866};
    for (int cp = 28591; cp <= 28606; ++cp)
        codePages.push_back(cp);
    std::printf("// The single-byte code pages a rich-text chapter may name, byte by byte, as the Linux\n"
                "// reader's converters decode them (bytes a code page leaves undefined read as U+FFFD).\n"
                "// Made by tools/MakeCodePageTables.cpp; do not edit by hand.\n\n"
                "#include \"CodePages.h\"\n\nnamespace winbook::codepages {\nnamespace {\n");
    std::vector<std::pair<int, bool>> written;
    for (const int cp : codePages) {
        CodePages::TDecoder decoder(cp);
        char16_t table[256];
        // A code page without a converter reads as Windows-1252, as on Linux.
        const QByteArray name = CodePages::converterName(cp);
        bool known = !name.isEmpty() && QStringDecoder(name.constData()).isValid();
        for (int b = 0; b < 256 && known; ++b) {
            const char byte = char(b);
            const QString text = decoder.decode(QByteArrayView(&byte, 1));
            known = text.size() == 1;
            table[b] = known ? text[0].unicode() : 0;
        }
        if (!known) continue;
        bool full = false;
        for (int b = 0; b < 128; ++b)
            full = full || table[b] != (b == 0x1A ? 0xFFFD : b);
        std::printf("constexpr char16_t k%d[] = {", cp);
        for (int b = full ? 0 : 128, n = 0; b < 256; ++b, ++n)
            std::printf("%s0x%04X,", n % 12 == 0 ? "\n    " : " ", unsigned(table[b]));
        std::printf("\n};\n");
        written.emplace_back(cp, full);
    }
    std::printf("\n} // namespace\n\nconst TSingleByteTable* SingleByteTable(int codePage)\n{\n"
                "    static const TSingleByteTable tables[] = {\n");
    for (const auto& [cp, full] : written)
        std::printf("        {%d, %s, k%d},\n", cp, full ? "true" : "false", cp);
    std::printf("    };\n    for (const TSingleByteTable& table : tables)\n"
                "        if (table.CodePage == codePage) return &table;\n    return nullptr;\n}\n\n"
                "} // namespace winbook::codepages\n");
    return 0;
}
