// EPD records: reading a record into a job, the record operations, and
// writing the solution of a job back into its record.
#pragma once

#include "board/board.h"
#include "moves/movelist.h"

struct Job;
struct Worker;

inline constexpr int EPD_BOARD_SIZE = 81;
inline constexpr int EPD_SIDE_SIZE = 2;
inline constexpr int EPD_CASTLE_SIZE = 5;
inline constexpr int EPD_EP_SIZE = 3;
inline constexpr int EPD_MAX_OPS = 60;
inline constexpr int EPD_OPCODE_SIZE = 16;
inline constexpr int EPD_TEXT_SIZE = 4096;
inline constexpr int EPD_MAX_TOKENS = 4096;

struct EpdOp {
    char opcode[EPD_OPCODE_SIZE]; // at most 15 characters
    int operand;                  // offset into e_text, 0 for none
};

// One record; a field token longer than its field is cut.
struct EpdRecord {
    char e_board[EPD_BOARD_SIZE];
    char e_side[EPD_SIDE_SIZE];
    char e_castle[EPD_CASTLE_SIZE];
    char e_ep[EPD_EP_SIZE];
    int e_nops;
    int e_textlen;
    EpdOp e_ops[EPD_MAX_OPS];
    char e_text[EPD_TEXT_SIZE]; // offset 0 is the shared empty text
};

void epd_clear(EpdRecord* rec);

// First entry with exactly this opcode, or null.
EpdOp* epd_find(EpdRecord* rec, const char* name);
// Operand text of the first entry with this opcode; null when there is no
// such entry or it has no operand.
const char* epd_operand(EpdRecord* rec, const char* name);
// An existing entry keeps its place and loses its operand; otherwise a new
// entry is appended (null when the record is full).
EpdOp* epd_put(EpdRecord* rec, const char* name);
// Returns 0 when the text does not fit into the text area.
int epd_set_operand(EpdRecord* rec, EpdOp* op, const char* text);
int epd_put_number(EpdRecord* rec, const char* name, double value);
void epd_delete(EpdRecord* rec, const char* name);

// 1 valid record, 0 no record (empty, comment or errors), -1 end of input.
int epd_parse(EpdRecord* rec, const char* line);
// Nonzero when a job is complete or reading has to stop.
int epd_read_line(const char* line, Job* j, Board* b, EpdRecord* rec, int default_depth, int* depth);
// Depth of the record (0: not to be solved); sets job.ana_mode.
int epd_depth(EpdRecord* rec, int default_depth);

// Writes the solution of a job solved in n moves into rec and prints it
// (rec may be null: the principal variation is built all the same); lost is 1
// after the proof that the side to move loses, first the key moves, moves the
// executed moves. Returns the seconds since the job started, taken after the
// principal variation was built (by the analyses of w).
double epd_result(Worker& w, Board* b, EpdRecord* rec, int n, int lost, Move* first, double moves);
void epd_print(EpdRecord* rec);
// The record for the position after move m of the side to move on b.
void epd_copy_for_move(const EpdRecord* src, Board* b, Move* m, EpdRecord* dst);
void epd_put_board(const Board* b, EpdRecord* rec);
