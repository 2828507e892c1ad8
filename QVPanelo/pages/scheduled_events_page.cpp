#include "pages/scheduled_events_page.h"

#include <stdexcept>

#include "frame/database.h"
#include "frame/output.h"
#include "frame/request_params.h"
#include "frame/text_utils.h"
#include "pages/pages.h"

namespace {

// The columns that EventFromRow reads, by position, from every row.
constexpr int32_t kEventColumns = 8;

constexpr char kSavedAlert[] =
    "<div class=\"form-group alert alert-success\" role=\"alert\">Event saved succesfully.</div>";
constexpr char kPostedAlert[] =
    "<div class=\"form-group alert alert-success\" role=\"alert\">Event posted succesfully.</div>";
// A save for a name without a row (deleted meanwhile, or a made-up request)
// changes nothing, and says so.
constexpr char kNotSavedAlert[] =
    "<div class=\"form-group alert alert-danger\" role=\"alert\">There is no scheduled event with this name: "
    "nothing was saved.</div>";
// A GET for a name without a row has nothing to fill the form with.
constexpr char kNoSuchEvent[] =
    "<div class=\"col-lg-6\"><div class=\"form-group alert alert-warning\" role=\"alert\">"
    "There is no scheduled event with this name.</div></div>";

std::string CellText(char** cells, int32_t index) { return cells[index] != nullptr ? cells[index] : ""; }

// One text field of the form, its value escaped so that what the browser
// sends back on the next save is exactly the stored text.
std::string TextField(const char* name, const char* label, const std::string& value) {
  return Compose(
      "<div class=\"form-group\"><label for=\"%s\" class=\"control-label\">%s</label><input type=\"text\" "
      "name=\"%s\" style=\"width: auto;\" value=\"%s\" class=\"form-control\"></div>",
      {name, label, name, HtmlEscape(value)});
}

}  // namespace

void ScheduledEventsPage(EXTENSION_CONTROL_BLOCK* request, std::string, int32_t) {
  std::string event = GetQueryParam("event");
  if (event.empty() && !IsPost(request)) {
    WriteEventSelection(request, event);
    return;
  }
  WriteEventEditor(request, event);
}

void WriteEventSelection(EXTENSION_CONTROL_BLOCK* request, const std::string& selected) {
  WriteFormatted(request, "<h2 align=\"left\">Scheduled events</h2>");
  WriteFormatted(request, "<hr/>");
  WriteFormatted(request, "<FORM id=eventSelectionForm method=GET action=\"\">");
  WriteFormatted(request, "<input type=\"hidden\" name=\"page\" value=\"SCHEDULED_EVENTS\">");
  ResultTable events = DbQuery("SELECT event FROM scheduled_events");
  WriteFormatted(
      request, "<p align=\"left\"><select id=\"event\" name=\"event\" class=\"form-control\" style=\"width: auto;\">");
  WriteFormatted(request, "<option value=\"0\">- Select event -</option>");
  for (int32_t row = 1; row <= events.rows(); ++row) {
    std::string name = events.text(row, 0);
    std::string shown = HtmlEscape(name);
    WriteFormatted(request,
                   Compose("<option value=\"%s\" %s>%s</option>", {shown, name == selected ? "selected" : "", shown}));
  }
  WriteFormatted(request, "</select></p>");
  WriteFormatted(request, "</form><div id=\"divEvent\"></div>");
}

void WriteEventEditor(EXTENSION_CONTROL_BLOCK* request, const std::string& name) {
  ScheduledEvent record;
  bool found = false;
  {
    ResultTable rows = DbQuery("SELECT * FROM scheduled_events WHERE event = " + SqlLiteral(name));
    if (rows.rows() > 0) {
      // Fewer columns would make the row's cells run into the next row's.
      if (rows.cols() < kEventColumns) {
        throw std::runtime_error("The table scheduled_events has fewer than eight columns.");
      }
      EventFromRow(record, rows.cells(), rows.cols());
      found = true;
    }
  }
  bool post = GetQueryParam("postEvent") == "1";

  const char* outcome = nullptr;
  if (IsPost(request)) {
    EventFromForm(record, request, name);
    if (post) {
      PostScheduledEvent(record);
      outcome = kPostedAlert;
    } else {
      outcome = UpdateScheduledEvent(record) ? kSavedAlert : kNotSavedAlert;
    }
  } else if (!found) {
    WriteFormatted(request, kNoSuchEvent);
    return;
  }

  WriteFormatted(
      request,
      "<div class=\"col-lg-6\"><form id=\"eventsForm\" method=\"POST\" action=\"\" class=\"form-horizontal\">");
  bool checked = record.crontab_enabled || GetPostParam("crontab_enabled") == "on";
  WriteFormatted(request, Compose("<div class=\"form-group\"><div class=\"checkbox\"><label><input type=\"checkbox\" "
                                  "name=\"crontab_enabled\" class=\"checkbox\" %s> Crontab enabled</label></div></div>",
                                  {checked ? "checked" : ""}));
  WriteFormatted(request, TextField("minute", "Minute", record.minute));
  WriteFormatted(request, TextField("hour", "Hour", record.hour));
  WriteFormatted(request, TextField("day_of_month", "Day of month", record.day_of_month));
  WriteFormatted(request, TextField("month", "Month", record.month));
  WriteFormatted(request, TextField("day_of_week", "Day of week", record.day_of_week));
  WriteFormatted(request,
                 Compose("<div class=\"form-group\"><label for=\"on_startup_order\" class=\"control-label\">On "
                         "startup order</label><input type=\"text\" name=\"on_startup_order\" style=\"width: "
                         "auto;\" value=\"%d\" class=\"form-control\"></div>",
                         {std::to_string(record.on_startup_order)}));
  if (outcome != nullptr) WriteFormatted(request, outcome);
  WriteFormatted(request,
                 "<div class=\"form-group\"><input id=\"submitChanges\" type=\"button\" value=\"SAVE\" class=\"btn "
                 "btn-primary\" style=\"width: auto;\" onclick=\"javascript: SubmitForm(false);\"/>&nbsp;<input "
                 "id=\"submitPostChanges\" type=\"button\" value=\"POST NOW\" class=\"btn btn-warning\" "
                 "style=\"width: auto;\" onclick=\"javascript: SubmitForm(true);\"/></div></form></div>");
}

void EventFromRow(ScheduledEvent& record, char** cells, int32_t first) {
  record.event = CellText(cells, first);
  record.crontab_enabled = CellText(cells, first + 1) == "1";
  record.minute = CellText(cells, first + 2);
  record.hour = CellText(cells, first + 3);
  record.day_of_month = CellText(cells, first + 4);
  record.month = CellText(cells, first + 5);
  record.day_of_week = CellText(cells, first + 6);
  record.on_startup_order = ParseLeadingInt(cells[first + 7]);
}

void EventFromForm(ScheduledEvent& record, EXTENSION_CONTROL_BLOCK*, const std::string& name) {
  record.event = name;
  record.crontab_enabled = GetPostParam("crontab_enabled") == "on";
  record.minute = GetPostParam("minute");
  record.hour = GetPostParam("hour");
  record.day_of_month = GetPostParam("day_of_month");
  record.month = GetPostParam("month");
  record.day_of_week = GetPostParam("day_of_week");
  record.on_startup_order = ParseLeadingInt(GetPostParam("on_startup_order").c_str());
}

bool UpdateScheduledEvent(ScheduledEvent record) {
  const std::string statement =
      "UPDATE scheduled_events SET crontab_enabled = " + std::string(record.crontab_enabled ? "1" : "0") +
      ", minute = " + SqlLiteral(record.minute) + ", hour = " + SqlLiteral(record.hour) +
      ", day_of_month = " + SqlLiteral(record.day_of_month) + ", month = " + SqlLiteral(record.month) +
      ", day_of_week = " + SqlLiteral(record.day_of_week) + ", on_startup_order = " +
      std::to_string(record.on_startup_order) + " WHERE event = " + SqlLiteral(record.event);
  return DbExecCountingRows(statement) > 0;
}

bool PostScheduledEvent(ScheduledEvent record) {
  DbExec(
      "INSERT INTO pushmessages (cprownum, mnmessage, receivedts, acksent, msgprocessed, msgacknowledgement, "
      "retrycount) VALUES (0, " +
      SqlLiteral(record.event) + ", datetime('now'), 0, 0, 0, 0)");
  return true;
}
