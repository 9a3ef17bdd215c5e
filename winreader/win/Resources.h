#pragma once

// Resource and control identifiers of the reader.

// The program's icon: the first icon group, which Explorer shows and which the compiler
// replaces with the book's own.
#define IDI_READER 1

#define IDD_ABOUT 100
#define IDC_ABOUT_TITLE 101
#define IDC_ABOUT_AUTHOR 102

#define IDD_OPENBOOK 110
#define IDC_RECENT_LABEL 111
#define IDC_RECENT_LIST 112
#define IDC_BROWSE 113

// Menu commands.
#define IDM_SAVE_CHAPTER 200
#define IDM_PRINT 201
#define IDM_CLOSE 202
#define IDM_COPY 203
#define IDM_SELECT_ALL 204
#define IDM_FIND 205
#define IDM_FIND_NEXT 206
#define IDM_FIND_PREVIOUS 207
#define IDM_ZOOM_IN 208
#define IDM_ZOOM_OUT 209
#define IDM_ZOOM_RESET 210
#define IDM_FIXED_WIDTH 211
#define IDM_PREVIOUS 212
#define IDM_NEXT 213
#define IDM_HELP 214
#define IDM_ABOUT 215

// Controls of the reader's window.
#define IDC_TOOLBAR 300
#define IDC_STATUS 301
#define IDC_CONTENTS_LABEL 302
#define IDC_CONTENTS 303
#define IDC_BAGGAGE_LIST 305
#define IDC_RUN_BAGGAGE 306
#define IDC_SAVE_BAGGAGE 307
#define IDC_SHOW_CHAPTER 308
#define IDC_CHAPTER 309
#define IDC_WITH_CHAPTER 310
#define IDC_FIND_LABEL 311
#define IDC_FIND_EDIT 312
#define IDC_FIND_NEXT 313
#define IDC_FIND_PREVIOUS 314
#define IDC_MATCH_CASE 315
#define IDC_FIND_RESULT 316
#define IDC_RESULTS_LABEL 317
#define IDC_RESULTS 318
#define IDC_TOOLTIP 319
// The buttons beneath a chapter: this number and up, one for each baggage entry.
#define IDC_LINK_FIRST 1000
