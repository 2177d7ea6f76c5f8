#pragma once

// Runs the whole program; main() only calls this.
int runOvisto(int argc, char** argv);
