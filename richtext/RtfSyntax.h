#pragma once

// The RTF reader's vocabulary: the control words it acts on, the destinations it leaves out,
// and the field instructions it understands. Internal to the reader.

#include <QString>

#include <string_view>

namespace Rtf::detail {

// clang-format off
#define TW_RTF_KEYWORDS(X) \
    X(rtf) X(ansi) X(mac) X(pc) X(pca) X(ansicpg) X(deff) X(uc) X(u) X(upr) X(ud) \
    X(fonttbl) X(f) X(fcharset) X(cpg) X(colortbl) X(red) X(green) X(blue) \
    X(listtable) X(list) X(listlevel) X(levelnfc) X(levelnfcn) X(levelstartat) X(leveltext) X(listid) \
    X(listoverridetable) X(listoverride) X(lfolevel) X(listoverridestartat) X(ls) X(ilvl) X(listtext) X(pntext) \
    X(pn) X(pnlvlblt) X(pnlvlbody) X(pnlvlcont) X(pnlvl) X(pndec) X(pnucltr) X(pnlcltr) X(pnucrm) \
    X(pnlcrm) X(pnstart) X(pntxtb) X(pntxta) \
    X(pict) X(pngblip) X(jpegblip) X(emfblip) X(wmetafile) X(dibitmap) X(wbitmap) X(macpict) \
    X(pmmetafile) X(picw) X(pich) X(picwgoal) X(pichgoal) X(picscalex) X(picscaley) X(piccropl) \
    X(piccropr) X(piccropt) X(piccropb) X(picbmp) X(picbpp) X(wbmbitspixel) X(wbmplanes) \
    X(wbmwidthbytes) X(bin) X(shppict) X(nonshppict) X(shp) X(shpgrp) X(shpinst) X(shprslt) X(sp) X(sn) X(sv) \
    X(shptxt) X(do) X(dptxbxtext) \
    X(footnote) X(ftnalt) X(chftn) X(ftnstart) X(aftnstart) X(ftnnar) X(ftnnalc) X(ftnnauc) X(ftnnrlc) \
    X(ftnnruc) X(aftnnar) X(aftnnalc) X(aftnnauc) X(aftnnrlc) X(aftnnruc) \
    X(object) X(objw) X(objh) X(result) X(field) X(fldinst) X(fldrslt) \
    X(nesttableprops) X(nonesttables) X(defchp) X(defpap) \
    X(par) X(sect) X(line) X(page) X(tab) X(cell) X(row) X(nestcell) X(nestrow) \
    X(lquote) X(rquote) X(ldblquote) X(rdblquote) X(bullet) X(endash) X(emdash) X(enspace) \
    X(emspace) X(qmspace) X(zwj) X(zwnj) X(ltrmark) X(rtlmark) X(zwbo) \
    X(pard) X(plain) X(trowd) \
    X(b) X(i) X(ul) X(ulnone) X(uld) X(uldash) X(uldashd) X(uldashdd) X(uldb) X(ulhwave) X(ulldash) \
    X(ulth) X(ulthd) X(ulthdash) X(ulthdashd) X(ulthdashdd) X(ulthldash) X(ululdbwave) X(ulw) \
    X(ulwave) X(strike) X(striked) X(cf) X(cb) X(highlight) X(chcbpat) X(super) X(sub) \
    X(nosupersub) X(up) X(dn) X(protect) X(v) X(disabled) X(fs) \
    X(ql) X(qr) X(qc) X(qj) X(qd) X(fi) X(li) X(ri) X(lin) X(rin) X(sb) X(sa) X(sl) X(slmult) \
    X(intbl) X(itap) X(pagebb) X(tx) X(tqr) X(tqc) X(tqdec) X(tb) \
    X(stylesheet) X(s) X(outlinelevel) \
    X(trleft) X(trgaph) X(cellx) X(clvmgf) X(clvmrg) X(clmgf) X(clmrg) X(clcbpat) X(clbrdrt) \
    X(clbrdrl) X(clbrdrb) X(clbrdrr) X(trbrdrt) X(trbrdrl) X(trbrdrb) X(trbrdrr) X(trbrdrh) \
    X(trbrdrv) X(brdrnone) X(brdrnil)

// Destinations whose content is not part of the document's text.
#define TW_RTF_SKIPPED(X) \
    X(info) X(header) X(headerl) X(headerr) X(headerf) X(footer) X(footerl) \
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

enum class Kw : quint16
{
    Unknown,
    Skipped,
#define TW_RTF_ENUM(name) k_##name,
    TW_RTF_KEYWORDS(TW_RTF_ENUM)
#undef TW_RTF_ENUM
};

// The control word of a name (without its backslash); Kw::Unknown for a word the reader
// does not act on.
Kw keyword(std::string_view word);

// The link target of a HYPERLINK field instruction ("#anchor" for a place in the document),
// or empty for other fields.
QString hyperlinkTarget(const QString& instruction);

} // namespace Rtf::detail
