#pragma once
// The side configuration file's settings now live in settings/; this name is
// kept for the authoring tool, which includes it for the number parsers.

#include "format/number_text.h"
#include "settings/side_file_settings.h"
