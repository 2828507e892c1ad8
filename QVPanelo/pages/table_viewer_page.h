// The table inspector: the tables of the terminal database, and the first
// 1000 rows of one of them. The page only reads.
#pragma once

#include <string>

#include "platform.h"

// The tables that the inspector neither lists nor shows, separated by "|".
// Names compare exactly: case counts and no blank is trimmed.
extern const char g_excludedTables[];

// The names of g_excludedTables as the value list of an SQL IN clause: each a
// quoted literal, joined by commas.
std::string QuotedExcludedTables();

// The selection view: the heading, the opened GET form with a select of the
// listed tables in byte order, then the empty divTable. The form stays open.
void WriteTableSelection(EXTENSION_CONTROL_BLOCK* request, const std::string& quotedList, const std::string& selected);

// The contents view of a table that the caller has admitted: its column names
// and at most its first 1000 rows, every cell HTML-escaped.
void WriteTableContents(EXTENSION_CONTROL_BLOCK* request, const std::string& name);
