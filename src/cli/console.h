// What the command line needs of its system, with an implementation for each (console_posix.cpp,
// console_win32.cpp). Each also holds the program's entry point, which hands convert_main its
// arguments in UTF-8.
#pragma once

#include <string>

// The program itself, with arguments in UTF-8 (pairfold_convert.cpp).
int convert_main(int argc, char** argv);

// Gives the C library's option parser `name` (which lasts as long as the program) as the program's
// name in its messages, where it takes that name from elsewhere than the argv it parses.
void name_the_program(char* name);

// Sets up the standard streams before anything is written: their bytes are the program's own
// everywhere, and past a file-size limit a write fails as any failed write does.
void prepare_console();

// Writes `text`, UTF-8, to standard error as it reads right there: on a terminal in its own terms,
// redirected as the bytes themselves.
void write_error(const std::string& text);

// The system's number for the last failed write of standard output.
int output_error();

// Lets the stop requests of the terminal and the system (Ctrl+C, a termination) stop the run
// (stop.h). One ignored when the program started stays ignored.
void catch_stop_signals();

// Whether such a request came.
bool stop_was_asked();

// Ends the program as the request that stopped it would have, printing nothing.
[[noreturn]] void end_by_stop();
