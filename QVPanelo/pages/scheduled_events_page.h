// The scheduled events page: the schedule of one of the terminal application's
// events in scheduled_events, and its hand-over to the application through a
// row of pushmessages.
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"

// One event for the length of one request. The texts are kept whole, as
// stored or typed.
struct ScheduledEvent {
  std::string event;  // the key by which the event's row is read and written
  bool crontab_enabled = false;
  std::string minute;
  std::string hour;
  std::string day_of_month;
  std::string month;
  std::string day_of_week;
  int32_t on_startup_order = 0;
};

// The selection view: a GET form with a select of every event, then the
// empty divEvent. Raises the query's failure after its first four lines.
void WriteEventSelection(EXTENSION_CONTROL_BLOCK* request, const std::string& selected);

// Carries out a POST (save, or hand-over with postEvent=1), then writes the
// editor view. A GET for a name without a row writes a notice instead.
void WriteEventEditor(EXTENSION_CONTROL_BLOCK* request, const std::string& name);

// Fills every field from the eight cells from first on, in the column order of
// scheduled_events; a NULL cell reads as the empty text (0 for the order).
void EventFromRow(ScheduledEvent& record, char** cells, int32_t first);

// Fills every field from the posted form and the given name. The request is
// not read: the body parameters come through GetPostParam.
void EventFromForm(ScheduledEvent& record, EXTENSION_CONTROL_BLOCK* request, const std::string& name);

// Writes the record's schedule into the event's rows; true when there was
// such a row, false when none has the record's name (nothing is written).
// Raises the database layer's failure.
bool UpdateScheduledEvent(ScheduledEvent record);

// Inserts the pushmessages row that asks the application to run the event
// now; true, or raises the database layer's failure.
bool PostScheduledEvent(ScheduledEvent record);
