/*
 * Maps RTF control words to Kw values and answers two questions about them. Keyword turns a word
 * into a Kw using the X-macro lists in RtfWords.h: words the reader acts on get their own k_
 * value, listed skipped destinations all get Kw::Skipped, and any other word gets Kw::Unknown.
 * IsDestination and SpecialCharacter both take the Kw that Keyword returns.
 */
#include "RtfWords.h"

#include <string>
#include <unordered_map>

namespace winbook::rtf {

Kw Keyword(std::string_view word)
{
    // The table is built once, on the first call. Its keys view the string literals made by #name,
    // so they live as long as the program. emplace leaves an existing key as it is, so a name in
    // both lists would keep its k_ value.
    static const std::unordered_map<std::string_view, Kw> table = [] {
        std::unordered_map<std::string_view, Kw> t;
#define TW_WINBOOK_RTF_ENTRY(name) t.emplace(#name, Kw::k_##name);
        TW_WINBOOK_RTF_WORDS(TW_WINBOOK_RTF_ENTRY)
#undef TW_WINBOOK_RTF_ENTRY
#define TW_WINBOOK_RTF_SKIP(name) t.emplace(#name, Kw::Skipped);
        TW_WINBOOK_RTF_SKIPPED(TW_WINBOOK_RTF_SKIP)
#undef TW_WINBOOK_RTF_SKIP
        return t;
    }();
    // The match is exact and case-sensitive: "par" gives k_par, "stylesheet" gives Skipped, and
    // "Par" gives Unknown.
    const auto it = table.find(word);
    return it == table.end() ? Kw::Unknown : it->second;
}

bool IsDestination(Kw kw)
{
    // Kw::Skipped and Kw::Unknown fall to default and give false.
    switch (kw) {
    case Kw::k_fonttbl:
    case Kw::k_colortbl:
    case Kw::k_listtable:
    case Kw::k_listoverridetable:
    case Kw::k_list:
    case Kw::k_listlevel:
    case Kw::k_leveltext:
    case Kw::k_listoverride:
    case Kw::k_listtext:
    case Kw::k_pntext:
    case Kw::k_pn:
    case Kw::k_pntxtb:
    case Kw::k_pntxta:
    case Kw::k_pict:
    case Kw::k_shppict:
    case Kw::k_object:
    case Kw::k_result:
    case Kw::k_field:
    case Kw::k_fldinst:
    case Kw::k_fldrslt:
    case Kw::k_nesttableprops:
    case Kw::k_defchp:
    case Kw::k_defpap:
    case Kw::k_ud:
    case Kw::k_upr:
    case Kw::k_shp:
    case Kw::k_shpgrp:
    case Kw::k_shpinst:
    case Kw::k_shprslt:
    case Kw::k_sp:
    case Kw::k_sn:
    case Kw::k_sv:
    case Kw::k_shptxt:
    case Kw::k_do:
    case Kw::k_dptxbxtext:
    case Kw::k_footnote:
        return true;
    default:
        return false;
    }
}

char32_t SpecialCharacter(Kw kw)
{
    // The results are Unicode code points; for example, \emdash gives 0x2014. Other words give 0,
    // and no listed word maps to 0.
    switch (kw) {
    case Kw::k_lquote:
        return 0x2018;
    case Kw::k_rquote:
        return 0x2019;
    case Kw::k_ldblquote:
        return 0x201C;
    case Kw::k_rdblquote:
        return 0x201D;
    case Kw::k_bullet:
        return 0x2022;
    case Kw::k_endash:
        return 0x2013;
    case Kw::k_emdash:
        return 0x2014;
    case Kw::k_enspace:
        return 0x2002;
    case Kw::k_emspace:
        return 0x2003;
    case Kw::k_qmspace:
        return 0x2005;
    case Kw::k_zwj:
        return 0x200D;
    case Kw::k_zwnj:
        return 0x200C;
    case Kw::k_ltrmark:
        return 0x200E;
    case Kw::k_rtlmark:
        return 0x200F;
    case Kw::k_zwbo:
        return 0x200B;
    default:
        return 0;
    }
}

} // namespace winbook::rtf
