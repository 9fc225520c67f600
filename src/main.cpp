/*
 * Program entry point; the mode choice and the exit code both come from runProcess.
 */
#include "startmodes.h"

int main(int argc, char** argv)
{
    return runProcess(argc, argv);
}
