/*
 * Entry point that hands the command line to RunVocora and returns its exit code.
 */
#include "app/unApplication.h"

int main(int argc, char **argv)
{
    return RunVocora(argc, argv);
}
