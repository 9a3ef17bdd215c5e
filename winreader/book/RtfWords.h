#pragma once

// The control words the rich-text reader acts on (for the text), the destinations it leaves
// out, and the words that open destinations.

#include <string_view>

namespace winbook::rtf {

// clang-format off
#define TW_WINBOOK_RTF_WORDS(X) \
    X(ansi) X(mac) X(pc) X(pca) X(ansicpg) X(deff) X(uc) X(u) X(upr) X(ud) \
    X(fonttbl) X(f) X(fcharset) X(cpg) X(colortbl) \
    X(listtable) X(list) X(listlevel) X(levelnfc) X(levelnfcn) X(levelstartat) X(leveltext) X(listid) \
    X(listoverridetable) X(listoverride) X(lfolevel) X(listoverridestartat) X(ls) X(ilvl) X(listtext) X(pntext) \
    X(pn) X(pnlvlblt) X(pnlvlbody) X(pnlvlcont) X(pnlvl) X(pndec) X(pnucltr) X(pnlcltr) X(pnucrm) \
    X(pnlcrm) X(pnstart) X(pntxtb) X(pntxta) \
    X(pict) X(bin) X(shppict) X(nonshppict) X(shp) X(shpgrp) X(shpinst) X(shprslt) X(sp) X(sn) X(sv) \
    X(shptxt) X(do) X(dptxbxtext) \
    X(footnote) X(ftnalt) X(chftn) X(ftnstart) X(aftnstart) X(ftnnar) X(ftnnalc) X(ftnnauc) X(ftnnrlc) \
    X(ftnnruc) X(aftnnar) X(aftnnalc) X(aftnnauc) X(aftnnrlc) X(aftnnruc) \
    X(object) X(result) X(field) X(fldinst) X(fldrslt) \
    X(nesttableprops) X(nonesttables) X(defchp) X(defpap) \
    X(par) X(sect) X(line) X(page) X(tab) X(cell) X(row) X(nestcell) X(nestrow) \
    X(lquote) X(rquote) X(ldblquote) X(rdblquote) X(bullet) X(endash) X(emdash) X(enspace) \
    X(emspace) X(qmspace) X(zwj) X(zwnj) X(ltrmark) X(rtlmark) X(zwbo) \
    X(pard) X(plain) X(v) X(intbl) X(itap) \
    X(trowd) X(trleft) X(trgaph) X(cellx) X(clvmgf) X(clvmrg) X(clmgf) X(clmrg) X(clcbpat) X(clbrdrt) \
    X(clbrdrl) X(clbrdrb) X(clbrdrr) X(trbrdrt) X(trbrdrl) X(trbrdrb) X(trbrdrr) X(trbrdrh) X(trbrdrv)

// Destinations whose content is not part of the document's text.
#define TW_WINBOOK_RTF_SKIPPED(X) \
    X(stylesheet) X(info) X(header) X(headerl) X(headerr) X(headerf) X(footer) X(footerl) \
    X(footerr) X(footerf) X(annotation) X(xe) X(tc) X(txe) X(rxe) X(comment) \
    X(private) X(template) X(revtbl) X(filetbl) X(pgdsctbl) X(atnauthor) X(atndate) X(atnid) \
    X(atnicn) X(atnref) X(atntime) X(atrfstart) X(atrfend) X(bkmkstart) X(bkmkend) X(objdata) \
    X(objclass) X(objname) X(picprop) X(blipuid) X(datafield) X(docvar) X(xmlnstbl) \
    X(rsidtbl) X(themedata) X(colorschememapping) X(latentstyles) X(datastore) X(generator) \
    X(operator) X(author) X(title) X(subject) X(keywords) X(doccomm) X(company) X(category) \
    X(manager) X(hlinkbase) X(userprops) X(mmathPr) X(panose) X(falt) X(levelnumbers) \
    X(listname) X(listpicture) X(fchars) X(lchars) X(ftnsep) X(ftnsepc) X(ftncn) X(aftnsep) \
    X(aftnsepc) X(aftncn) X(formfield) X(background) X(wgrffmtfilter) X(passwordhash) \
    X(protusertbl) X(xform) X(pgptbl) X(fname) X(htmltag) X(mhtmltag) \
    X(pnseclvl) X(fldtype) X(ffname) X(ffdeftext) X(oldcprops) X(oldpprops) \
    X(oldtprops) X(oldsprops)
// clang-format on

enum class Kw : unsigned short
{
    Unknown, // a word the reader acts on for formatting only, or not at all
    Skipped,
#define TW_WINBOOK_RTF_ENUM(name) k_##name,
    TW_WINBOOK_RTF_WORDS(TW_WINBOOK_RTF_ENUM)
#undef TW_WINBOOK_RTF_ENUM
};

Kw Keyword(std::string_view word);
// Whether the word opens a destination (so that "\*" before it does not skip its group).
bool IsDestination(Kw kw);
// The character a word stands for, or 0.
char32_t SpecialCharacter(Kw kw);

} // namespace winbook::rtf
