# The sources of the Windows reader's book core, relative to this folder: standard C++ and
# zlib only, built for Windows by the reader's own build and natively (tarnwick_winbook) for
# the tests.
set(TW_WINBOOK_SOURCES
    WinBook.h
    Text.cpp Text.h
    ZipReader.cpp ZipReader.h
    Baggage.cpp Baggage.h
    Book.cpp
    BookDump.cpp
    ChapterText.cpp
    CodePages.cpp CodePages.h CodePageTables.cpp
    RtfModel.h
    RtfWords.cpp RtfWords.h
    RtfParts.cpp RtfParts.h
    RtfReader.cpp
    RtfLayout.cpp
)
