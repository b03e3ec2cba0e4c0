/*
 * Passes arguments and environment to kohwebxMain(), whose result becomes the exit status.
 */
#include "helpcgi/FrontEnd.h"

int main(int argc, char** argv, char** envp) { return kohwebxMain(argc, argv, envp); }
