/*
 * Hands the command line to runOvisto() and returns its result as exit status.
 */
#include "app/AppMain.h"

int main(int argc, char** argv) { return runOvisto(argc, argv); }
