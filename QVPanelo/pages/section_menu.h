// The opening of the configuration page: the bar of sections, and the script
// that checks the form's values before it is sent.
#pragma once

#include <string>

#include "platform.h"

// Writes the heading and one link per configuration section, the selected one
// marked active. The selected section is the query parameter "section", or the
// first section when that is empty; it is returned as given, also when no
// section has that name. Raises the database layer's failure of the sections
// query, after the heading.
std::string WriteSectionMenu(EXTENSION_CONTROL_BLOCK* request);

// Writes the script that defines Validate() for the loaded values: the range
// rules of Integer and Decimal values and the expressions of String values
// that the user may read and write. Needs read_denied and write_denied set.
void WriteValidationScript(EXTENSION_CONTROL_BLOCK* request);
