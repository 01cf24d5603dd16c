// The built-in table: one row per built-in function, the row number being its id, and
// the tests on an id that do not need the evaluator: its module class, whether a program
// may override it, the ERRCODE class of its errors, and whether it blocks a declared name.
#include "core/builtins.h"

#include <cstddef>
#include <cstring>

#include "core/module.h"
#include "core/symbols.h"

// Turns a built-in's name into an id and the id into its classes. builtin_find hashes the name and
// probes an index that is built from these rows on its first call; the answer is a row number or
// -1. The class tests then look that number up in small range tables through range_value, which
// supplies a default for ids in no range. builtin_name_reserved chains both steps and adds the
// parser's state. Ids are positions, so a row inserted in the middle shifts every later id, and
// the range tables here and the id-keyed handler table of the text built-ins must move with it.
const BuiltinInfo g_builtins[BUILTIN_COUNT + 1] = {
    // core: 0-121
    {"ABS", 1, 1},  // 0
    {"ACOS", 1, 1},  // 1
    {"ANGLE", 2, 2},  // 2
    {"ASIN", 1, 1},  // 3
    {"ATN", 1, 1},  // 4
    {"CEIL", 1, 1},  // 5
    {"COS", 1, 1},  // 6
    {"COSH", 1, 1},  // 7
    {"COT", 1, 1},  // 8
    {"CSC", 1, 1},  // 9
    {"DEG", 1, 1},  // 10
    {"EPS", 1, 1},  // 11
    {"EXP", 1, 1},  // 12
    {"FP", 1, 1},  // 13
    {"INT", 1, 1},  // 14
    {"IP", 1, 1},  // 15
    {"LOG", 1, 1},  // 16
    {"LOG10", 1, 1},  // 17
    {"LOG2", 1, 1},  // 18
    {"MAX", 2, 2},  // 19
    {"MIN", 2, 2},  // 20
    {"MOD", 2, 2},  // 21
    {"PI", 0, 0},  // 22
    {"RAD", 1, 1},  // 23
    {"REMAINDER", 2, 2},  // 24
    {"RND", 0, 0},  // 25
    {"ROUND", 1, 2},  // 26
    {"SEC", 1, 1},  // 27
    {"SGN", 1, 1},  // 28
    {"SIN", 1, 1},  // 29
    {"SINH", 1, 1},  // 30
    {"SQR", 1, 1},  // 31
    {"TAN", 1, 1},  // 32
    {"TANH", 1, 1},  // 33
    {"TRUNCATE", 2, 2},  // 34
    {"MAXNUM", 0, 0},  // 35
    {"TRUE", 0, 0},  // 36
    {"FALSE", 0, 0},  // 37
    {"TIME", 0, 0},  // 38
    {"CHR$", 1, 1},  // 39
    {"LCASE$", 1, 1},  // 40
    {"LEN", 1, 1},  // 41
    {"LTRIM$", 1, 1},  // 42
    {"ASC", 1, 1},  // 43
    {"INSTR", 2, 3},  // 44
    {"STRING$", 2, 2},  // 45
    {"SPACE$", 1, 1},  // 46
    {"RTRIM$", 1, 1},  // 47
    {"STR$", 1, 1},  // 48
    {"UCASE$", 1, 1},  // 49
    {"VAL", 1, 1},  // 50
    {"DATE$", 0, 0},  // 51
    {"TIME$", 0, 0},  // 52
    {"TRIM$", 1, 1},  // 53
    {"LEFT$", 2, 2},  // 54
    {"RIGHT$", 2, 2},  // 55
    {"MID$", 2, 3},  // 56
    {"COMMAND$", 0, 0},  // 57
    {"OS$", 0, 0},  // 58
    {"PROGDIR$", 0, 0},  // 59
    {"ERR$", 0, 0},  // 60
    {"ERRLINE", 0, 0},  // 61
    {"EXEC", 1, 1},  // 62
    {"EXEC$", 1, 1},  // 63
    {"EOF", 1, 1},  // 64
    {"LOF", 1, 1},  // 65
    {"BAND", 2, 2},  // 66
    {"BOR", 2, 2},  // 67
    {"BXOR", 2, 2},  // 68
    {"SHL", 2, 2},  // 69
    {"SHR", 2, 2},  // 70
    {"HEX$", 1, 2},  // 71
    {"BIN$", 1, 2},  // 72
    {"DELAY", 1, 1},  // 73
    {"MILLIS", 0, 0},  // 74
    {"UBOUND", 1, 2},  // 75
    {"LBOUND", 1, 2},  // 76
    {"SIZE", 1, 2},  // 77
    {"ISNUM", 1, 1},  // 78
    {"VERSION$", 0, 0},  // 79
    {"HITRECT", 8, 8},  // 80
    {"FILEEXISTS", 1, 1},  // 81
    {"SPLIT", 2, 3},  // 82
    {"JOIN$", 1, 2},  // 83
    {"REPLACE$", 3, 3},  // 84
    {"CSVREAD", 2, 3},  // 85
    {"CSVLINE$", 1, 2},  // 86
    {"CALLFUNC", 1, 99},  // 87
    {"CALLFUNC$", 1, 99},  // 88
    {"SORT", 1, 2},  // 89
    {"FILES", 2, 3},  // 90
    {"INKEY$", 0, 0},  // 91
    {"FILEREADN", 3, 3},  // 92
    {"FILEWRITEN", 3, 3},  // 93
    {"FILESEEK", 2, 2},  // 94
    {"FILEPOS", 1, 1},  // 95
    {"STRBYTES", 2, 2},  // 96
    {"BYTES$", 2, 2},  // 97
    {"MKDIR", 1, 1},  // 98
    {"RMDIR", 1, 1},  // 99
    {"CHDIR", 1, 1},  // 100
    {"CURDIR$", 0, 0},  // 101
    {"FILESIZE", 1, 1},  // 102
    {"FILEDATE$", 1, 1},  // 103
    {"ISFOLDER", 1, 1},  // 104
    {"COPYFILE", 2, 2},  // 105
    {"FREEFILE", 0, 0},  // 106
    {"ERRCODE", 0, 0},  // 107
    {"GETENV$", 1, 1},  // 108
    {"TOOLTYPE$", 1, 1},  // 109
    {"REXXSEND$", 2, 2},  // 110
    {"UNIXTIME", 0, 0},  // 111
    {"SHA256$", 1, 2},  // 112
    {"HMAC$", 2, 3},  // 113
    {"APPEND", 2, 2},  // 114
    {"INSERT", 3, 3},  // 115
    {"REMOVE", 2, 2},  // 116
    {"FIND", 2, 3},  // 117
    {"PRINTERS", 1, 1},  // 118
    {"PRINTSTYLE", 1, 1},  // 119
    {"SETFILESIZE", 2, 2},  // 120
    {"FILECOPYN", 3, 3},  // 121
    // GUI: 122-139
    {"WINDOW", 1, 6},  // 122
    {"LABEL", 1, 1},  // 123
    {"BUTTON", 1, 2},  // 124
    {"TEXTBOX", 0, 2},  // 125
    {"CHECKBOX", 1, 1},  // 126
    {"SLIDER", 2, 3},  // 127
    {"LISTBOX", 0, 1},  // 128
    {"TIMER", 1, 1},  // 129
    {"RADIO", 1, 2},  // 130
    {"DROPDOWN", 0, 1},  // 131
    {"EDITBOX", 0, 2},  // 132
    {"MENU", 1, 1},  // 133
    {"MENUITEM", 2, 4},  // 134
    {"PROGRESS", 0, 1},  // 135
    {"FRAME", 0, 1},  // 136
    {"GRID", 1, 1},  // 137
    {"TABS", 1, 1},  // 138
    {"PICTURE", 1, 1},  // 139
    // GAME: 140-206
    {"CANVAS", 2, 4},  // 140
    {"DRAWCLEAR", 1, 2},  // 141
    {"DRAWPLOT", 4, 4},  // 142
    {"DRAWLINE", 6, 6},  // 143
    {"DRAWBOX", 6, 7},  // 144
    {"DRAWCIRCLE", 5, 6},  // 145
    {"DRAWSPRITE", 4, 6},  // 146
    {"SPRITEWIDTH", 1, 1},  // 147
    {"SPRITEHEIGHT", 1, 1},  // 148
    {"KEYDOWN", 1, 1},  // 149
    {"MOUSEX", 1, 1},  // 150
    {"MOUSEY", 1, 1},  // 151
    {"MOUSEBUTTON", 1, 1},  // 152
    {"NEXTFRAME", 0, 1},  // 153
    {"DRAWTEXT", 5, 6},  // 154
    {"HITAT", 6, 6},  // 155
    {"HITANY", 6, 7},  // 156
    {"LOADIMAGE", 1, 1},  // 157
    {"FREEIMAGE", 1, 1},  // 158
    {"SPRITE", 3, 5},  // 159
    {"MOVESPRITE", 3, 3},  // 160
    {"RESIZESPRITE", 3, 3},  // 161
    {"SPRITEX", 1, 1},  // 162
    {"SPRITEY", 1, 1},  // 163
    {"SETGROUP", 2, 2},  // 164
    {"REMOVESPRITE", 1, 1},  // 165
    {"DRAWSPRITES", 1, 4},  // 166
    {"HIT", 2, 3},  // 167
    {"HITGROUP", 2, 3},  // 168
    {"SETHITBOX", 2, 5},  // 169
    {"TILEMAP", 4, 4},  // 170
    {"SETTILEIMAGE", 3, 3},  // 171
    {"SETSOLID", 3, 3},  // 172
    {"SETTILE", 4, 4},  // 173
    {"GETTILE", 3, 3},  // 174
    {"SETTILEROW", 3, 3},  // 175
    {"TILEAT", 3, 3},  // 176
    {"DRAWTILES", 2, 5},  // 177
    {"MOVEINMAP", 4, 4},  // 178
    {"LOADFRAMES", 3, 3},  // 179
    {"SETIMAGE", 2, 2},  // 180
    {"SETFLIP", 2, 2},  // 181
    {"LOADMAP", 3, 4},  // 182
    {"SETTILESET", 2, 3},  // 183
    {"MAPWIDTH", 1, 1},  // 184
    {"MAPHEIGHT", 1, 1},  // 185
    {"DRAWMSG", 2, 4},  // 186
    {"DRAWBUTTON", 6, 7},  // 187
    {"DRAWEDIT", 6, 7},  // 188
    {"FINDPATH", 7, 8},  // 189
    {"EDGEAHEAD", 3, 3},  // 190
    {"ISOMAP", 4, 5},  // 191
    {"ISOX", 3, 3},  // 192
    {"ISOY", 3, 3},  // 193
    {"ISOCOL", 3, 3},  // 194
    {"ISOROW", 3, 3},  // 195
    {"SETFADE", 2, 3},  // 196
    {"IMAGE", 2, 3},  // 197
    {"KEYPRESSED", 1, 1},  // 198
    {"MOUSEIN", 1, 1},  // 199
    {"MOUSEPRESSED", 1, 2},  // 200
    {"CANVASWIDTH", 1, 1},  // 201
    {"CANVASHEIGHT", 1, 1},  // 202
    {"DRAWPOLY", 5, 6},  // 203
    {"GETPIXEL", 3, 3},  // 204
    {"RESIZECANVAS", 3, 3},  // 205
    {"SETZOOM", 2, 2},  // 206
    // GUI: 207-290
    {"SHOW", 1, 2},  // 207
    {"HIDE", 1, 1},  // 208
    {"SETTOOLTIP", 2, 2},  // 209
    {"ONCLOSE", 2, 2},  // 210
    {"SETSTYLE", 2, 2},  // 211
    {"SETACCEPT", 2, 2},  // 212
    {"SETSIZE", 3, 3},  // 213
    {"SCREENWIDTH", 0, 0},  // 214
    {"SCREENHEIGHT", 0, 0},  // 215
    {"BARHEIGHT", 0, 0},  // 216
    {"SETTRANSPARENT", 1, 2},  // 217
    {"SETDRAGGABLE", 1, 2},  // 218
    {"WINDOWX", 1, 1},  // 219
    {"WINDOWY", 1, 1},  // 220
    {"MOVEWINDOW", 3, 3},  // 221
    {"GETTEXT$", 1, 1},  // 222
    {"SETTEXT", 2, 2},  // 223
    {"GETVALUE", 1, 1},  // 224
    {"SETVALUE", 2, 2},  // 225
    {"ENABLE", 1, 2},  // 226
    {"DISABLE", 1, 1},  // 227
    {"ADDITEM", 2, 2},  // 228
    {"CLEARITEMS", 1, 1},  // 229
    {"REMOVECONTROL", 1, 1},  // 230
    {"MSGBOX", 1, 4},  // 231
    {"INPUTBOX$", 1, 3},  // 232
    {"FILEDIALOG$", 1, 4},  // 233
    {"TABLE", 1, 2},  // 234
    {"SPINNER", 2, 4},  // 235
    {"STATUSBAR", 0, 1},  // 236
    {"ONCHANGE", 2, 2},  // 237
    {"SETFOCUS", 1, 1},  // 238
    {"ISVISIBLE", 1, 1},  // 239
    {"ITEMCOUNT", 1, 1},  // 240
    {"GETITEM$", 2, 2},  // 241
    {"SETITEM", 3, 3},  // 242
    {"INSERTITEM", 3, 3},  // 243
    {"REMOVEITEM", 2, 2},  // 244
    {"ISSELECTED", 2, 2},  // 245
    {"SETSELECTED", 2, 3},  // 246
    {"GETCELL$", 3, 3},  // 247
    {"SETCELL", 4, 4},  // 248
    {"SORTITEMS", 1, 3},  // 249
    {"GUIWAIT", 1, 1},  // 250
    {"WINDOWWIDTH", 1, 1},  // 251
    {"WINDOWHEIGHT", 1, 1},  // 252
    {"ONRESIZE", 2, 2},  // 253
    {"CLIPBOARD$", 0, 0},  // 254
    {"SETCLIPBOARD", 1, 1},  // 255
    {"TREEVIEW", 0, 0},  // 256
    {"SCROLLBOX", 0, 1},  // 257
    {"ONKEY", 2, 2},  // 258
    {"LASTKEY$", 0, 0},  // 259
    {"ONDROP", 2, 2},  // 260
    {"DROPPED", 1, 1},  // 261
    {"CONTEXTMENU", 1, 1},  // 262
    {"GETCURSOR", 1, 1},  // 263
    {"SETCURSOR", 2, 3},  // 264
    {"SELECTEDTEXT$", 1, 1},  // 265
    {"INSERTTEXT", 2, 2},  // 266
    {"SHOWITEM", 2, 2},  // 267
    {"PRINTIMAGE", 1, 2},  // 268
    {"PRINTDIALOG$", 0, 0},  // 269
    {"ONFOCUS", 2, 2},  // 270
    {"ONLEAVE", 2, 2},  // 271
    {"SPLITTER", 0, 1},  // 272
    {"TOOLBAR", 0, 0},  // 273
    {"SETEDITABLE", 2, 3},  // 274
    {"ONEDIT", 2, 2},  // 275
    {"EDITEDROW", 1, 1},  // 276
    {"EDITEDCOLUMN", 1, 1},  // 277
    {"SETMAXLENGTH", 2, 2},  // 278
    {"COLORDIALOG", 0, 1},  // 279
    {"FONTDIALOG$", 0, 1},  // 280
    {"FOLDERDIALOG$", 0, 2},  // 281
    {"SETWINDOWSTATE", 2, 2},  // 282
    {"WINDOWSTATE$", 1, 1},  // 283
    {"TRAYICON", 1, 2},  // 284
    {"SAVEIMAGE", 2, 2},  // 285
    {"DRAWPART", 8, 8},  // 286
    {"DRAWFILL", 4, 5},  // 287
    {"ONCLICK", 2, 2},  // 288
    {"GUILOOP", 0, 0},  // 289
    {"GUIQUIT", 0, 0},  // 290
    // GPIO: 291-321
    {"I2CFOUND", 1, 1},  // 291
    {"I2CWRITE", 3, 3},  // 292
    {"I2CREAD", 2, 2},  // 293
    {"I2CREAD16", 2, 2},  // 294
    {"I2CSEND", 2, 5},  // 295
    {"I2CRECV", 1, 1},  // 296
    {"I2CSENDN", 3, 3},  // 297
    {"I2CRECVN", 3, 3},  // 298
    {"BME280TEMP", 0, 1},  // 299
    {"BME280HUM", 0, 1},  // 300
    {"BME280PRES", 0, 1},  // 301
    {"DS18B20TEMP", 0, 2},  // 302
    {"DS18B20COUNT", 0, 1},  // 303
    {"VCTEMP", 0, 0},  // 304
    {"VCTEMPMAX", 0, 0},  // 305
    {"VCVOLT", 1, 2},  // 306
    {"VCCLOCK", 1, 2},  // 307
    {"VCTHROTTLED", 0, 0},  // 308
    {"VCBOARD", 0, 0},  // 309
    {"VCFIRMWARE", 0, 0},  // 310
    {"VCSERIAL$", 0, 0},  // 311
    {"VCGPURAM", 0, 0},  // 312
    {"OLEDOPEN", 0, 3},  // 313
    {"OLEDCLS", 0, 0},  // 314
    {"OLEDTEXT", 3, 4},  // 315
    {"OLEDPIXEL", 2, 3},  // 316
    {"OLEDLINE", 4, 5},  // 317
    {"OLEDRECT", 4, 5},  // 318
    {"OLEDSHOW", 0, 0},  // 319
    {"OLEDCONTRAST", 1, 1},  // 320
    {"OLEDPOWER", 1, 1},  // 321
    // SOUND: 322-327
    {"LOADSAMPLE", 1, 1},  // 322
    {"PLAYSAMPLE", 1, 3},  // 323
    {"TONE", 2, 4},  // 324
    {"STOPSOUND", 0, 1},  // 325
    {"SOUNDPLAYING", 0, 1},  // 326
    {"SETVOLUME", 1, 1},  // 327
    // NET: 328-362
    {"HTTPGET$", 1, 2},  // 328
    {"HTTPPOST$", 2, 4},  // 329
    {"HTTPSAVE", 2, 3},  // 330
    {"HTTPSTATUS", 0, 0},  // 331
    {"HTTPHEADER", 0, 2},  // 332
    {"HTTPRESPONSE$", 1, 1},  // 333
    {"HTTPREQUEST$", 2, 5},  // 334
    {"JSON$", 2, 2},  // 335
    {"JSONCOUNT", 2, 2},  // 336
    {"URLENCODE$", 1, 1},  // 337
    {"JSONKEY$", 3, 3},  // 338
    {"JSONSTR$", 1, 1},  // 339
    {"TCPOPEN", 2, 3},  // 340
    {"TCPSERVER", 1, 1},  // 341
    {"NETACCEPT", 1, 1},  // 342
    {"NETSEND", 2, 2},  // 343
    {"NETRECEIVE$", 1, 1},  // 344
    {"NETCONNECTED", 1, 1},  // 345
    {"UDPOPEN", 0, 1},  // 346
    {"UDPSEND", 4, 4},  // 347
    {"NETFROM$", 1, 1},  // 348
    {"NETCLOSE", 1, 1},  // 349
    {"NETSENDN", 3, 3},  // 350
    {"NETRECVN", 3, 3},  // 351
    {"UDPSENDN", 5, 5},  // 352
    {"JSONSPLIT", 3, 3},  // 353
    {"MQTTCONNECT", 2, 7},  // 354
    {"MQTTPUBLISH", 3, 4},  // 355
    {"MQTTSUBSCRIBE", 2, 2},  // 356
    {"MQTTUNSUBSCRIBE", 2, 2},  // 357
    {"MQTTRECEIVE$", 1, 1},  // 358
    {"MQTTTOPIC$", 1, 1},  // 359
    {"ISRETAINED", 1, 1},  // 360
    {"MQTTCONNECTED", 1, 1},  // 361
    {"MQTTCLOSE", 1, 1},  // 362
    // DB: 363-375
    {"DBOPEN", 1, 1},  // 363
    {"DBCLOSE", 1, 1},  // 364
    {"DBEXEC", 2, 99},  // 365
    {"DBQUERY", 2, 99},  // 366
    {"DBNEXT", 1, 1},  // 367
    {"DBFIELDS", 1, 1},  // 368
    {"DBFIELD$", 2, 2},  // 369
    {"DBVALUE$", 2, 2},  // 370
    {"DBVALUE", 2, 2},  // 371
    {"DBROW$", 1, 2},  // 372
    {"DBLASTID", 1, 1},  // 373
    {"DBIMPORT", 3, 4},  // 374
    {"DBEXPORT", 3, 4},  // 375
    // SERIAL: 376-384
    {"SERIALOPEN", 2, 3},  // 376
    {"SERIALSEND", 2, 2},  // 377
    {"SERIALRECEIVE$", 1, 2},  // 378
    {"SERIALLINE$", 1, 2},  // 379
    {"SERIALCOUNT", 1, 1},  // 380
    {"SERIALCLOSE", 1, 1},  // 381
    {"SERIALSENDN", 3, 3},  // 382
    {"SERIALRECVN", 3, 3},  // 383
    {"SERIALPORTS$", 0, 0},  // 384
    {nullptr, 0, 0},
};

namespace {

// A run of ids with both ends included, so a single id is written with first equal to last. What
// value means depends on the table: a module class, a flag or an ERRCODE class.
struct IdRange {
    int first;
    int last;
    int32_t value;
};

// Ids 0-121 are left out on purpose of the lookup: they fall through to MOD_CORE. GUI has two
// entries because the GAME block sits between its two runs of ids, so 139 is GUI, 140 is GAME and
// 207 is GUI again.
const IdRange MODULE_CLASS_RANGES[] = {
    {122, 139, MOD_GUI},   {140, 206, MOD_GAME}, {207, 290, MOD_GUI}, {291, 321, MOD_GPIO},
    {322, 327, MOD_SOUND}, {328, 362, MOD_NET},  {363, 375, MOD_DB},  {376, 384, MOD_SERIAL},
};

// Built-ins that give way when a program defines the same name. INKEY$ (91) is in the first range,
// while FILES (90) just before it is not and keeps its name. An id in no range reads as 0, so a
// new row is not overridable until it is listed here.
const IdRange OVERRIDABLE_RANGES[] = {
    {91, 121, 1},  {213, 213, 1}, {249, 249, 1}, {258, 287, 1},
    {338, 339, 1}, {350, 353, 1}, {360, 360, 1}, {382, 383, 1},
};

// ERRCODE classes: 1 general, 2 files, 3 NET, 4 DB, 5 SERIAL, 6 GPIO, 7 GUI, GAME and
// SOUND, 8 ARexx. Ids not listed are general.
const IdRange ERRCODE_RANGES[] = {
    {64, 65, 2},   {81, 81, 2},   {90, 90, 2},   {92, 95, 2},   {98, 105, 2},
    {110, 110, 8}, {120, 121, 2}, {122, 290, 7}, {291, 321, 6}, {322, 327, 7},
    {328, 362, 3}, {363, 375, 4}, {376, 384, 5},
};

// Returns the value of the first range that holds id. The array is taken by reference so that N is
// deduced from it, and a table can grow without a separate length to keep in step. The ranges
// within each table do not overlap, so their order does not affect the answer.
template <size_t N>
int32_t range_value(const IdRange (&ranges)[N], int id, int32_t otherwise)
{
    // A plain scan is enough, as the longest table has 13 entries.
    for (const IdRange& range : ranges)
        if (id >= range.first && id <= range.last)
            return range.value;
    // Reached for gaps between ranges and also for ids outside the table, such as -1. The default
    // therefore says nothing about whether the id exists; a caller has to rule out a failed lookup
    // first.
    return otherwise;
}

// Open addressing over a power of two well above the row count, so chains stay short.
constexpr uint32_t INDEX_SLOTS = 1024;

// FNV-1a over the bytes of the name up to its terminator. Case counts, here and in the strcmp of
// builtin_find, so a name has to arrive in the capitals the table uses: "abs" does not find ABS. A
// null pointer must not get this far.
uint32_t name_hash(const char* name)
{
    // Unsigned arithmetic wraps at 32 bits by definition, which the multiplication below depends
    // on.
    uint32_t h = 2166136261u;
    // Bytes are read as unsigned so that one above 127 hashes alike whether plain char is signed
    // or not.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++)
        h = (h ^ *p) * 16777619u;
    return h;
}

// Each slot holds a row number of g_builtins, or -1 when it is free. Row numbers end at 384, well
// inside int16_t, and the 385 names fill about 38 percent of the 1024 slots.
struct NameIndex {
    int16_t slots[INDEX_SLOTS];
};

// Enters the rows in id order, each in the first free slot at or after its hash position. If two
// rows had the same name, the lower id would come first in the chain and the later row could not
// be found by name.
NameIndex build_name_index()
{
    NameIndex index;
    // The array starts out uninitialised, and 0 cannot mark a free slot because it is the id of
    // ABS.
    for (int16_t& slot : index.slots)
        slot = -1;
    // Stops before the closing row, whose null name would be dereferenced by name_hash.
    for (int id = 0; id < BUILTIN_COUNT; id++) {
        // The mask keeps the low ten bits, which equals a remainder by 1024 only because the slot
        // count is a power of two. For "PI" the search starts at slot 690.
        uint32_t at = name_hash(g_builtins[id].name) & (INDEX_SLOTS - 1);
        // On a collision the next slot is tried, and the mask wraps 1023 round to 0. The loop ends
        // because there are more slots than rows. builtin_find has to step in exactly the same
        // way, or it would miss displaced names.
        while (index.slots[at] >= 0)
            at = (at + 1) & (INDEX_SLOTS - 1);
        index.slots[at] = static_cast<int16_t>(id);
    }
    return index;
}

// Tells whether the program has defined this name itself, judged by the name lists as they stand
// at the moment of the call. The same name can thus give a different answer at another point of
// the parse.
bool name_claimed_by_program(const char* name)
{
    if (strlist_contains(&g_program_names, name))
        return true;
    // The second list belongs to the module being parsed. The pointer is tested first because it
    // may be null, and then only the program-wide list counts.
    return g_parsing_module && strlist_contains(&g_parsing_module->defined_names, name);
}

}  // namespace

// Gives the id of the built-in with exactly this name, or -1 when there is none or name is null.
// The id can be used directly as an index into g_builtins.
int builtin_find(const char* name)
{
    // A local static is filled once, when control first gets here, and the language makes other
    // threads wait for that to finish. Building it on demand also avoids depending on the
    // initialisation order of other files.
    static const NameIndex index = build_name_index();
    if (!name)
        return -1;
    uint32_t at = name_hash(name) & (INDEX_SLOTS - 1);
    // Follows the chain from the hash position until a free slot. Entries are never removed, so a
    // free slot proves that the name is absent. The strcmp is needed because different names can
    // share a slot or lie in each other's chains.
    for (; index.slots[at] >= 0; at = (at + 1) & (INDEX_SLOTS - 1))
        if (strcmp(g_builtins[index.slots[at]].name, name) == 0)
            return index.slots[at];
    return -1;
}

// Gives MOD_CORE for every id outside the listed ranges, including -1, so a failed builtin_find
// must be caught before this is asked.
int builtin_module_class(int id)
{
    return range_value(MODULE_CLASS_RANGES, id, MOD_CORE);
}

// Gives 1 or 0 for the id alone. Whether the program really has defined the name is a separate
// question, which builtin_name_reserved combines with this one.
int builtin_is_overridable(int id)
{
    return range_value(OVERRIDABLE_RANGES, id, 0);
}

// Ids in the gaps are general: FILEPOS (95) is class 2, STRBYTES (96) is 1 and MKDIR (98) is 2
// again. The classes do not follow the modules one to one, since the range 122-290 covers GUI and
// GAME together, and core ids are split over 1, 2 and 8.
int builtin_errcode_class(int id)
{
    return range_value(ERRCODE_RANGES, id, 1);
}

// A built-in of a class the program does not USE leaves the name free for variables.
int builtin_name_reserved(const char* name)
{
    int id = builtin_find(name);
    // Unknown and null names are free. This exit must come before the class lookup, which would
    // take -1 for a core built-in and report the name as reserved.
    if (id < 0)
        return 0;
    // Both conditions are needed. INKEY$ (91) is free once the program defines it, but ABS (0)
    // stays reserved even then because it is not overridable. This applies whether or not the
    // module class is in use.
    if (builtin_is_overridable(id) && name_claimed_by_program(name))
        return 0;
    int module_class = builtin_module_class(id);
    // The conditional operator binds last, so the whole "or" is what becomes 1 or 0. Core names
    // are settled by the left side without looking at g_use_enabled; HTTPGET$ (328), for example,
    // is reserved only while the entry for MOD_NET is set.
    return module_class == MOD_CORE || g_use_enabled[module_class] ? 1 : 0;
}
