/*
 * Defines a namespace-scope RString, distinct from the member ToolSettings::fromDirectory.
 */
#include "configtool/run/ToolSettings.h"

RString fromDirectory;
