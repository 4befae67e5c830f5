// A test program that its time limit ends: it makes a temporary folder as the tests do (TempDir),
// writes the folder's path into the file named by its argument, and waits to be killed.
#include "TempDir.h"

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    kxtest::TempDir dir;
    kxtest::WriteFile(argv[1], dir.path().string());
    for (;;)
        pause();
}
