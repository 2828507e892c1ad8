// The form control of one configuration value.
#pragma once

#include <string>

#include "pages/config_values.h"

// The HTML of the record's control, chosen by its type and named by its key
// (a List checkbox by key and option text), disabled when write_denied is set.
// Every text from the record is HTML-escaped, so the browser shows and sends
// back exactly the stored text. A CryptedString control never carries the
// value; a value of no type is its escaped text alone.
std::string RenderValueControl(const ConfigValue& record);
