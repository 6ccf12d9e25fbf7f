// Frame store: the toolpath as 16-byte records in the temporary file KDR.TMP.
#pragma once
#include <cstdint>
#include <string>

// One frame as stored: little-endian, no gaps, 16 bytes.
struct KDR_REC {
    float x, y, z;  // model coordinates
    int16_t feed;   // feed of the move ending here, rounded ties to even
    uint8_t tool;   // cutter number 1 .. 40 (0 in record 0)
    uint8_t kind;   // 0 rapid, 1 feed, 2 clockwise, 3 counter-clockwise
};
static_assert(sizeof(KDR_REC) == 16, "frame record must be 16 bytes");

extern int32_t KDR_COUNT;  // frames 1 .. KDR_COUNT are the loaded toolpath; written only here
// Changes with every write to the store (a record, the count): a cache of anything drawn or
// computed from the frames keeps the generation it was made at and is stale once it differs.
extern uint64_t KDR_GENERATION;

// Creates KDR.TMP in the current directory (or the temporary directory when that
// is not writable), record 0 all zero, KDR_COUNT = 0.
void KDR_INIT();
// As KDR_INIT, the store a file without a name in os_dir, which no end of the program, not even
// a kill, can leave behind; false (errno set, no store) where the file system makes none.
bool KDR_INIT_NAMELESS(const std::string &os_dir);
// Writes record n; feed is rounded to the nearest integer (ties to even) and
// clamped to -32768 .. 32767; kind and tool keep their low bytes.
void KDR_PUT(int32_t n, float x, float y, float z, float feed, int kind, int tool);
// Writes records first .. first + count - 1 with the points (x[k], y[k], z) and the same feed,
// kind and tool, exactly as count calls of KDR_PUT would (a reader's arc chords).
void KDR_PUT_RUN(int32_t first, int count, const float *x, const float *y, float z, float feed, int kind, int tool);
// Appends one frame after KDR_COUNT (as KDR_PUT writes it); false, storing nothing, when the
// 32-bit frame counter is full.
bool KDR_APPEND(float x, float y, float z, float feed, int kind, int tool);
// Appends count frames as KDR_PUT_RUN writes them; the frames stored (fewer when the counter
// would overflow).
int KDR_APPEND_RUN(int count, const float *x, const float *y, float z, float feed, int kind, int tool);
// Empties the toolpath: KDR_COUNT = 0 (the file keeps its records until they are written over).
void KDR_CLEAR();
// Frames 1 .. n stay the toolpath (n from 0 to KDR_COUNT): the ones after n are forgotten.
void KDR_TRUNCATE(int32_t n);
// Reads record n.
void KDR_GET(int32_t n, float &x, float &y, float &z, float &feed, int &kind, int &tool);
// Point and tool of the last frame, for a reader that continues where the previous
// file of the program ended; false (nothing changed) while the store is empty.
bool KDR_LAST(float pos[3], int &tool);
// Toolpath length and machining time (length / feed summed) over 1 .. KDR_COUNT.
void KDR_TOTALS(float &length, float &time);
// What a load asks of all the frames at once: the totals and the plan extents.
struct KDR_SURVEY_T {
    float length, time;          // as KDR_TOTALS gives them (0 with no frames)
    float xlo, xhi, ylo, yhi;    // smallest and largest x and y of frames 1 .. KDR_COUNT
};
// The survey of frames 1 .. KDR_COUNT from one walk over them, kept until the frames change.
const KDR_SURVEY_T &KDR_SURVEY();
// Writes cached records to the file so another process can read it.
void KDR_FLUSH();
// Closes KDR.TMP and deletes it where KDR_INIT created it.
void KDR_DONE();
// While a reader reads a file, the shell points this at the file's count of lines read, and
// every frame written meanwhile keeps that number as its source line; nullptr otherwise.
extern const int32_t *KDR_LINE_SOURCE;
// The 1-based line of its file that frame n was read from; 0 when no reader wrote it.
int32_t KDR_LINE(int32_t n);
// The number in the program (0 the first file, 1 NAME-A ...) of the file being read, kept by
// every frame written with a line source, as its line is.
extern int KDR_FILE_SOURCE;
// The file number frame n was read from; -1 when no reader wrote it.
int KDR_FILE(int32_t n);
// Called with the record number each time a write enters another window of 65536 records,
// so that whoever loads a program can tell how far it got; nullptr (the default) for none.
extern void (*KDR_GROW_HOOK)(int32_t n);
// Full path of the frame store file (for messages and tests); empty once detached.
const std::string &KDR_PATH();
// Takes KDR.TMP's name away, the store kept by its open descriptor alone: a run killed
// before it ends then leaves no file behind. False when the name could not be removed.
bool KDR_DETACH();
