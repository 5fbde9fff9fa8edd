// The process's command line as one text, as the program was started: the
// program name first, then its arguments, each in double quotes.
#pragma once

#include <string>

// The command line in UTF-8 (the wide form); empty until the program's
// entry sets it.
std::string processCommandLine();
void setProcessCommandLine(const std::string& utf8);

// The command line of a program name and its arguments: each part in double
// quotes (so that a reader that strips an argument's first and last
// character gets it back whatever it holds), parts separated by one blank.
std::string joinCommandLine(int argc, const char* const* argv);
