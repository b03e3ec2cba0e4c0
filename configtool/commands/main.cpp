/*
 * Hands the process arguments to kohcfgMain and returns its result.
 */
#include "configtool/commands/ConfigTool.h"

int main(int argc, char** argv) { return kohcfgMain(argc, argv); }
