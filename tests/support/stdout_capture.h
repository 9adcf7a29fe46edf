// Standard output captured as the bytes the game wrote: gtest's own capture
// reads them back as text, which on Windows turns each "\r\n" into "\n".
#pragma once

#include <string>

// From now on standard output goes to a file of the test's own...
void BeginStdoutCapture();
// ...until this puts it back and returns what was written, byte for byte.
std::string EndStdoutCapture();
